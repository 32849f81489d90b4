#include "loopback_https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <stdexcept>

namespace kcrm::update::testing {
namespace {

// Lets unique_ptr release each OpenSSL object through its own free function, given as a template
// argument.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using CtxPtr = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, Deleter<SSL_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS set-up failed: ") + what);
}

KeyPtr new_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  return key;
}

// A certificate for `key` named `common_name`, signed by the issuer (or self-signed without one).
CertPtr new_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
                        const std::vector<std::pair<int, const char*>>& extensions) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "certificate");
  X509* x = cert.get();
  // Version value 2 means an X.509 v3 certificate, which the extensions below need.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Valid from an hour ago to a day ahead, so small clock differences do not make it look not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Without an issuer the certificate names itself as issuer, making it self-signed.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer certificate in the context lets the "keyid" and "hash" extension values be computed
  // from the right keys.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    check(ext && X509_add_ext(x, ext.get(), -1) == 1, value);
  }
  // Signed by the issuer key when there is one, otherwise by the certificate's own key.
  check(X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string to_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
  char* data = nullptr;
  // Memory BIO data is not NUL-terminated, so the copy uses the returned size.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Unlisted codes get the generic reason phrase "Status".
    default: return "Status";
  }
}

}  // namespace

struct LoopbackHttpsServer::Tls {
  CtxPtr ctx;
};

LoopbackHttpsServer::LoopbackHttpsServer() : tls_(std::make_unique<Tls>()) {
  // A client that hangs up early must not end the test process while the server writes.
  std::signal(SIGPIPE, SIG_IGN);
  KeyPtr ca_key = new_key();
  // The CA may sign certificates and is the one trust anchor handed to clients through ca_pem.
  CertPtr ca = new_certificate(ca_key.get(), "kcrm update test CA", nullptr, nullptr, 1,
                               {{NID_basic_constraints, "critical,CA:TRUE"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}});
  KeyPtr server_key = new_key();
  // The subject alternative name covers both the IP and localhost, so either form of the URL
  // matches the certificate.
  CertPtr server = new_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2,
                                   {{NID_basic_constraints, "CA:FALSE"},
                                    {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_authority_key_identifier, "keyid"}});
  ca_pem_ = to_pem(ca.get());

  tls_->ctx.reset(SSL_CTX_new(TLS_server_method()));
  check(tls_->ctx && SSL_CTX_use_certificate(tls_->ctx.get(), server.get()) == 1 &&
            SSL_CTX_use_PrivateKey(tls_->ctx.get(), server_key.get()) == 1,
        "server context");

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 from the zeroed address asks the system for a free port; getsockname then reads which
  // one was given.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  check(listen_fd_ >= 0 && ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(listen_fd_, 16) == 0 && ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0,
        "listening socket");
  port_ = ntohs(addr.sin_port);
  // The thread starts last, after every member that run and answer read is set.
  thread_ = std::thread([this] { run(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  // run checks stopping_ between polls of at most 50 ms, so join returns soon unless a connection
  // is being answered.
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string LoopbackHttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHttpsServer::serve(const std::string& path, CannedResponse response) {
  std::lock_guard lock(mutex_);
  // A later call for the same path replaces the earlier response.
  routes_[path] = std::move(response);
}

std::vector<RecordedRequest> LoopbackHttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers can read it while the server thread keeps appending.
  return requests_;
}

int LoopbackHttpsServer::hits(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const RecordedRequest& r) { return r.path == path; }));
}

void LoopbackHttpsServer::run() {
  while (!stopping_) {
    pollfd pfd{listen_fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 50) <= 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Five-second receive and send timeouts stop a silent client from holding the single serving
    // thread for good.
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    answer(client);
    ::close(client);
  }
}

void LoopbackHttpsServer::answer(int client) {
  SslPtr ssl(SSL_new(tls_->ctx.get()));
  SSL_set_fd(ssl.get(), client);
  if (SSL_accept(ssl.get()) != 1) {
    ERR_clear_error();  // e.g. a client that does not trust our CA
    return;
  }
  std::string head;
  char buffer[4096];
  // Reads until the blank line that ends the headers, or stops once at least 64 KiB has arrived;
  // any request body is left unread.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    int n = SSL_read(ssl.get(), buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  auto first_space = head.find(' ');
  auto second_space = head.find(' ', first_space + 1);
  // The path is the text between the first two spaces of the request line, query included.
  std::string path = head.substr(first_space + 1, second_space - first_space - 1);

  CannedResponse response{404, "not found", "text/plain"};
  {
    std::lock_guard lock(mutex_);
    // Keeps the head up to and including the CR LF that ends the last header line.
    requests_.push_back({path, head.substr(0, head.find("\r\n\r\n") + 2)});
    if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
  }
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason_of(response.status)) +
                    "\r\nConnection: close\r\n";
  // A 204 reply carries no body and no content headers.
  if (response.status != 204) {
    out += "Content-Type: " + response.content_type + "\r\nContent-Length: " + std::to_string(response.body.size()) +
           "\r\n\r\n" + response.body;
  } else {
    out += "\r\n";
  }
  std::size_t sent = 0;
  // Loops until every byte is sent; a failed write ends the reply early.
  while (sent < out.size()) {
    int n = SSL_write(ssl.get(), out.data() + sent, static_cast<int>(out.size() - sent));
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  SSL_shutdown(ssl.get());
  // Clears OpenSSL's per-thread error queue so that errors from this connection do not show up on
  // the next one.
  ERR_clear_error();
}

}  // namespace kcrm::update::testing
