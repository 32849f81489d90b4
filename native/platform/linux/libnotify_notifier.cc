/*
 * Shows toasts through libnotify from one detached worker thread per notifier. show() stamps each
 * toast with a deadline and appends it to a mutex-guarded queue in a shared Mailbox. The worker
 * pops toasts in order and delivers those whose deadline has not passed. The destructor only
 * raises the closing flag, so neither it nor show() ever waits on the daemon.
 */
#include "platform/linux/libnotify_notifier.h"

#include <libnotify/notify.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kcrm::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Queued {
  Toast toast;
  // Creation time plus time_limit; a toast the worker reaches later than this is dropped unshown.
  Clock::time_point deadline;
};

// Shared with the worker so that a worker stuck in a D-Bus call can outlive the notifier.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Queued> queue;
  bool closing = false;
};

void deliver(const std::string& app_name, const std::string& icon_path, const Toast& toast) {
  // libnotify is initialised lazily on the worker, the only thread that calls it here. If init
  // fails, that toast is skipped and init is tried again for the next one.
  if (!notify_is_initted() && !notify_init(app_name.c_str())) return;
  NotifyNotification* notification =
      notify_notification_new(toast.title.c_str(), toast.body.empty() ? nullptr : toast.body.c_str(),
                              icon_path.empty() ? nullptr : icon_path.c_str());
  GError* error = nullptr;
  notify_notification_show(notification, &error);
  g_clear_error(&error);  // best effort: no daemon, no toast
  g_object_unref(notification);
}

class LibnotifyNotifier final : public Notifier {
 public:
  LibnotifyNotifier(std::string app_name, std::string icon_path, std::chrono::milliseconds time_limit)
      : mailbox_(std::make_shared<Mailbox>()), time_limit_(time_limit) {
    // The thread captures its own shared_ptr copy, so the Mailbox lives until both the notifier
    // and the worker have let go of it.
    std::thread([mailbox = mailbox_, app_name = std::move(app_name), icon_path = std::move(icon_path)] {
      for (;;) {
        Queued next;
        {
          std::unique_lock lock(mailbox->mutex);
          mailbox->wake.wait(lock, [&] { return mailbox->closing || !mailbox->queue.empty(); });
          // Closing wins over pending toasts: anything still queued is discarded.
          if (mailbox->closing) return;
          next = std::move(mailbox->queue.front());
          mailbox->queue.pop_front();
        }
        // Delivery runs outside the lock, so show() can keep queuing while a D-Bus call is stuck.
        if (Clock::now() <= next.deadline) deliver(app_name, icon_path, next.toast);
      }
    }).detach();
  }

  ~LibnotifyNotifier() override {
    {
      std::lock_guard lock(mailbox_->mutex);
      mailbox_->closing = true;
    }
    mailbox_->wake.notify_all();
  }

  void show(Toast toast) override {
    {
      std::lock_guard lock(mailbox_->mutex);
      mailbox_->queue.push_back({std::move(toast), Clock::now() + time_limit_});
    }
    mailbox_->wake.notify_one();
  }

 private:
  std::shared_ptr<Mailbox> mailbox_;
  std::chrono::milliseconds time_limit_;
};

}  // namespace

std::unique_ptr<Notifier> make_libnotify_notifier(std::string app_name, std::string icon_path,
                                                  std::chrono::milliseconds time_limit) {
  return std::make_unique<LibnotifyNotifier>(std::move(app_name), std::move(icon_path), time_limit);
}

}  // namespace kcrm::platform
