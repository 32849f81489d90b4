/*
 * Shared fixture that wires a relay to a loopback HTTPS test server through a fake credential
 * store and a session vault. Helpers send a request, show the stored session and decode a response
 * body.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/base64.h"
#include "platform/fake/credential_store_fake.h"
#include "relay/relay.h"
#include "support/https_test_server.h"
#include "vault/session_vault.h"

namespace kcrm::testing {

inline constexpr const char* kService = "ru.kalderovin.crm";
inline constexpr const char* kWebOrigin = "https://crm.kalderovin.test";

// A relay talking to a loopback HTTPS server that trusts only the test CA.
class RelayFixture : public ::testing::Test {
 protected:
  // Keeps loopback requests away from any proxy set in the environment; the last argument
  // overwrites an existing value.
  static void SetUpTestSuite() { ::setenv("NO_PROXY", "127.0.0.1,localhost", 1); }

  Result<relay::ApiResponse> call(std::string method, std::string path) {
    relay::ApiRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    return relay.handle(request);
  }

  std::optional<std::string> stored() const { return store.secret(kService, "session"); }

  static std::string decoded(const relay::ApiResponse& response) {
    // A body that is not valid base64 yields a marker text, so a comparison fails visibly instead
    // of throwing.
    return decode_base64_strict(response.data_base64).value_or("<bad base64>");
  }

  // Declaration order matters: the vault refers to the store, and the relay to the server and the
  // vault, so those are built first.
  HttpsTestServer server;
  platform::FakeCredentialStore store;
  vault::SessionVault vault{store, kService};
  relay::Relay relay{relay::RelaySettings{server.origin(), kWebOrigin, test_pki().ca_pem}, vault};
};

}  // namespace kcrm::testing
