/*
 * Fetches the certificate a host presents over TLS and accepts it only when one of the given PEM
 * authorities verifies it for that host. A heap Fetch passes through the asynchronous connect and
 * handshake callbacks, each callback taking ownership and handing it on. The Fetch is deleted when
 * the last callback returns, after finish() has given the reply.
 */
#include "platform/linux/host_certificate.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/g_ptr.h"

namespace kcrm::platform {
namespace {

// Limit on the connect attempt; when it passes, connected() reports the failure.
constexpr guint kConnectTimeoutSeconds = 10;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Each PEM certificate block of the text, in order; text that holds none gives none.
std::vector<TlsCertificatePtr> certificates_of(const std::string& pem) {
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<TlsCertificatePtr> certificates;
  std::size_t from = 0;
  while ((from = pem.find("-----BEGIN CERTIFICATE-----", from)) != std::string::npos) {
    const std::size_t end = pem.find(kEnd, from);
    // A BEGIN without an END ends the scan; blocks GIO cannot parse are skipped.
    if (end == std::string::npos) break;
    const std::string block = pem.substr(from, end + kEnd.size() - from);
    if (GTlsCertificate* certificate = g_tls_certificate_new_from_pem(block.c_str(), -1, nullptr)) {
      certificates.emplace_back(certificate);
    }
    from = end + kEnd.size();
  }
  return certificates;
}

// One fetch: owns what it needs until the reply has been given.
struct Fetch {
  std::string host;
  std::uint16_t port = 0;
  std::vector<TlsCertificatePtr> authorities;
  HostCertificateReply reply;
  GPtr<GSocketConnectable> identity;
  GPtr<GSocketConnection> connection;
  GPtr<GIOStream> tls;

  // Called when the system's roots do not vouch for the certificate: accepted when one of our
  // authorities does, for this host.
  static gboolean accept(GTlsConnection*, GTlsCertificate* presented, GTlsCertificateFlags, gpointer self) {
    auto* fetch = static_cast<Fetch*>(self);
    for (const auto& authority : fetch->authorities) {
      if (g_tls_certificate_verify(presented, fetch->identity.get(), authority.get()) == 0) return TRUE;
    }
    return FALSE;
  }

  static void connected(GObject* source, GAsyncResult* result, gpointer self) {
    // Takes ownership back; returning on an error path deletes the Fetch after the reply.
    std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(self));
    GError* raw = nullptr;
    fetch->connection.reset(g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, &raw));
    GErrorPtr error(raw);
    if (!fetch->connection) return fetch->finish(fail(std::string("cannot connect: ") + error->message));
    fetch->tls.reset(g_tls_client_connection_new(G_IO_STREAM(fetch->connection.get()), fetch->identity.get(), &raw));
    error.reset(raw);
    if (!fetch->tls) return fetch->finish(fail(std::string("no TLS: ") + error->message));
    g_signal_connect(fetch->tls.get(), "accept-certificate", G_CALLBACK(&Fetch::accept), fetch.get());
    GTlsConnection* tls = G_TLS_CONNECTION(fetch->tls.get());
    // Ownership passes on to the handshake callback.
    g_tls_connection_handshake_async(tls, G_PRIORITY_DEFAULT, nullptr, &Fetch::shaken, fetch.release());
  }

  static void shaken(GObject* source, GAsyncResult* result, gpointer self) {
    std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(self));
    GError* raw = nullptr;
    const gboolean done = g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &raw);
    GErrorPtr error(raw);
    if (!done) return fetch->finish(fail(std::string("certificate refused: ") + error->message));
    GTlsCertificate* presented = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(source));
    if (!presented) return fetch->finish(fail("no certificate presented"));
    // The peer certificate belongs to the connection, so a reference is taken before the stream is
    // closed.
    TlsCertificatePtr kept(G_TLS_CERTIFICATE(g_object_ref(presented)));
    // The close runs unwaited, without a callback.
    g_io_stream_close_async(fetch->tls.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    fetch->finish(std::move(kept));
  }

  void finish(Result<TlsCertificatePtr> outcome) {
    // Disconnected because the TLS stream may outlive this Fetch, and a later accept-certificate
    // must not reach freed memory.
    if (tls) g_signal_handlers_disconnect_by_data(tls.get(), this);
    reply(std::move(outcome));
  }
};

}  // namespace

void fetch_host_certificate(const std::string& host, std::uint16_t port, const std::string& ca_pem,
                            HostCertificateReply reply) {
  auto fetch = std::make_unique<Fetch>();
  fetch->host = host;
  fetch->port = port;
  fetch->authorities = certificates_of(ca_pem);
  fetch->reply = std::move(reply);
  // With no usable authority the reply is given at once, before any connection is tried.
  if (fetch->authorities.empty()) return fetch->reply(fail("no CA certificate to trust"));
  fetch->identity.reset(g_network_address_new(host.c_str(), port));
  GPtr<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), kConnectTimeoutSeconds);
  g_socket_client_connect_to_host_async(client.get(), host.c_str(), port, nullptr, &Fetch::connected,
                                        fetch.release());
}

}  // namespace kcrm::platform
