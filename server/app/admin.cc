/*
 * Runs the tool's administrative commands. run_seed_demo checks the optional size flags against
 * fixed ceilings and seeds a demo station plus an external-CRM station. It prints their
 * credentials and can write them, with a telephony webhook, to a file only the owner can read.
 * run_admin creates users and stations, changes a station's status and invites employees. Both
 * open the database named by --db and return 0 on success, 1 on a failed operation and 2 for most
 * usage errors.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "core/crypto.h"
#include "core/time.h"
#include "seed/demo_procurement.h"
#include "seed/demo_registers.h"
#include "seed/demo_external_station.h"
#include "seed/demo_station.h"
#include "seed/demo_telephony.h"
#include "store/accounts.h"

namespace crmapi::app {

namespace {

// Upper bounds for the seed size flags. Each flag must be a whole number from 0 to its bound,
// which also keeps the later casts to int in range.
constexpr long kMaxHistoryOrders = 100000;
constexpr long kMaxStockItems = 200000;
constexpr long kMaxMoreCustomers = 100000;
constexpr long kMaxRegisterRecords = 200000;
constexpr long kMaxMoreCalls = 200000;
constexpr long kMaxPurchaseOrders = 50000;

// Writes text to path with mode 0600; if open or any write fails, it returns a failure naming the
// path.
kcrm::Result<void> write_private_file(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return kcrm::fail("cannot write " + path);
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes where the last call stopped until
  // all of text is out.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      return kcrm::fail("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

// Maps a Result to an exit code: 0 on success, or 1 after printing the error.
int report(const kcrm::Result<void>& result) {
  if (!result) {
    std::cerr << "crm-api: " << result.error() << "\n";
    return 1;
  }
  return 0;
}

// Returns the value of --name. A missing or empty value throws invalid_argument, which run_admin
// turns into exit code 2 and run_seed_demo, catching std::exception, into 1.
std::string require(const Flags& flags, const std::string& name) {
  auto value = flags.get(name);
  if (!value || value->empty()) throw std::invalid_argument("--" + name + " is required");
  return *value;
}

}  // namespace

// Every size flag is checked before any seeding starts, so a bad value exits with 2 before data is
// generated.
int run_seed_demo(const Flags& flags) {
  try {
    store::Database db(require(flags, "db"));
    seed::DemoSize size;
    if (auto history = flags.get("history-orders")) {
      auto count = parse_number(*history);
      if (!count || *count < 0 || *count > kMaxHistoryOrders) {
        std::cerr << "crm-api: --history-orders takes a whole number from 0 to " << kMaxHistoryOrders << "\n";
        return 2;
      }
      size.history_orders = static_cast<int>(*count);
    }
    if (auto items = flags.get("stock-items")) {
      auto count = parse_number(*items);
      if (!count || *count < 0 || *count > kMaxStockItems) {
        std::cerr << "crm-api: --stock-items takes a whole number from 0 to " << kMaxStockItems << "\n";
        return 2;
      }
      size.stock_items = static_cast<int>(*count);
    }
    if (auto more = flags.get("more-customers")) {
      auto count = parse_number(*more);
      if (!count || *count < 0 || *count > kMaxMoreCustomers) {
        std::cerr << "crm-api: --more-customers takes a whole number from 0 to " << kMaxMoreCustomers << "\n";
        return 2;
      }
      size.more_customers = static_cast<int>(*count);
    }
    // Register records and purchase orders live outside DemoSize because separate calls seed them
    // after seed_demo, which supplies the station id.
    long register_records = 0;
    if (auto records = flags.get("register-records")) {
      auto count = parse_number(*records);
      if (!count || *count < 0 || *count > kMaxRegisterRecords) {
        std::cerr << "crm-api: --register-records takes a whole number from 0 to " << kMaxRegisterRecords << "\n";
        return 2;
      }
      register_records = *count;
    }
    if (auto calls = flags.get("more-calls")) {
      auto count = parse_number(*calls);
      if (!count || *count < 0 || *count > kMaxMoreCalls) {
        std::cerr << "crm-api: --more-calls takes a whole number from 0 to " << kMaxMoreCalls << "\n";
        return 2;
      }
      size.more_calls = static_cast<int>(*count);
    }
    long purchase_orders = 0;
    if (auto more = flags.get("purchase-orders")) {
      auto count = parse_number(*more);
      if (!count || *count < 0 || *count > kMaxPurchaseOrders) {
        std::cerr << "crm-api: --purchase-orders takes a whole number from 0 to " << kMaxPurchaseOrders << "\n";
        return 2;
      }
      purchase_orders = *count;
    }
    auto lease = db.lease();
    std::int64_t now = core::now_ms();
    std::optional<std::filesystem::path> uploads;
    if (auto dir = flags.get("uploads"); dir && !dir->empty()) uploads = std::filesystem::path(*dir);
    // seed_demo must come first: the register, procurement and webhook steps all need the station
    // id from its credentials.
    auto credentials = seed::seed_demo(*lease, now, size, uploads);
    if (!credentials) return std::cerr << "crm-api: " << credentials.error() << "\n", 1;
    if (register_records > 0) seed::seed_register_volume(*lease, credentials->station_id, static_cast<int>(register_records), now);
    // Procurement volume runs in its own immediate transaction, committed only once seeding
    // returns.
    if (purchase_orders > 0) {
      store::Transaction tx(*lease, store::TxMode::Immediate);
      seed::seed_procurement_volume(*lease, credentials->station_id, now, static_cast<int>(purchase_orders));
      tx.commit();
    }
    // The external-CRM station is seeded on every run; its owner login is printed and stored next
    // to the demo credentials.
    auto external_owner = seed::seed_external_crm_station(*lease, now);
    if (!external_owner) return std::cerr << "crm-api: " << external_owner.error() << "\n", 1;
    std::cout << seed::credentials_text(*credentials) << "Station «Трасса» (books through an external CRM):\n  owner     : "
              << external_owner->phone << "  " << external_owner->password << "  (" << external_owner->name << ")\n";
    nlohmann::json private_json = seed::credentials_json(*credentials);
    private_json["externalCrmOwner"] = {
        {"phone", external_owner->phone}, {"password", external_owner->password}, {"name", external_owner->name}};
    // The webhook is issued only when --supplier-key names a key file. A key that cannot be loaded
    // exits with 2 after the demo data is already written.
    if (auto key_path = flags.get("supplier-key")) {
      auto key = api::suppliers::SecretKey::from_file(*key_path);
      if (!key) return std::cerr << "crm-api: " << key.error() << "\n", 2;
      auto webhook = seed::issue_demo_webhook(*lease, credentials->station_id, *key, core::now_ms());
      private_json["telephony"] = {{"webhookPath", "/telephony/webhook/" + webhook.connection_id},
                                   {"signingSecret", webhook.secret}};
    }
    // Passwords and the webhook signing secret go to a file created with mode 0600. Without
    // --credentials-json the webhook path and secret are not output at all.
    if (auto path = flags.get("credentials-json")) {
      return report(write_private_file(*path, private_json.dump(2) + "\n"));
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
}

// Dispatches one admin command. create-user and create-station need no station; every other
// command first resolves --station, so an unknown command given without --station reports the
// missing flag (exit 2) rather than the unknown command.
int run_admin(const std::string& command, const Flags& flags) {
  try {
    store::Database db(require(flags, "db"));
    auto lease = db.lease();
    if (command == "create-user") {
      std::string password;
      // With --password-stdin the first line of standard input is the password and it is never
      // echoed; otherwise a new password is generated and printed once.
      if (flags.has("password-stdin")) {
        std::getline(std::cin, password);
      } else {
        password = core::new_password();
      }
      auto id = store::create_user(*lease, {require(flags, "phone"), require(flags, "name"), require(flags, "role"), password});
      if (!id) return std::cerr << "crm-api: " << id.error() << "\n", 1;
      std::cout << "user " << *id << " created";
      if (!flags.has("password-stdin")) std::cout << "; password: " << password;
      std::cout << "\n";
      return 0;
    }
    if (command == "create-station") {
      auto id = store::create_station(*lease, require(flags, "owner-phone"), require(flags, "name"),
                                      flags.get("status").value_or("PENDING"));
      if (!id) return std::cerr << "crm-api: " << id.error() << "\n", 1;
      std::cout << "station " << *id << " created\n";
      return 0;
    }
    auto station = store::find_station(*lease, require(flags, "station"));
    if (!station) return std::cerr << "crm-api: " << station.error() << "\n", 1;
    if (command == "approve-station") return report(store::set_station_status(*lease, *station, "APPROVED"));
    if (command == "suspend-station") return report(store::set_station_status(*lease, *station, "SUSPENDED"));
    if (command == "invite-employee") {
      auto id = store::invite_employee(*lease, *station, require(flags, "phone"), require(flags, "role"), flags.get("master"));
      if (!id) return std::cerr << "crm-api: " << id.error() << "\n", 1;
      std::cout << "employee " << *id << " invited\n";
      return 0;
    }
    std::cerr << "crm-api: unknown command " << command << "\n";
    return 2;
  } catch (const std::invalid_argument& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace crmapi::app
