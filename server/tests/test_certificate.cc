#include "tests/test_certificate.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace crmapi::testing {

void make_test_certificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                        "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                        key.string() + "' -out '" + cert.string() + "' 2>/dev/null";
  // Any non-zero exit, including a missing openssl, throws; openssl's own messages are discarded.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificate");
}

}  // namespace crmapi::testing
