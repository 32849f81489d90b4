/*
 * Starts the HTTPS API server from flags, each falling back to an environment variable and then a
 * default. run_serve checks every number and the required certificate, key and database before
 * opening anything. It then builds the allowed web origins, raises the descriptor limit, fills
 * ApiSettings, opens the database, and wires the router and session check in before the server is
 * made. Afterwards it blocks until a signal and stops the server. Exit code 2 means bad
 * configuration; 1 means the database could not be opened or the server could not start.
 */
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "api/areas.h"
#include "app/cli.h"
#include "http/origin_policy.h"
#include "http/server.h"

namespace crmapi::app {

namespace {

// An empty path leaves the setting unset; an existing folder is accepted, and a folder that cannot
// be made is reported and also left unset rather than stopping start-up.
std::optional<std::filesystem::path> folder(const std::string& path, const char* what) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    std::cerr << "crm-api: cannot create the " << what << " folder " << path << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  return std::filesystem::path(path);
}

// The comma-separated origins, each in the form an Origin header takes; nothing when one is not.
std::optional<std::vector<std::string>> web_origins(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= makes the piece after the last comma count, and a trailing comma gives one more, empty
  // piece; any piece that normalise_origin refuses rejects the whole list.
  while (start <= list.size()) {
    std::size_t comma = std::min(list.find(',', start), list.size());
    std::string item = list.substr(start, comma - start);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    auto origin = http::normalise_origin(item);
    if (!origin) return std::nullopt;
    out.push_back(std::move(*origin));
    start = comma + 1;
  }
  return out;
}

// Connections need descriptors: the soft limit goes up to the hard one.
void raise_descriptor_limit() {
  rlimit limit{};
  // Nothing changes when the limits cannot be read or the soft one already equals the hard one; a
  // failing setrlimit is ignored.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int run_serve(const Flags& flags) {
  http::ServerOptions options;
  options.address = flags.get_or_env("listen", "CRM_API_LISTEN", "127.0.0.1");
  auto port = parse_number(flags.get_or_env("port", "CRM_API_PORT", "8443"));
  options.cert_file = flags.get_or_env("cert", "CRM_API_CERT", "");
  options.key_file = flags.get_or_env("key", "CRM_API_KEY", "");
  std::string db_path = flags.get_or_env("db", "CRM_API_DB", "");
  auto idle = parse_number(flags.get_or_env("session-idle-minutes", "CRM_API_SESSION_IDLE_MINUTES", "20160"));
  auto threads = parse_number(flags.get_or_env("threads", "CRM_API_THREADS", "4"));
  auto login_delay = parse_number(flags.get_or_env("login-delay-seconds", "CRM_API_LOGIN_DELAY_SECONDS", "1"));
  // Port 0 passes this check; the address printed below uses server.port(), not this value.
  if (!port || *port < 0 || *port > 65535) return std::cerr << "crm-api: invalid port\n", 2;
  if (!idle || *idle < 1) return std::cerr << "crm-api: the session idle time must be a positive number of minutes\n", 2;
  if (!threads || *threads < 1 || *threads > 64) return std::cerr << "crm-api: threads must be 1 to 64\n", 2;
  if (!login_delay || *login_delay < 1 || *login_delay > 86400) {
    return std::cerr << "crm-api: the sign-in delay must be 1 to 86400 seconds\n", 2;
  }
  if (options.cert_file.empty() || options.key_file.empty()) {
    return std::cerr << "crm-api: --cert and --key (or CRM_API_CERT, CRM_API_KEY) are required\n", 2;
  }
  if (db_path.empty()) return std::cerr << "crm-api: --db (or CRM_API_DB) is required\n", 2;
  options.port = static_cast<std::uint16_t>(*port);
  options.threads = static_cast<int>(*threads);
  std::string own_port = std::to_string(*port);
  auto origins = web_origins(flags.get_or_env("web-origins", "CRM_API_WEB_ORIGINS",
                                              "https://localhost:" + own_port + ",https://" +
                                                  (options.address.find(':') == std::string::npos
                                                       ? options.address
                                                       : "[" + options.address + "]") +
                                                  ":" + own_port));
  if (!origins) return std::cerr << "crm-api: --web-origins must list origins such as https://crm.example.ru\n", 2;
  options.web_origins = std::move(*origins);
  raise_descriptor_limit();

  api::ApiSettings settings;
  settings.session_idle = std::chrono::minutes(*idle);
  settings.login_limits.first_delay = std::chrono::seconds(*login_delay);
  // The longest sign-in delay is raised to at least the first one, so a large
  // --login-delay-seconds does not exceed its own cap.
  settings.login_limits.longest_delay = std::max(settings.login_limits.longest_delay,
                                                 std::chrono::milliseconds(settings.login_limits.first_delay));
  settings.uploads_dir = folder(flags.get_or_env("uploads", "CRM_API_UPLOADS", ""), "uploads");
  settings.updates_dir = folder(flags.get_or_env("updates", "CRM_API_UPDATES", ""), "updates");
  settings.public_origin = flags.get_or_env("public-origin", "CRM_API_PUBLIC_ORIGIN", "https://localhost:" + own_port);
  // The public origin is only checked here; the setting keeps the text as given.
  if (!http::normalise_origin(settings.public_origin)) {
    return std::cerr << "crm-api: --public-origin must be an origin such as https://crm.example.ru\n", 2;
  }
  settings.external_crm_domain =
      flags.get_or_env("external-crm-domain", "CRM_API_EXTERNAL_CRM_DOMAIN", settings.external_crm_domain);
  std::string supplier_key = flags.get_or_env("supplier-key", "CRM_API_SUPPLIER_KEY", "");
  if (!supplier_key.empty()) {
    auto key = api::suppliers::SecretKey::from_file(supplier_key);
    if (!key) return std::cerr << "crm-api: " << key.error() << "\n", 2;
    settings.supplier_key = std::move(*key);
  } else {
    std::cerr << "crm-api: no --supplier-key: supplier connections stay switched off\n";
  }

  std::unique_ptr<store::Database> db;
  try {
    db = std::make_unique<store::Database>(db_path);
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
  api::ApiContext ctx(*db, settings);
  http::Router router;
  api::build_router(router, ctx);
  // Runs before the Server is built from options, so the server is constructed with whatever this
  // call adds to them.
  api::connect_session_check(options, ctx);
  http::Server server(options, router);
  auto started = server.start();
  if (!started) {
    std::cerr << "crm-api: " << started.error() << "\n";
    return 1;
  }
  std::cout << "crm-api listening on https://" << options.address << ":" << server.port() << std::endl;
  server.wait_for_signal();
  server.stop();
  std::cout << "crm-api stopped" << std::endl;
  return 0;
}

}  // namespace crmapi::app
