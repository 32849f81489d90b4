#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace crmapi::testing {

struct Reply {
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

  nlohmann::json json() const;
  std::string header(const std::string& lower_name) const;
  std::vector<std::string> all(const std::string& lower_name) const;
};

// A plain HTTPS client (libcurl) that verifies the server against the test CA.
class Client {
 public:
  // `local_address` ("127.0.0.2") makes the requests come from that loopback address.
  Client(std::uint16_t port, std::string ca_file, std::string local_address = {});

  Reply send(const std::string& method, const std::string& path, const std::string& body = {},
             const std::vector<std::string>& headers = {}) const;
  Reply get(const std::string& path, const std::string& token = {}) const;
  Reply post_json(const std::string& path, const nlohmann::json& body, const std::string& token = {}) const;

 private:
  std::uint16_t port_;
  std::string ca_file_;
  std::string local_address_;
};

}  // namespace crmapi::testing
