#include "store/sqlite_backend.h"

#include <sqlite3.h>

#include <unordered_map>

#include "store/text_fold.h"

namespace crmapi::store {

namespace {

// A connection that finds the database locked retries for up to ten seconds before the call fails
// with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 10000;

// No memory map of the file: SQLite drops a connection's whole map whenever another connection has
// committed, and faulting the pages back in cost more than reading them (half of a webhook
// delivery's CPU with it).
constexpr std::string_view kConnectionSettings =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;";
// A reader leaves the file's journal mode as it is.
constexpr std::string_view kReaderSettings = "PRAGMA foreign_keys=ON;";

[[noreturn]] void raise(sqlite3* db, int code, std::string_view what) {
  std::string message = std::string(sqlite3_errmsg(db)) + " (" + std::string(what) + ")";
  // Masking with 0xff reduces an extended code such as a UNIQUE or FOREIGN KEY violation to
  // SQLITE_CONSTRAINT, so every constraint failure surfaces as ConstraintError.
  if ((code & 0xff) == SQLITE_CONSTRAINT) throw ConstraintError(message);
  throw DbError(message);
}

// A deterministic SQL function of one text argument; NULL stays NULL.
template <std::string (*Fn)(std::string_view)>
void sql_text_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  std::string out = Fn(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since out is destroyed when the function
  // returns.
  sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void register_text_functions(sqlite3* db) {
  // DETERMINISTIC allows the functions in index expressions and CHECK constraints; INNOCUOUS keeps
  // them usable when trusted_schema is off.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  sqlite3_create_function_v2(db, "crm_fold", 1, kFlags, nullptr, sql_text_function<fold_text>, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "crm_digits", 1, kFlags, nullptr, sql_text_function<digits_of>, nullptr, nullptr,
                             nullptr);
}

class SqliteStatement final : public StatementBackend {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  void bind_text(int index, std::string_view value) override {
    check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
  void bind_integer(int index, std::int64_t value) override { check(sqlite3_bind_int64(stmt_, index, value)); }
  void bind_real(int index, double value) override { check(sqlite3_bind_double(stmt_, index, value)); }
  void bind_null(int index) override { check(sqlite3_bind_null(stmt_, index)); }

  bool step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // raise never returns, so every other result code leaves by an exception.
    raise(db_, rc, "step");
  }

  void reset() noexcept override {
    sqlite3_reset(stmt_);
    // Clearing the bindings keeps values bound on one use from carrying into the next use of the
    // cached statement.
    sqlite3_clear_bindings(stmt_);
  }

  bool is_null(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

  std::string text(int column) const override {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column yields an empty string; callers that must tell NULL from empty check is_null
    // first.
    if (data == nullptr) return {};
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }

  std::int64_t integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const override { return sqlite3_column_double(stmt_, column); }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) raise(db_, rc, "bind");
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class SqliteConnection final : public ConnectionBackend {
 public:
  SqliteConnection(const std::string& path, SqliteAccess access) {
    const int mode = access == SqliteAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection locking, so one connection must not be
    // used by two threads at once.
    int rc = sqlite3_open_v2(path.c_str(), &db_, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // On failure SQLite may still have allocated a handle holding the message; without one, the
      // allocation itself failed.
      std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close_v2(db_);
      throw DbError("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    exec(access == SqliteAccess::ReadOnly ? kReaderSettings : kConnectionSettings);
    register_text_functions(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  ~SqliteConnection() override {
    // Statements are finalized before the close so sqlite3_close_v2 can release the handle at once
    // instead of deferring it.
    cache_.clear();
    sqlite3_close_v2(db_);
  }

  Engine engine() const override { return Engine::Sqlite; }

  StatementBackend& prepare(std::string_view sql) override {
    std::string key(sql);
    // The same SQL text always returns the same cached statement, so a caller must be done with it
    // before another use of that text; the statement lives until the connection closes.
    if (auto it = cache_.find(key); it != cache_.end()) return *it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                nullptr);
    if (rc != SQLITE_OK) raise(db_, rc, key);
    auto statement = std::make_unique<SqliteStatement>(db_, stmt);
    return *cache_.emplace(std::move(key), std::move(statement)).first->second;
  }

  void exec(std::string_view sql) override {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = error != nullptr ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      if ((rc & 0xff) == SQLITE_CONSTRAINT) throw ConstraintError("sqlite: " + message);
      throw DbError("sqlite: " + message);
    }
  }

  void exec_native(std::string_view sql) override { exec(sql); }

  std::int64_t changes() const override { return sqlite3_changes64(db_); }

  // BEGIN IMMEDIATE takes the write lock at once, while BEGIN defers any lock until a statement
  // first needs one.
  void begin(TxMode mode) override { exec(mode == TxMode::Deferred ? "BEGIN" : "BEGIN IMMEDIATE"); }

  void commit() override { exec("COMMIT"); }

  void rollback() noexcept override {
    // SQLite ends the transaction by itself on some errors; then there is nothing to roll back.
    if (in_transaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  // SQLite is in autocommit mode exactly when no transaction is open.
  bool in_transaction() const override { return sqlite3_get_autocommit(db_) == 0; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache_;
};

}  // namespace

std::unique_ptr<ConnectionBackend> open_sqlite(const std::string& path, SqliteAccess access) {
  return std::make_unique<SqliteConnection>(path, access);
}

}  // namespace crmapi::store
