#pragma once

#include <string>

namespace kcrm::testing {

// A throw-away CA and a server certificate for localhost and 127.0.0.1 signed by it.
struct TestPki {
  std::string ca_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
};

TestPki make_test_pki();

// One set made on first use and shared by every server and client of the test process.
const TestPki& test_pki();

}  // namespace kcrm::testing
