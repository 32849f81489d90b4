#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "store/db.h"

namespace crmapi::store {

// A station's SQLite file opened only to be read, at this crm-api's newest schema. The file itself is
// never written: when its schema is older, the migrations run on a copy in a private temporary folder,
// removed again when this goes away. A file made by a newer crm-api is refused.
class SqliteSource {
 public:
  static kcrm::Result<std::unique_ptr<SqliteSource>> open(const std::filesystem::path& file);
  SqliteSource(const SqliteSource&) = delete;
  SqliteSource& operator=(const SqliteSource&) = delete;
  ~SqliteSource();

  Connection& connection() { return *connection_; }
  // Whether the migrations ran on a copy (the file's schema was older).
  bool migrated_copy() const { return !copy_dir_.empty(); }

 private:
  SqliteSource() = default;

  std::unique_ptr<Connection> connection_;
  std::filesystem::path copy_dir_;
};

}  // namespace crmapi::store
