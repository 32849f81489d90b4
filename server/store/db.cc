#include "store/db.h"

#include <sqlite3.h>

#include "store/migrations.h"
#include "store/text_fold.h"
#include "store/writer_gate.h"

namespace crmapi::store {

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr std::size_t kIdleConnectionsKept = 16;

}  // namespace

Statement::Statement(Connection& connection, sqlite3_stmt* stmt) : connection_(&connection), stmt_(stmt) {}

Statement::Statement(Statement&& other) noexcept : connection_(other.connection_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ != nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Statement& Statement::bind(int index, std::string_view value) {
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) connection_->raise(rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) connection_->raise(rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) connection_->raise(rc, "bind");
  return *this;
}

Statement& Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) connection_->raise(rc, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  connection_->raise(rc, "step");
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::has_row() {
  bool found = step();
  run();
  return found;
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (data == nullptr) return {};
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<std::int64_t> Statement::opt_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

Connection::Connection(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DbError("cannot open database " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  register_text_functions(db_);
}

Connection::~Connection() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

Statement Connection::prepare(std::string_view sql) {
  std::string key(sql);
  if (auto it = cache_.find(key); it != cache_.end()) return Statement(*this, it->second);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              nullptr);
  if (rc != SQLITE_OK) raise(rc, key);
  cache_.emplace(std::move(key), stmt);
  return Statement(*this, stmt);
}

void Connection::exec(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DbError("sqlite: " + message);
  }
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

void Connection::raise(int code, std::string_view what) const {
  std::string message = std::string(sqlite3_errmsg(db_)) + " (" + std::string(what) + ")";
  if ((code & 0xff) == SQLITE_CONSTRAINT) throw ConstraintError(message);
  throw DbError(message);
}

Transaction::Transaction(Connection& connection, TxMode mode) : connection_(connection) {
  if (mode == TxMode::Deferred) {
    connection_.exec("BEGIN");
    return;
  }
  enter_writer_gate(connection_.handle());
  try {
    connection_.exec("BEGIN IMMEDIATE");
  } catch (const DbError&) {
    leave_writer_gate(connection_.handle());
    throw;
  }
}

Transaction::~Transaction() {
  if (open_) {
    try {
      connection_.exec("ROLLBACK");
    } catch (const DbError&) {
      // The transaction is gone already (SQLite rolls back by itself on some errors).
    }
  }
  leave_writer_gate(connection_.handle());
}

void Transaction::commit() {
  connection_.exec("COMMIT");
  open_ = false;
  leave_writer_gate(connection_.handle());
}

Lease::Lease(Database& db, std::unique_ptr<Connection> connection) : db_(&db), connection_(std::move(connection)) {}

Lease::~Lease() {
  if (connection_) db_->give_back(std::move(connection_));
}

Database::Database(std::string path) : path_(std::move(path)) {
  auto first = std::make_unique<Connection>(path_);
  apply_migrations(*first);
  idle_.push_back(std::move(first));
}

Lease Database::lease() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, std::make_unique<Connection>(path_));
}

void Database::give_back(std::unique_ptr<Connection> connection) {
  if (sqlite3_get_autocommit(connection->handle()) == 0) return;  // never pool a connection mid-transaction
  std::lock_guard lock(mutex_);
  if (idle_.size() < kIdleConnectionsKept) idle_.push_back(std::move(connection));
}

}  // namespace crmapi::store
