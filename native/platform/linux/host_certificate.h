#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace kcrm::platform {

struct TlsCertificateUnref {
  void operator()(GTlsCertificate* certificate) const {
    if (certificate) g_object_unref(certificate);
  }
};
using TlsCertificatePtr = std::unique_ptr<GTlsCertificate, TlsCertificateUnref>;

using HostCertificateReply = std::function<void(Result<TlsCertificatePtr>)>;

// Connects to host:port over TLS and hands over the certificate the server presents, accepted only
// when it names `host` and chains to one of the CA certificates in `ca_pem` (or to the system's
// roots). Asynchronous on the thread-default main context of the caller; `reply` runs there once.
void fetch_host_certificate(const std::string& host, std::uint16_t port, const std::string& ca_pem,
                            HostCertificateReply reply);

}  // namespace kcrm::platform
