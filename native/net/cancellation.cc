/*
 * Ties libcurl transfers to one Cancellation. Socket callbacks register each descriptor, and the
 * progress callback aborts once cancel() has run. cancel() and watch_socket share one mutex, so a
 * concurrently opened socket is either shut down by cancel() or refused.
 */
#include "net/cancellation.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kcrm::net {

namespace {

curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  const auto* cancellation = static_cast<const Cancellation*>(user);
  // SOCK_CLOEXEC keeps the descriptor out of child processes.
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  if (!cancellation->watch_socket(fd)) {
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int close_socket(void* user, curl_socket_t fd) {
  // Removed before closing, because a later socket can reuse the number and a stale entry would
  // let cancel() shut it down.
  static_cast<const Cancellation*>(user)->forget_socket(fd);
  return ::close(fd);
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort the transfer.
  return static_cast<const Cancellation*>(user)->cancelled() ? 1 : 0;
}

}  // namespace

void Cancellation::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_.store(true, std::memory_order_release);
  // The descriptors stay open (their owners close them); only the waits on them end.
  for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
}

bool Cancellation::watch_socket(int fd) const {
  std::lock_guard lock(mutex_);
  if (cancelled()) return false;
  sockets_.insert(fd);
  return true;
}

void Cancellation::forget_socket(int fd) const {
  std::lock_guard lock(mutex_);
  sockets_.erase(fd);
}

Result<void> Cancellation::watch_transfers_of(void* handle) const {
  CURL* curl = static_cast<CURL*>(handle);
  // libcurl takes a non-const pointer; each callback converts it back to a const Cancellation.
  void* self = const_cast<Cancellation*>(this);
  bool ok = curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_socket) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, self) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &close_socket) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, self) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_XFERINFODATA, self) == CURLE_OK;
  // Without this, libcurl never calls the progress callback.
  ok &= curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  if (!ok) return fail("libcurl cannot watch this transfer");
  return {};
}

}  // namespace kcrm::net
