/*
 * An Opener that passes an address through GIO to the desktop's default handler for its scheme. A
 * launch failure becomes an error naming the address and the GIO message.
 */
#include "platform/linux/gio_opener.h"

#include <gio/gio.h>

namespace kcrm::platform {
namespace {

class GioOpener final : public Opener {
 public:
  Result<void> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    // The message is copied before g_clear_error frees it.
    std::string text = error ? error->message : "no default handler";
    g_clear_error(&error);
    return fail("cannot open " + url + ": " + text);
  }
};

}  // namespace

std::unique_ptr<Opener> make_gio_opener() { return std::make_unique<GioOpener>(); }

}  // namespace kcrm::platform
