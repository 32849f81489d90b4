#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "store/db.h"

namespace crmapi::store {

struct MovedTable {
  std::string name;
  std::int64_t rows = 0;
};

struct MoneySum {
  std::string table;
  std::string column;
  double sum = 0;  // the same on both sides
};

struct MoveReport {
  std::vector<MovedTable> tables;  // in the order they were written
  std::int64_t rows = 0;
  std::vector<MoneySum> money;  // every money column compared
};

// Moves a station's whole database from SQLite (`from`) to PostgreSQL (`to`), both at the newest
// schema. Only the tables and columns this crm-api's migrations make are moved (a source holding any
// other table is refused) and every name is quoted in the SQL text, since the names are read from the
// source file. The target holds nothing but what the migrations put there (else it is refused); those rows
// give way to the source's. Tables go over parents first, in one transaction; values are copied as
// they are (upload paths included); identity sequences continue after the largest id. Before the
// commit every table's row count and every money column's sum ("…_rub", "…_kopecks") are compared on
// both sides, and any difference rolls everything back. Errors are plain sentences.
kcrm::Result<MoveReport> move_sqlite_to_postgresql(Connection& from, Connection& to);

}  // namespace crmapi::store
