#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The database server cannot be reached or dropped the connection.
class UnavailableError : public DbError {
 public:
  using DbError::DbError;
};

// The storage engine behind a connection. Business code writes its SQL once, in the SQLite dialect
// with "?N" parameters; the PostgreSQL engine translates it.
enum class Engine { Sqlite, Postgresql };

class StatementBackend;
class ConnectionBackend;

// One prepared statement borrowed from the connection's cache; reset and cleared when it goes away.
// Parameters are numbered from 1 as in "?1"; columns from 0.
class Statement {
 public:
  explicit Statement(StatementBackend& impl) : impl_(&impl) {}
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
  StatementBackend* impl_;
};

enum class TxMode { Deferred, Immediate };

// One connection to the database with a cache of prepared statements.
class Connection {
 public:
  explicit Connection(std::unique_ptr<ConnectionBackend> backend);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Prepares (or takes from the cache) one statement; the SQL text is the cache key.
  Statement prepare(std::string_view sql);
  // Runs one or more statements without parameters (schema, bulk deletes).
  void exec(std::string_view sql);
  // Rows changed by the last statement.
  std::int64_t changes() const;
  Engine engine() const;
  bool in_transaction() const;
  ConnectionBackend& backend() { return *backend_; }

 private:
  std::unique_ptr<ConnectionBackend> backend_;
};

// RAII transaction: rolls back unless committed. An Immediate transaction takes the write lock at
// its start, so two of them never interleave.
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

// The database: a SQLite file path or a "postgresql://" connection string. Applies the schema
// migrations when opened and hands out pooled connections.
class Database {
 public:
  explicit Database(std::string location);
  ~Database();
  Lease lease();
  Engine engine() const { return engine_; }
  // The SQLite path or connection string it was opened with (never for logs: see redacted_location).
  const std::string& location() const { return location_; }

 private:
  friend class Lease;
  std::unique_ptr<Connection> connect() const;
  void give_back(std::unique_ptr<Connection> connection);

  std::string location_;
  Engine engine_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace crmapi::store
