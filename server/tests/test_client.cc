/*
 * Sends HTTPS requests with libcurl to localhost on a set port, checking the server certificate
 * against the given CA file, and gathers status, body and headers into a Reply. Each call to send
 * sets up its own easy handle, so a Client holds only its port, CA path and optional source
 * address. get and post_json add the bearer token and JSON content type, then call send. Header
 * lines are split by on_header and stored with lower-case names, which is what Reply::header and
 * Reply::all match.
 */
#include "tests/test_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace crmapi::testing {

namespace {

// Appends each chunk to the std::string given as write data. Returning the full byte count tells
// libcurl the chunk was taken; any other count would abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Keeps only lines with a colon, so the status line and the blank closing line are skipped.
// "Content-Type: text/plain\r\n" becomes ("content-type", "text/plain"): the name is lower-cased,
// and the value loses its leading spaces and trailing CR/LF.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    static_cast<Reply*>(user)->headers.emplace_back(name, value);
  }
  return size * count;
}

}  // namespace

// Parses without exceptions, so a body that is not JSON, an empty one included, gives a discarded
// value instead of throwing.
nlohmann::json Reply::json() const { return nlohmann::json::parse(body, nullptr, false); }

// Returns the first header with that name in arrival order, or "" when there is none. all()
// returns every match, which is needed when there are several Set-Cookie lines.
std::string Reply::header(const std::string& lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return {};
}

std::vector<std::string> Reply::all(const std::string& lower_name) const {
  std::vector<std::string> out;
  for (const auto& [name, value] : headers) {
    if (name == lower_name) out.push_back(value);
  }
  return out;
}

Client::Client(std::uint16_t port, std::string ca_file, std::string local_address)
    : port_(port), ca_file_(std::move(ca_file)), local_address_(std::move(local_address)) {
  static std::once_flag once;
  // Runs libcurl's global setup once per process, however many Clients are built.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Reply Client::send(const std::string& method, const std::string& path, const std::string& body,
                   const std::vector<std::string>& headers) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("curl_easy_init");
  Reply reply;
  std::string url = "https://localhost:" + std::to_string(port_) + path;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca_file_.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  // Sends "." and ".." path segments as given instead of letting curl resolve them.
  curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
  // "*" makes curl ignore proxy settings from the environment for every host.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  std::string interface = "host!" + local_address_;
  // With a source address set, the "host!" prefix makes curl bind to it as an address. IPv4
  // resolving keeps localhost on the IPv4 loopback.
  if (!local_address_.empty()) {
    curl_easy_setopt(curl.get(), CURLOPT_INTERFACE, interface.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
  }
  if (method == "HEAD") curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  // POST, PUT and PATCH send a body even when it is empty, and so does any method with a body. The
  // explicit size makes an empty body go out as Content-Length: 0, and CUSTOMREQUEST still sets
  // the verb.
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  // An empty "Expect:" stops curl from adding Expect: 100-continue to requests that carry a body.
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply);
  CURLcode rc = curl_easy_perform(curl.get());
  curl_slist_free_all(list);
  // Only transport failures throw; an HTTP error status comes back in reply.status.
  if (rc != CURLE_OK) throw std::runtime_error(std::string("request failed: ") + curl_easy_strerror(rc));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

Reply Client::get(const std::string& path, const std::string& token) const {
  std::vector<std::string> headers;
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  return send("GET", path, {}, headers);
}

Reply Client::post_json(const std::string& path, const nlohmann::json& body, const std::string& token) const {
  std::vector<std::string> headers = {"Content-Type: application/json"};
  if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
  return send("POST", path, body.dump(), headers);
}

}  // namespace crmapi::testing
