/*
 * Performs size- and time-bounded GETs over https with libcurl and OpenSSL. create() checks an
 * optional extra CA PEM once, and a libcurl callback adds it to each TLS context on top of the
 * default roots. get() limits the request and its redirects to https, verifies peer and host, and
 * collects the body into a capped buffer. Transport failures carry libcurl's text; any HTTP status
 * comes back for the caller to judge.
 */
#include "update/https_client.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace kcrm::update {
namespace {

constexpr long kConnectTimeoutSeconds = 20;
// A transfer slower than this many bytes per second for the stall time is abandoned.
constexpr long kStallBytesPerSecond = 256;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(char* s) const { curl_free(s); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

struct InfoStackDeleter {
  void operator()(STACK_OF(X509_INFO) * s) const { sk_X509_INFO_pop_free(s, X509_INFO_free); }
};
using X509InfoStack = std::unique_ptr<STACK_OF(X509_INFO), InfoStackDeleter>;

X509InfoStack read_certificates(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return nullptr;
  return X509InfoStack(PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
}

// Counts only entries holding a certificate; text with only other PEM blocks, or unreadable text
// (a null stack), counts 0.
int count_certificates(const X509InfoStack& infos) {
  int count = 0;
  for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
    if (sk_X509_INFO_value(infos.get(), i)->x509 != nullptr) ++count;
  }
  return count;
}

// Adds the extra CA to the roots libcurl already loaded, so both are trusted.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  // libcurl passes the connection's SSL_CTX and the address of extra_ca_pem_ given as
  // CURLOPT_SSL_CTX_DATA; the PEM is parsed again for each connection.
  const auto* pem = static_cast<const std::string*>(user);
  auto infos = read_certificates(*pem);
  // An error here fails the transfer instead of going on with the default roots alone.
  if (count_certificates(infos) == 0) return CURLE_SSL_CACERT_BADFILE;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
    if (X509* cert = sk_X509_INFO_value(infos.get(), i)->x509) X509_STORE_add_cert(store, cert);
  }
  return CURLE_OK;
}

struct Sink {
  std::string body;
  std::size_t max_bytes = 0;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  // Returning less than n makes libcurl end with a write error: with max_bytes 10 and 8 bytes
  // held, a 4-byte chunk gives 12 > 10.
  if (sink->body.size() + n > sink->max_bytes) return 0;  // aborts the transfer
  sink->body.append(data, n);
  return n;
}

}  // namespace

bool is_https_url(std::string_view url) {
  CurlPtr<CURLU> handle(curl_url());
  // Text holding a NUL, CR, LF or space is refused before parsing; the explicit length 4 is what
  // lets the NUL be searched for.
  if (!handle || url.find_first_of(std::string_view("\0\r\n ", 4)) != std::string_view::npos) return false;
  if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return false;
  char* raw_scheme = nullptr;
  char* raw_host = nullptr;
  bool ok = curl_url_get(handle.get(), CURLUPART_SCHEME, &raw_scheme, 0) == CURLUE_OK &&
            curl_url_get(handle.get(), CURLUPART_HOST, &raw_host, 0) == CURLUE_OK;
  CurlPtr<char> scheme(raw_scheme);
  CurlPtr<char> host(raw_host);
  return ok && std::string_view(scheme.get()) == "https" && host && *host.get() != '\0';
}

Result<HttpsClient> HttpsClient::create(std::string user_agent, std::string extra_ca_pem,
                                       const net::Cancellation* cancellation) {
  // The extra CA is validated once here, so no client exists with an unusable PEM.
  if (!extra_ca_pem.empty() && count_certificates(read_certificates(extra_ca_pem)) == 0) {
    return fail("the extra CA holds no certificate");
  }
  return HttpsClient(std::move(user_agent), std::move(extra_ca_pem), cancellation);
}

Result<HttpsResponse> HttpsClient::get(const HttpsGet& request) const {
  if (!is_https_url(request.url)) return fail("not an https URL");
  CurlPtr<CURL> curl(curl_easy_init());
  if (!curl) return fail("no HTTP client");

  std::string accept_header = "Accept: " + request.accept;
  CurlPtr<curl_slist> headers(curl_slist_append(nullptr, accept_header.c_str()));
  if (!headers) return fail("no memory");
  Sink sink{.body = {}, .max_bytes = request.max_bytes};
  char error_text[CURL_ERROR_SIZE] = {};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Both the first request and every redirect target are limited to https, with at most
  // kMaxRedirects hops.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent_.c_str());
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  // libcurl treats 0 as no overall limit, leaving the connect and stall limits.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
  // Refuses early when the server announces a larger size; collect() still caps bodies sent
  // without one.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  // Fails the request when the TLS backend lacks the SSL_CTX callback, rather than connecting
  // without the extra CA.
  if (!extra_ca_pem_.empty() && (curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca) != CURLE_OK ||
                                  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &extra_ca_pem_) != CURLE_OK)) {
    return fail("this TLS backend cannot take an extra CA");
  }

  if (cancellation_ && !cancellation_->watch_transfers_of(c)) return fail("the transfer cannot be aborted");

  CURLcode code = curl_easy_perform(c);
  // The error buffer holds the more specific message when libcurl filled it; otherwise the generic
  // text for the code is used.
  if (code != CURLE_OK) return fail(std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  HttpsResponse response;
  // Any HTTP status, 4xx and 5xx included, is a successful result here; the caller checks
  // `status`.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(sink.body);
  return response;
}

}  // namespace kcrm::update
