/*
 * Checks that fetch_host_certificate returns the certificate a local HTTPS test server presents
 * when the given CA PEM vouches for it. It must fail for a foreign CA, for CA text holding no
 * certificate, and for a port nobody listens on. Each test goes through the fetch helper, which
 * blocks until the callback has answered, so only one fetch runs at a time.
 */
#include "platform/linux/host_certificate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "support/https_test_server.h"
#include "support/test_tls.h"

namespace {

using kcrm::Result;
using kcrm::platform::fetch_host_certificate;
using kcrm::platform::TlsCertificatePtr;

// Reads the port as the digits after the last colon, so an origin ending in ":8443" gives 8443;
// with no colon, rfind gives npos, npos + 1 wraps to 0 and stoi sees the whole string.
std::uint16_t port_of(const std::string& origin) {
  return static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
}

// Runs one fetch on a main context of its own until it has answered.
Result<TlsCertificatePtr> fetch(const std::string& host, std::uint16_t port, const std::string& ca_pem) {
  GMainContext* context = g_main_context_new();
  // The context becomes the thread default before the call, so GIO asynchronous work started
  // inside fetch_host_certificate dispatches on it; the loop below iterates that context until the
  // callback has filled outcome.
  g_main_context_push_thread_default(context);
  std::optional<Result<TlsCertificatePtr>> outcome;
  fetch_host_certificate(host, port, ca_pem, [&outcome](Result<TlsCertificatePtr> answer) { outcome.emplace(std::move(answer)); });
  while (!outcome) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return std::move(*outcome);
}

TlsCertificatePtr certificate_from(const std::string& pem) {
  return TlsCertificatePtr(g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr));
}

TEST(HostCertificate, HandsOverTheCertificateOfAHostThatTheGivenCaVouchesFor) {
  kcrm::testing::HttpsTestServer server;
  const auto& pki = kcrm::testing::test_pki();
  for (const char* host : {"127.0.0.1", "localhost"}) {
    // The CA text starts with a line that is not PEM, so the fetch has to tolerate leading text
    // before the certificate.
    auto presented = fetch(host, port_of(server.origin()), "some text\n" + pki.ca_pem);
    ASSERT_TRUE(presented.ok()) << host << ": " << presented.error();
    const auto expected = certificate_from(pki.server_cert_pem);
    EXPECT_TRUE(g_tls_certificate_is_same(presented->get(), expected.get())) << host;
  }
}

TEST(HostCertificate, RefusesAHostThatAnotherCaVouchesFor) {
  kcrm::testing::HttpsTestServer server;
  const auto other = kcrm::testing::make_test_pki();
  auto presented = fetch("127.0.0.1", port_of(server.origin()), other.ca_pem);
  EXPECT_FALSE(presented.ok());
}

TEST(HostCertificate, FailsWithoutACaCertificateOrAServer) {
  const auto& pki = kcrm::testing::test_pki();
  EXPECT_FALSE(fetch("127.0.0.1", 443, "no certificate here").ok());
  std::uint16_t closed = 0;
  {
    kcrm::testing::HttpsTestServer gone;
    closed = port_of(gone.origin());
  }
  EXPECT_FALSE(fetch("127.0.0.1", closed, pki.ca_pem).ok());
}

}  // namespace
