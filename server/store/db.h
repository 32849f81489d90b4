#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace crmapi::store {

// A fault of the database itself (I/O, corruption, broken SQL). Request handlers let it reach the
// server's request boundary, which answers 500; bad input never gets this far.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a UNIQUE or PRIMARY KEY constraint refuses a row.
class ConstraintError : public DbError {
 public:
  using DbError::DbError;
};

class Connection;

// One prepared statement borrowed from the connection's cache; reset and cleared when it goes away.
// Parameters are numbered from 1 as in "?1"; columns from 0.
class Statement {
 public:
  Statement(Connection& connection, sqlite3_stmt* stmt);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Statement& bind_null(int index);
  template <typename T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }

  // Advances to the next row; false when done.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  // Runs a query to its end: whether it gave any row.
  bool has_row();

  bool is_null(int column) const;
  std::string text(int column) const;
  std::optional<std::string> opt_text(int column) const;
  std::int64_t integer(int column) const;
  std::optional<std::int64_t> opt_integer(int column) const;
  double real(int column) const;

 private:
  Connection* connection_;
  sqlite3_stmt* stmt_;
};

// One SQLite connection (WAL, foreign keys, busy timeout) with a cache of prepared statements.
class Connection {
 public:
  explicit Connection(const std::string& path);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Prepares (or takes from the cache) one statement; the SQL text is the cache key.
  Statement prepare(std::string_view sql);
  // Runs one or more statements without parameters (schema, pragmas).
  void exec(std::string_view sql);
  std::int64_t changes() const;

  [[noreturn]] void raise(int code, std::string_view what) const;
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

enum class TxMode { Deferred, Immediate };

// RAII transaction: rolls back unless committed.
class Transaction {
 public:
  Transaction(Connection& connection, TxMode mode);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

class Database;

// A connection leased from the pool for the length of one request.
class Lease {
 public:
  Lease(Database& db, std::unique_ptr<Connection> connection);
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) = delete;
  ~Lease();
  Connection& operator*() { return *connection_; }
  Connection* operator->() { return connection_.get(); }

 private:
  Database* db_;
  std::unique_ptr<Connection> connection_;
};

// The database file: applies the schema migrations when opened and hands out pooled connections.
class Database {
 public:
  explicit Database(std::string path);
  Lease lease();
  const std::string& path() const { return path_; }

 private:
  friend class Lease;
  void give_back(std::unique_ptr<Connection> connection);

  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace crmapi::store
