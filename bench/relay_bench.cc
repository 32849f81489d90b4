// Relay overhead against bare libcurl GETs on loopback, and a 24 MiB response through the relay.
//
//   relay_bench overhead [iterations]   median time per small call: bare libcurl loading the roots
//                                       itself, bare libcurl with the roots already in memory (one
//                                       TCP and TLS handshake: the reference), the relay, and the
//                                       relay's ratio to the reference
//   relay_bench large                   time and peak extra memory of one 24 MiB response

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fake/credential_store_fake.h"
#include "relay/relay.h"
#include "support/https_test_server.h"
#include "vault/session_vault.h"

namespace {

using Clock = std::chrono::steady_clock;
using kcrm::testing::http_response;

CURLcode trust_test_ca(CURL*, void* ssl_ctx, void* user) {
  const auto& pem = *static_cast<const std::string*>(user);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx)), cert);
  X509_free(cert);
  BIO_free(bio);
  return CURLE_OK;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A store of the public roots and the test CA, loaded once.
X509_STORE* roots_in_memory(const std::string& ca_pem) {
  X509_STORE* store = X509_STORE_new();
  X509_STORE_load_file(store, curl_version_info(CURLVERSION_NOW)->cainfo);
  BIO* bio = BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  X509_STORE_add_cert(store, cert);
  X509_free(cert);
  BIO_free(bio);
  return store;
}

CURLcode use_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// The reference: a new handle and a fresh connection, with roots that are already in memory.
bool bare_get_roots_in_memory(const std::string& url, X509_STORE* store) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &use_store);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, store);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  return ok;
}

// The same exchange with nothing of the relay: a new handle that loads the system roots itself,
// the same trust, the body in memory.
bool bare_get(const std::string& url, const std::string& ca_pem) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &trust_test_ca);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &ca_pem);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  return ok;
}

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  const std::string mode = argc > 1 ? argv[1] : "overhead";
  const auto pki = kcrm::testing::make_test_pki();
  kcrm::testing::HttpsTestServer server(pki);
  kcrm::platform::FakeCredentialStore store;
  store.set_secret("ru.kalderovin.crm", "session", "bench-token");
  const kcrm::vault::SessionVault vault(store, "ru.kalderovin.crm");
  const kcrm::relay::Relay relay({server.origin(), "https://crm.kalderovin.test", pki.ca_pem}, vault);
  kcrm::relay::ApiRequest small{.path = "/small", .method = "GET", .body = {}, .content_type = {}, .form = {}};

  if (mode == "overhead") {
    const int iterations = argc > 2 ? std::atoi(argv[2]) : 300;
    server.set_handler([](const auto&) { return http_response(200, {{"Content-Type", "application/json"}}, R"({"ok":true})"); });
    X509_STORE* store = roots_in_memory(pki.ca_pem);
    std::vector<double> relay_ms, bare_ms, reference_ms;
    const auto elapsed_ms = [](Clock::time_point start) {
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (int i = 0; i < iterations; ++i) {  // interleaved so that all see the same machine load
      auto start = Clock::now();
      if (!bare_get(server.origin() + "/small", pki.ca_pem)) return 1;
      bare_ms.push_back(elapsed_ms(start));
      start = Clock::now();
      if (!bare_get_roots_in_memory(server.origin() + "/small", store)) return 1;
      reference_ms.push_back(elapsed_ms(start));
      start = Clock::now();
      if (!relay.handle(small).ok()) return 1;
      relay_ms.push_back(elapsed_ms(start));
    }
    X509_STORE_free(store);
    const double bare = median_ms(bare_ms), reference = median_ms(reference_ms), through_relay = median_ms(relay_ms);
    std::printf("small call over loopback, median of %d: bare libcurl loading the roots %.3f ms, "
                "bare libcurl with the roots in memory (reference) %.3f ms, relay %.3f ms, "
                "ratio to the reference %.3f\n",
                iterations, bare, reference, through_relay, through_relay / reference);
    return 0;
  }
  if (mode == "large") {
    const std::string body(25165824, 'x');
    server.set_handler([&body](const auto& request) {
      return http_response(200, {}, request.target == "/large" ? body : std::string("ok"));
    });
    (void)relay.handle(small);  // warm up: TLS, allocator, server threads
    const long before = peak_rss_kib();
    kcrm::relay::ApiRequest large{.path = "/large", .method = "GET", .body = {}, .content_type = {}, .form = {}};
    const auto start = Clock::now();
    const auto response = relay.handle(large);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!response.ok()) return 1;
    const long extra_kib = peak_rss_kib() - before;
    std::printf("24 MiB response through the relay: %.1f ms, Base64 text %zu bytes, peak extra memory %.1f MiB "
                "(%.2f x body)\n",
                elapsed, response->data_base64.size(), extra_kib / 1024.0, extra_kib / 1024.0 / 24.0);
    return 0;
  }
  std::fprintf(stderr, "usage: relay_bench overhead [iterations] | large\n");
  return 2;
}
