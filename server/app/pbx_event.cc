// crm-api pbx-event: plays the station's exchange. Signs the sample completed-call event with the
// secret read from stdin and posts it to the webhook address (with --repeat, the same event again).
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <iostream>

#include <nlohmann/json.hpp>

#include "api/telephony_signature.h"
#include "app/cli.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::app {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

// Where one POST goes: the host without brackets, the port as text for the resolver, and the
// request target starting with "/".
struct Endpoint {
  std::string host;
  std::string port;
  std::string target;
};

std::optional<Endpoint> parse_endpoint(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  if (url.rfind(kScheme, 0) != 0) return std::nullopt;
  std::string rest = url.substr(kScheme.size());
  std::size_t slash = rest.find('/');
  // No slash means no path, and a slash right after the scheme means no host; both are rejected.
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  std::string authority = rest.substr(0, slash);
  Endpoint out{authority, "443", rest.substr(slash)};
  // A last colon splits off the port unless the authority ends in "]": "[::1]:8443" splits into
  // "[::1]" and 8443, while "[::1]" alone keeps port 443.
  if (std::size_t colon = authority.rfind(':'); colon != std::string::npos && authority.back() != ']') {
    out.host = authority.substr(0, colon);
    out.port = authority.substr(colon + 1);
  }
  if (out.host.size() > 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
  return out;
}

// Status and body of one signed POST.
std::pair<int, std::string> post(const Endpoint& endpoint, const std::optional<std::string>& ca_file,
                                 const std::string& body, const std::string& secret) {
  // Each call opens its own connection and TLS session, so every repeat is a separate delivery.
  boost::asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  if (ca_file) {
    tls.load_verify_file(*ca_file);
  } else {
    tls.set_default_verify_paths();
  }
  tls.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(io, tls);
  // SNI carries the host name, and the callback checks that the certificate names that host, on
  // top of chain verification against --ca or the system store.
  SSL_set_tlsext_host_name(stream.native_handle(), endpoint.host.c_str());
  stream.set_verify_callback(ssl::host_name_verification(endpoint.host));
  tcp::resolver resolver(io);
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(20));
  beast::get_lowest_layer(stream).connect(resolver.resolve(endpoint.host, endpoint.port));
  stream.handshake(ssl::stream_base::client);
  // Seconds since the epoch, taken per request, so repeats carry fresh timestamps and signatures
  // over the same body.
  std::string timestamp = std::to_string(core::now_ms() / 1000);
  bhttp::request<bhttp::string_body> request(bhttp::verb::post, endpoint.target, 11);
  request.set(bhttp::field::host, endpoint.host);
  request.set(bhttp::field::content_type, "application/json");
  request.set(std::string(api::telephony::kTimestampHeader), timestamp);
  request.set(std::string(api::telephony::kSignatureHeader), api::telephony::sign(secret, timestamp, body));
  request.body() = body;
  request.prepare_payload();
  bhttp::write(stream, request);
  beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> response;
  bhttp::read(stream, buffer, response);
  beast::error_code ignored;
  // An error from closing TLS is not reported: the response has already been read.
  stream.shutdown(ignored);
  return {static_cast<int>(response.result_int()), response.body()};
}

}  // namespace

int run_pbx_event(const Flags& flags) {
  auto url = flags.get("endpoint");
  auto endpoint = url ? parse_endpoint(*url) : std::nullopt;
  if (!endpoint) return std::cerr << "crm-api: --endpoint takes the webhook's https:// address\n", 2;
  std::string outcome = flags.get("outcome").value_or("MISSED");
  if (outcome != "ANSWERED" && outcome != "MISSED" && outcome != "BUSY" && outcome != "NO_ANSWER" &&
      outcome != "OTHER") {
    return std::cerr << "crm-api: --outcome is ANSWERED, MISSED, BUSY, NO_ANSWER or OTHER\n", 2;
  }
  auto repeat = parse_number(flags.get("repeat").value_or("0"));
  if (!repeat || *repeat < 0 || *repeat > 100) return std::cerr << "crm-api: --repeat takes 0 to 100\n", 2;
  std::string secret;
  // Only the first line of stdin is the secret; trailing carriage returns and spaces, as left by a
  // Windows line end, are dropped.
  std::getline(std::cin, secret);
  while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
  if (secret.empty()) return std::cerr << "crm-api: the signing secret is read from stdin\n", 2;

  nlohmann::json event = {{"eventId", "call-" + core::new_uuid()},
                          {"direction", "INBOUND"},
                          {"outcome", outcome},
                          {"phone", flags.get("phone").value_or("+79780000000")},
                          {"occurredAt", core::iso_moscow(core::now_ms())},
                          {"durationSeconds", outcome == "ANSWERED" ? 95 : 0}};
  std::string body = event.dump();
  try {
    int worst = 0;
    // Runs repeat+1 times with the same body, so --repeat 2 sends the same eventId three times;
    // any answer outside 200-299 makes the exit code 1.
    for (long i = 0; i <= *repeat; ++i) {
      auto [status, answer] = post(*endpoint, flags.get("ca"), body, secret);
      std::cout << status << " " << answer << std::endl;
      if (status < 200 || status >= 300) worst = 1;
    }
    return worst;
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace crmapi::app
