/*
 * Imports a catalogue export from a JSON file. The file is read whole and parsed without
 * exceptions. api::catalogue::import_export then runs inside one immediate transaction, committed
 * only on success, and a summary of counts is printed. Exit code 2 means missing flags; 1 means an
 * unreadable file, invalid JSON, a failed import or any exception.
 */
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/catalogue_import.h"
#include "app/cli.h"
#include "core/time.h"
#include "store/db.h"

namespace crmapi::app {

// import-catalogue --db FILE --file EXPORT.json: replaces the catalogue index in one transaction; a bad
// export changes nothing.
int run_import_catalogue(const Flags& flags) {
  auto db_path = flags.get("db");
  auto file = flags.get("file");
  if (!db_path || !file) {
    std::cerr << "crm-api: --db and --file are required\n";
    return 2;
  }
  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    std::cerr << "crm-api: cannot read " << *file << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Passing false for exceptions makes invalid JSON yield a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (doc.is_discarded()) {
    std::cerr << "crm-api: " << *file << " is not JSON\n";
    return 1;
  }
  try {
    store::Database db(*db_path);
    auto lease = db.lease();
    store::Transaction tx(*lease, store::TxMode::Immediate);
    auto summary = api::catalogue::import_export(*lease, doc, core::now_ms());
    // Returning before commit leaves the transaction uncommitted, which is how the index stays
    // unchanged.
    if (!summary) {
      std::cerr << "crm-api: " << summary.error() << "; the index is unchanged\n";
      return 1;
    }
    tx.commit();
    std::cout << "catalogue imported: " << summary->scanned << " records, " << summary->vehicles << " modifications, "
              << summary->verified_fitments << " confirmed fitments, " << summary->cross_references << " cross numbers\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "crm-api: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace crmapi::app
