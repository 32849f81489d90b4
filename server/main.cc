/*
 * Command-line entry point. The first argument picks a subcommand, and the remaining arguments are
 * parsed against that subcommand's own list of allowed flags and switches. The parsed flags go to
 * the matching runner in the app layer, whose return value becomes the process exit status. Help
 * and version are answered before crypto is initialized; every other command initializes it first.
 * A usage error prints the message and the usage text to stderr and exits with 2.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "core/crypto.h"

namespace {

// Printed to stdout with exit 0 for help, and to stderr after a missing command or a flag parse
// error. A flag shown here is accepted only if it also appears in that command's allowed list
// below.
constexpr const char* kUsage = R"(usage: crm-api COMMAND [OPTIONS]
       crm-api --version | --help

  serve            --listen ADDR --port N --cert PEM --key PEM --db FILE [--uploads DIR] [--updates DIR]
                   [--supplier-key FILE] [--public-origin ORIGIN] [--external-crm-domain DOMAIN]
                   [--session-idle-minutes N] [--threads N] [--web-origins ORIGIN,...] [--login-delay-seconds N]
                   (or CRM_API_LISTEN, CRM_API_PORT, CRM_API_CERT, CRM_API_KEY, CRM_API_DB, CRM_API_UPLOADS,
                    CRM_API_UPDATES, CRM_API_SESSION_IDLE_MINUTES, CRM_API_THREADS, CRM_API_WEB_ORIGINS,
                    CRM_API_LOGIN_DELAY_SECONDS);
                   --login-delay-seconds is the wait after five failed sign-ins of one phone from one
                   address (default 1), doubled with each further failure;
                   --web-origins lists the web CRM origins allowed to send writes (default: this
                   server's own https://localhost:PORT and https://LISTEN:PORT)
  seed-demo        --db FILE [--credentials-json FILE] [--history-orders N] [--stock-items N]
                   [--more-customers N] [--more-calls N] [--register-records N] [--purchase-orders N]
                   [--supplier-key FILE] [--uploads DIR]  (with the key, the demo
                   webhook's secret goes to the credentials file; with the folder, the demo's intake photos go there:
                   give serve the same one)
  create-user      --db FILE --phone PHONE --name NAME --role SERVICE|CLIENT|ADMIN [--password-stdin]
  create-station   --db FILE --owner-phone PHONE --name NAME [--status PENDING|APPROVED|SUSPENDED]
  approve-station  --db FILE --station ID|OWNER_PHONE
  suspend-station  --db FILE --station ID|OWNER_PHONE
  invite-employee  --db FILE --station ID|OWNER_PHONE --phone PHONE --role MECHANIC|DISPATCHER|TEST_MANAGER
                   [--master RESOURCE_ID]
  import-catalogue --db FILE --file EXPORT.json
                   (replaces the parts catalogue index; the export format is described in
                    server/api/catalogue_import.h)
  pbx-event        --endpoint URL [--ca PEM] [--phone PHONE] [--outcome ANSWERED|MISSED|BUSY|NO_ANSWER|OTHER]
                   [--repeat N]   (the signing secret on stdin; posts a signed sample call, then N repeats)
  marketplace-accept --db FILE --request ID [--supplier-key FILE] [--external-crm-domain DOMAIN]
                   (the client chooses the cheapest open offer; the booking goes to the station's external CRM)
  onec-connector   --db FILE --code CODE [--slots N]   (a 1C connector redeems its pairing code)
  external-crm-peer --db FILE --tenant HOST --mode ACCEPT|REFUSE|SILENT   (how the simulated STOCRM answers)
  migrate-sqlite-to-postgresql --from FILE --to postgresql://...
                   (moves every table into a new PostgreSQL database, then compares row counts and money
                    sums on both sides; refuses a target that holds data and a source holding tables this
                    crm-api does not make; the file is only read: an older schema is brought up to date
                    on a temporary copy)

  --db FILE names a SQLite file; a postgresql://USER@HOST/DATABASE connection string (libpq's URL form)
  puts the store on that PostgreSQL database instead.
)";

}  // namespace

int main(int argc, char** argv) {
  // With no command at all, the usage goes to stderr and the exit is the same 2 used for every
  // usage error.
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  // Three spellings of help are accepted as the command; they succeed and need no crypto
  // initialization.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    // Anything after --version is rejected rather than ignored, so a mistyped command line is not
    // mistaken for success.
    if (argc > 2) {
      std::cerr << "crm-api: --version takes no arguments\n";
      return 2;
    }
    std::cout << "crm-api " << CRM_API_VERSION << '\n';
    return 0;
  }
  // Placed after help and version so that those two answer without it, and before any subcommand
  // runner is reached.
  crmapi::core::init_crypto();
  // Holds only the subcommand's own arguments: the program name and the command are left out.
  std::vector<std::string> args(argv + 2, argv + argc);
  using crmapi::app::Flags;
  // Each command passes its allowed flags, plus switches where it has any. On failure the error
  // and the usage are printed here. The result is tested for truth and dereferenced only on
  // success, otherwise the command returns 2.
  auto parse = [&](const std::vector<std::string>& allowed, const std::vector<std::string>& switches = {}) {
    auto flags = Flags::parse(args, allowed, switches);
    if (!flags) std::cerr << "crm-api: " << flags.error() << "\n" << kUsage;
    return flags;
  };
  if (command == "serve") {
    auto flags = parse({"listen", "port", "cert", "key", "db", "uploads", "updates", "supplier-key", "public-origin",
                         "external-crm-domain", "session-idle-minutes",
                         "threads", "web-origins", "login-delay-seconds"});
    return flags ? crmapi::app::run_serve(*flags) : 2;
  }
  if (command == "seed-demo") {
    auto flags = parse({"db", "credentials-json", "history-orders", "stock-items", "more-customers", "more-calls", "supplier-key", "uploads",
                         "register-records", "purchase-orders"});
    return flags ? crmapi::app::run_seed_demo(*flags) : 2;
  }
  if (command == "import-catalogue") {
    auto flags = parse({"db", "file"});
    return flags ? crmapi::app::run_import_catalogue(*flags) : 2;
  }
  // These five admin commands share one combined flag list, including the only switch,
  // password-stdin. The command name is passed on to run_admin, which receives flags of any of the
  // five.
  if (command == "create-user" || command == "create-station" || command == "approve-station" ||
      command == "suspend-station" || command == "invite-employee") {
    auto flags = parse({"db", "phone", "name", "role", "owner-phone", "status", "station", "master"}, {"password-stdin"});
    return flags ? crmapi::app::run_admin(command, *flags) : 2;
  }
  if (command == "marketplace-accept") {
    auto flags = parse({"db", "request", "supplier-key", "external-crm-domain"});
    return flags ? crmapi::app::run_marketplace_accept(*flags) : 2;
  }
  if (command == "onec-connector") {
    auto flags = parse({"db", "code", "slots"});
    return flags ? crmapi::app::run_onec_connector(*flags) : 2;
  }
  if (command == "external-crm-peer") {
    auto flags = parse({"db", "tenant", "mode"});
    return flags ? crmapi::app::run_external_crm_peer(*flags) : 2;
  }
  if (command == "migrate-sqlite-to-postgresql") {
    auto flags = parse({"from", "to"});
    return flags ? crmapi::app::run_migrate_sqlite_to_postgresql(*flags) : 2;
  }
  if (command == "pbx-event") {
    auto flags = parse({"endpoint", "ca", "phone", "outcome", "repeat"});
    return flags ? crmapi::app::run_pbx_event(*flags) : 2;
  }
  // An unknown word starting with '-' is reported as an option, anything else as a command. Only a
  // hint is printed, not the full usage, and the exit is 2.
  std::cerr << "crm-api: " << (command.starts_with('-') ? "unknown option '" : "unknown command '") << command
            << "'\nTry 'crm-api --help'.\n";
  return 2;
}
