/*
 * Copies a whole SQLite crm-api database into a PostgreSQL one that already has the same schema,
 * and refuses any table or column the migrations did not make. move_sqlite_to_postgresql first
 * reads a fresh in-memory database to learn the known tables and the rows the migrations seed. It
 * then checks each source table against the target's declared columns and orders the tables so
 * foreign-key parents come first. Rows are copied one at a time inside one target transaction.
 * Identity sequences are then moved past the copied ids, and row counts and money sums are
 * compared on both sides before the commit; every table or column name reaches SQL text only
 * through quoted.
 */
#include "store/sqlite_to_postgresql.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <map>
#include <set>

namespace crmapi::store {

namespace {

// How a value is read from the source and bound into the target, chosen from the target column's
// declared type.
enum class ValueKind { Integer, Real, Text };

struct Column {
  std::string name;
  ValueKind kind;
};

struct Table {
  std::string name;
  std::vector<Column> columns;  // as the target declares them
  std::set<std::string> parents;  // tables its foreign keys point at
};

// An identifier as SQL text, quoted whatever it holds.
std::string quoted(const std::string& name) {
  // Each embedded double quote is doubled, so a"b becomes "a""b" and the name can never end the
  // identifier early.
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// A name read from the source, fit for a message: quoted, control characters escaped, cut short.
std::string shown(const std::string& name) {
  // Control bytes, DEL, the double quote and the backslash are written as \xHH, so a newline shows
  // as \x0a; only the first 64 bytes are kept, and "..." marks a cut.
  constexpr std::size_t kLongest = 64;
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size() && i < kLongest; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      constexpr const char* kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (name.size() > kLongest) out += "...";
  return out + "\"";
}

// The tables this crm-api's migrations make, with the rows the migrations alone put in them.
std::map<std::string, std::int64_t> known_tables() {
  // An empty in-memory database gives the reference: the tables the source may hold and the rows
  // the target may already contain.
  Database fresh(":memory:");
  auto lease = fresh.lease();
  std::vector<std::string> names;
  {
    // The listing statement is closed by this scope before the per-table counts are prepared on
    // the same lease.
    auto query = lease->prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "AND name <> 'schema_migrations'");
    while (query.step()) names.push_back(query.text(0));
  }
  std::map<std::string, std::int64_t> tables;
  for (const std::string& name : names) {
    // This per-table count is what the target is held to before anything is written; a table
    // seeded with 3 rows must hold exactly 3.
    auto count = lease->prepare("SELECT COUNT(*) FROM " + quoted(name));
    count.step();
    tables[name] = count.integer(0);
    count.run();
  }
  return tables;
}

// Same filter as known_tables, sorted by name so the tables are checked, and refused, in a stable
// order.
std::vector<std::string> source_tables(Connection& from) {
  std::vector<std::string> names;
  auto query = from.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "AND name <> 'schema_migrations' ORDER BY name");
  while (query.step()) names.push_back(query.text(0));
  return names;
}

// Columns come back in declaration order, and an empty vector means the table is absent from the
// current schema. Integer-like types, boolean included, are read as integers; double precision,
// real and numeric as reals; any other type as text.
kcrm::Result<std::vector<Column>> target_columns(Connection& to, const std::string& table) {
  std::vector<Column> columns;
  auto query = to.prepare(
      "SELECT column_name, data_type FROM information_schema.columns "
      "WHERE table_schema = current_schema() AND table_name = ?1 ORDER BY ordinal_position");
  query.bind(1, table);
  while (query.step()) {
    std::string name = query.text(0);
    std::string type = query.text(1);
    ValueKind kind = ValueKind::Text;
    if (type == "bigint" || type == "integer" || type == "smallint" || type == "boolean") kind = ValueKind::Integer;
    if (type == "double precision" || type == "real" || type == "numeric") kind = ValueKind::Real;
    columns.push_back({std::move(name), kind});
  }
  return columns;
}

// Every column the source declares, including ones the target lacks, so describe can report
// differences both ways.
std::set<std::string> source_columns(Connection& from, const std::string& table) {
  std::set<std::string> names;
  auto query = from.prepare("SELECT name FROM pragma_table_info(?1)");
  query.bind(1, table);
  while (query.step()) names.insert(query.text(0));
  return names;
}

// A table not declared WITHOUT ROWID, or one not found at all, counts as having a rowid.
bool has_rowid(Connection& from, const std::string& table) {
  auto query = from.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
  query.bind(1, table);
  bool without = query.step() && query.text(0).find("WITHOUT ROWID") != std::string::npos;
  query.run();
  return !without;
}

// Self-references are left out, so a table whose rows point at its own rows does not block itself
// in parents_first.
std::set<std::string> parents_of(Connection& from, const std::string& table) {
  std::set<std::string> parents;
  auto query = from.prepare("SELECT \"table\" FROM pragma_foreign_key_list(?1)");
  query.bind(1, table);
  while (query.step()) {
    if (query.text(0) != table) parents.insert(query.text(0));
  }
  return parents;
}

// The source's tables as the target declares them. Only tables this crm-api's migrations make are
// moved, each with exactly the target's columns; anything else in the source refuses the move.
kcrm::Result<std::vector<Table>> describe(Connection& from, Connection& to,
                                          const std::map<std::string, std::int64_t>& known) {
  std::vector<Table> tables;
  for (const std::string& name : source_tables(from)) {
    // The first unknown table stops the whole move before any row is read or written.
    if (!known.count(name)) {
      return kcrm::fail("The source holds a table this crm-api does not know, " + shown(name) +
                        ". Move a copy of the file without it, or use the crm-api that made it.");
    }
    auto columns = target_columns(to, name);
    if (!columns) return kcrm::fail(columns.error());
    if (columns->empty()) return kcrm::fail("Table " + name + " is missing in the target database.");
    std::set<std::string> target_names;
    for (const Column& column : *columns) target_names.insert(column.name);
    std::set<std::string> source_names = source_columns(from, name);
    // The PostgreSQL schema spells out SQLite's hidden rowid: it moves over with its values, or, from a
    // table WITHOUT ROWID, the target numbers the rows itself.
    if (target_names.count("rowid") && !source_names.count("rowid")) {
      if (has_rowid(from, name)) {
        source_names.insert("rowid");
      } else {
        std::erase_if(*columns, [](const Column& column) { return column.name == "rowid"; });
        target_names.erase("rowid");
      }
    }
    // Example: the target has id and name, the source id and title; the message lists "name"
    // (target only), then "title" (source only).
    if (target_names != source_names) {
      std::string differing;
      for (const std::string& column : target_names) {
        if (!source_names.count(column)) differing += " " + shown(column) + " (target only)";
      }
      for (const std::string& column : source_names) {
        if (!target_names.count(column)) differing += " " + shown(column) + " (source only)";
      }
      return kcrm::fail("Table " + name + " has other columns in the target database:" + differing + ".");
    }
    // The target's column order is kept, so copy_table lists the columns alike in its SELECT and
    // its INSERT.
    tables.push_back({name, std::move(*columns), parents_of(from, name)});
  }
  return tables;
}

// Parents before children.
kcrm::Result<std::vector<Table>> parents_first(std::vector<Table> tables) {
  std::vector<Table> ordered;
  std::set<std::string> placed;
  while (!tables.empty()) {
    // Each round moves to the front, in their existing order, the tables whose parents are all
    // placed, then appends them. With A, B pointing at A, and C pointing at B, the rounds place A,
    // then B, then C. A round that places nothing means the rest point at each other or at a table
    // not among them, and the first one left is named.
    auto ready = std::stable_partition(tables.begin(), tables.end(), [&](const Table& table) {
      return std::none_of(table.parents.begin(), table.parents.end(),
                          [&](const std::string& parent) { return !placed.count(parent); });
    });
    if (ready == tables.begin()) return kcrm::fail("The tables' foreign keys form a cycle (" + tables.front().name + ").");
    for (auto it = tables.begin(); it != ready; ++it) placed.insert(it->name);
    ordered.insert(ordered.end(), std::make_move_iterator(tables.begin()), std::make_move_iterator(ready));
    tables.erase(tables.begin(), ready);
  }
  return ordered;
}

std::int64_t count_rows(Connection& connection, const std::string& table) {
  auto query = connection.prepare("SELECT COUNT(*) FROM " + quoted(table));
  query.step();
  std::int64_t rows = query.integer(0);
  query.run();
  return rows;
}

// One column list serves both statements; for id and name it is "id", "name" with placeholders ?1,
// ?2. Each source row is bound by the target kind, with NULL kept as NULL, and inserted on its
// own; the result is the number of rows inserted.
std::int64_t copy_table(Connection& from, Connection& to, const Table& table) {
  std::string names;
  std::string places;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    names += (i ? ", " : "") + quoted(table.columns[i].name);
    places += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  const std::string insert = "INSERT INTO " + quoted(table.name) + " (" + names + ") VALUES (" + places + ")";
  auto read = from.prepare("SELECT " + names + " FROM " + quoted(table.name));
  std::int64_t rows = 0;
  while (read.step()) {
    auto write = to.prepare(insert);  // the cached statement, cleared again after each row
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const int column = static_cast<int>(i);
      const int param = column + 1;
      if (read.is_null(column)) {
        write.bind_null(param);
      } else if (table.columns[i].kind == ValueKind::Integer) {
        write.bind(param, read.integer(column));
      } else if (table.columns[i].kind == ValueKind::Real) {
        write.bind(param, read.real(column));
      } else {
        write.bind(param, read.text(column));
      }
    }
    write.run();
    ++rows;
  }
  return rows;
}

// Each identity column's sequence is set to the largest copied value, so the next generated id
// follows it: with ids up to 41, the next insert gets 42. An empty table has a NULL MAX and its
// sequence is left as it is.
void advance_identities(Connection& to) {
  std::vector<std::pair<std::string, std::string>> identities;
  {
    auto query = to.prepare(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND is_identity = 'YES'");
    while (query.step()) identities.emplace_back(query.text(0), query.text(1));
  }
  for (const auto& [table, column] : identities) {
    auto largest = to.prepare("SELECT MAX(" + quoted(column) + ") FROM " + quoted(table));
    largest.step();
    if (largest.is_null(0)) continue;
    std::int64_t value = largest.integer(0);
    largest.run();
    to.prepare("SELECT setval(pg_get_serial_sequence(?1, ?2), ?3)").bind(1, table).bind(2, column).bind(3, value).run();
  }
}

// Money is decided by name suffix and only for numeric columns; a text column named price_rub is
// not summed.
bool is_money(const Column& column) {
  return column.kind != ValueKind::Text && (column.name.ends_with("_rub") || column.name.ends_with("_kopecks"));
}

double money_sum(Connection& connection, const std::string& table, const std::string& column) {
  // COALESCE turns the NULL sum of an empty table into 0, so two empty tables compare equal.
  auto query = connection.prepare("SELECT COALESCE(SUM(" + quoted(column) + "), 0) FROM " + quoted(table));
  query.step();
  double sum = query.real(0);
  query.run();
  return sum;
}

// The first disagreement between the two sides, if any; notes every money column's agreed sum.
std::optional<std::string> disagreement(Connection& from, Connection& to, const std::vector<Table>& tables,
                                        std::vector<MoneySum>& sums) {
  for (const Table& table : tables) {
    std::int64_t source = count_rows(from, table.name);
    std::int64_t target = count_rows(to, table.name);
    if (source != target) {
      return "Table " + table.name + " has " + std::to_string(source) + " rows in the source and " +
             std::to_string(target) + " in the target.";
    }
    for (const Column& column : table.columns) {
      if (!is_money(column)) continue;
      double a = money_sum(from, table.name, column.name);
      double b = money_sum(to, table.name, column.name);
      // A difference above 0.005 fails: 1500.00 against 1500.004 agrees, 1500.00 against 1500.01
      // does not.
      if (std::fabs(a - b) > 0.005) {
        return "The sum of " + table.name + "." + column.name + " differs: " + std::to_string(a) + " in the source, " +
               std::to_string(b) + " in the target.";
      }
      // The source's sum is recorded; the target's matched it within that tolerance.
      sums.push_back({table.name, column.name, a});
    }
  }
  return std::nullopt;
}

}  // namespace

kcrm::Result<MoveReport> move_sqlite_to_postgresql(Connection& from, Connection& to) {
  if (from.engine() != Engine::Sqlite) return kcrm::fail("The source must be a SQLite database.");
  if (to.engine() != Engine::Postgresql) return kcrm::fail("The target must be a PostgreSQL database.");
  const auto known = known_tables();
  auto described = describe(from, to, known);
  if (!described) return kcrm::fail(described.error());
  auto ordered = parents_first(std::move(*described));
  if (!ordered) return kcrm::fail(ordered.error());
  const std::vector<Table>& tables = *ordered;

  // The source is read within one deferred transaction, so every table is read from the same state
  // of the file.
  Transaction source_snapshot(from, TxMode::Deferred);
  Transaction tx(to, TxMode::Immediate);
  for (const Table& table : tables) {
    // The target must hold exactly the migration-seeded rows; any extra or missing row means it is
    // not a new database.
    std::int64_t rows = count_rows(to, table.name);
    if (rows != known.at(table.name)) {
      return kcrm::fail("The target database is not empty: table " + table.name + " holds " + std::to_string(rows) +
                       " rows. Move into a new database.");
    }
  }
  // Seeded rows are deleted children first, the reverse of the copy order, so no foreign key still
  // points at a parent row when that row goes.
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    if (known.at(it->name) > 0) to.exec("DELETE FROM " + quoted(it->name));
  }
  MoveReport report;
  for (const Table& table : tables) {
    std::int64_t rows = copy_table(from, to, table);
    report.tables.push_back({table.name, rows});
    report.rows += rows;
  }
  advance_identities(to);
  // Returning here, before tx.commit(), leaves the copy uncommitted, so a failed comparison keeps
  // none of it.
  if (auto differs = disagreement(from, to, tables, report.money)) {
    return kcrm::fail("Nothing was moved: " + *differs);
  }
  tx.commit();
  return report;
}

}  // namespace crmapi::store
