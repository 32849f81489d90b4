/*
 * Opens a station's SQLite file read-only and brings it to the newest schema without writing it.
 * open reads the schema_migrations ids and refuses a file without that table or with an id this
 * build does not know. When steps are missing it snapshots the file into a private temporary
 * folder, opens a Database on the copy, then reopens the copy read-only; the destructor removes
 * that folder.
 */
#include "store/sqlite_source.h"

#include <cstdlib>
#include <optional>
#include <set>

#include "store/migrations.h"
#include "store/sqlite_backend.h"

namespace crmapi::store {

namespace {

std::unique_ptr<Connection> open_reader(const std::filesystem::path& file) {
  return std::make_unique<Connection>(open_sqlite(file.string(), SqliteAccess::ReadOnly));
}

// The migration steps recorded in the file; nothing when it has no record of them.
std::optional<std::set<int>> applied_steps(Connection& source) {
  if (!source.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'").has_row()) {
    return std::nullopt;
  }
  std::set<int> steps;
  auto query = source.prepare("SELECT id FROM schema_migrations");
  while (query.step()) steps.insert(static_cast<int>(query.integer(0)));
  return steps;
}

// A new folder only this user can read.
std::filesystem::path private_temporary_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "crm-api-move-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) throw DbError("cannot make a temporary folder for the copy");
  return pattern;
}

}  // namespace

kcrm::Result<std::unique_ptr<SqliteSource>> SqliteSource::open(const std::filesystem::path& file) {
  std::unique_ptr<SqliteSource> source(new SqliteSource());
  source->connection_ = open_reader(file);
  auto applied = applied_steps(*source->connection_);
  if (!applied) return kcrm::fail("The source is not a crm-api database: it has no schema_migrations table.");
  std::set<int> known;
  for (const Migration& step : all_migrations()) known.insert(step.id);
  for (int step : *applied) {
    if (!known.count(step)) {
      return kcrm::fail("The source was written by a newer crm-api (schema step " + std::to_string(step) +
                        " is unknown here); move it with that version.");
    }
  }
  // Every applied id is known by now, so equal counts mean every known step has run.
  if (applied->size() == known.size()) return source;

  // An older schema: a consistent copy of the file takes the migrations instead of the file.
  source->copy_dir_ = private_temporary_folder();
  const std::filesystem::path copy = source->copy_dir_ / "source.sqlite";
  // VACUUM INTO writes a consistent snapshot even while other processes write the file.
  source->connection_->prepare("VACUUM INTO ?1").bind(1, copy.string()).run();
  source->connection_.reset();
  { Database migrating(copy.string()); }
  source->connection_ = open_reader(copy);
  return source;
}

SqliteSource::~SqliteSource() {
  // The connection is closed before its folder is removed, and removal errors are ignored so the
  // destructor does not throw.
  connection_.reset();
  if (copy_dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(copy_dir_, ignored);
}

}  // namespace crmapi::store
