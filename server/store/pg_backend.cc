/*
 * Implements the storage backend on libpq, so SQL written for SQLite runs on PostgreSQL.
 * PgConnection translates each SQL text through pg_dialect, prepares it on the server under a
 * generated name and caches the resulting PgStatement by the original text. Preparing relies on
 * PostgreSQL's type inference, with a probe statement for parameters it cannot type. PgStatement
 * keeps its parameters as text, executes through its connection on the first step and converts the
 * values it reads to what SQLite would return. Command results go through check_status, which maps
 * SQLSTATE classes onto UnavailableError, ConstraintError and DbError.
 */
#include "store/pg_backend.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "store/pg_dialect.h"

namespace crmapi::store {

namespace {

// Type OIDs fixed by PostgreSQL's catalogue.
constexpr Oid kBoolOid = 16;
// Parameters of this type are sent in bytea's hex text form, and columns of this type are decoded
// back to raw bytes.
constexpr Oid kByteaOid = 17;
constexpr Oid kTextOid = 25;
constexpr Oid kFloat8Oid = 701;
// "could not determine data type of parameter $N" comes as either of these.
constexpr std::string_view kIndeterminateType = "42P18";
constexpr std::string_view kAmbiguousParameter = "42P08";

// The key of the advisory lock every Immediate transaction takes.
constexpr std::int64_t kWriteLockKey = 0x6b63726d5752;  // "kcrmWR"

// Clears each PGresult when its Result goes away, including when check_status throws.
struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Produces bytea's hex input form: a "\x" prefix and then two lowercase digits per byte, so the
// bytes 0x0A and 0xFF become "\x0aff".
std::string hex_bytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

// Any other character reads as 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// bytea's text output ("\x0a1b…") back to its bytes.
std::string unhex_bytes(std::string_view text) {
  // Text without the "\x" prefix comes back unchanged. A trailing odd digit is dropped, so "\x0a1"
  // gives the single byte 0x0A.
  if (text.size() < 2 || text.substr(0, 2) != "\\x") return std::string(text);
  std::string out;
  out.reserve((text.size() - 2) / 2);
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<char>(hex_value(text[i]) * 16 + hex_value(text[i + 1])));
  }
  return out;
}

// SQLite reads a number out of text as far as it goes; booleans are 1 and 0.
std::int64_t integer_of(const char* text) {
  if (text[0] == 't' && text[1] == '\0') return 1;
  if (text[0] == 'f' && text[1] == '\0') return 0;
  char* end = nullptr;
  long long whole = std::strtoll(text, &end, 10);
  // strtoll stops at a decimal point or an exponent, so such text is read again as a double and
  // truncated: "12.7" gives 12 and "1e3" gives 1000. Text with no leading number gives 0.
  if (*end == '.' || *end == 'e' || *end == 'E') return static_cast<std::int64_t>(std::strtod(text, nullptr));
  return whole;
}

double real_of(const char* text) {
  if (text[0] == 't' && text[1] == '\0') return 1;
  if (text[0] == 'f' && text[1] == '\0') return 0;
  return std::strtod(text, nullptr);
}

// A REAL as SQLite writes it as text: 15 significant digits, always with a decimal point ("0.0", "1.0e+20").
std::string sqlite_real_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[40];
  // %.15g drops a trailing ".0". So 1.0 prints as "1" and becomes "1.0", and 1e20 prints as
  // "1e+20" and gets ".0" inserted before the exponent.
  std::snprintf(text, sizeof text, "%.15g", value);
  std::string out = text;
  if (out.find('.') == std::string::npos) {
    std::size_t exponent = out.find('e');
    out.insert(exponent == std::string::npos ? out.size() : exponent, ".0");
  }
  return out;
}

class PgConnection;

class PgStatement final : public StatementBackend {
 public:
  // There is one value slot per parameter PostgreSQL described; an empty slot is sent as SQL NULL.
  PgStatement(PgConnection& connection, std::string name, std::string sql, std::vector<Oid> types)
      : connection_(connection), name_(std::move(name)), sql_(std::move(sql)), types_(std::move(types)),
        values_(types_.size()) {}

  void bind_text(int index, std::string_view value) override {
    std::size_t slot = checked(index);
    // The parameter's described type decides the encoding, so bytes bound to a bytea parameter
    // arrive intact.
    values_[slot] = types_[slot] == kByteaOid ? hex_bytes(value) : std::string(value);
  }
  void bind_integer(int index, std::int64_t value) override { values_[checked(index)] = std::to_string(value); }
  void bind_real(int index, double value) override {
    std::size_t slot = checked(index);
    // "NaN", "Infinity" and "-Infinity" are the spellings PostgreSQL's float input accepts.
    if (std::isnan(value)) {
      values_[slot] = "NaN";
    } else if (std::isinf(value)) {
      values_[slot] = value > 0 ? "Infinity" : "-Infinity";
    } else {
      char text[32];
      // %.17g keeps enough digits for the text to read back as the same double.
      std::snprintf(text, sizeof text, "%.17g", value);
      values_[slot] = text;
    }
  }
  void bind_null(int index) override { values_[checked(index)].reset(); }

  bool step() override;

  // Dropping the result makes the next step execute again with whatever is bound by then.
  void reset() noexcept override {
    result_.reset();
    row_ = -1;
    for (auto& value : values_) value.reset();
  }

  bool is_null(int column) const override {
    // No result yet, or a column or row out of range, all read as NULL. So text gives an empty
    // string, and integer and real give 0, without asking libpq.
    return !result_ || column < 0 || column >= PQnfields(result_.get()) || row_ < 0 ||
           row_ >= PQntuples(result_.get()) || PQgetisnull(result_.get(), row_, column) != 0;
  }

  std::string text(int column) const override {
    if (is_null(column)) return {};
    const char* value = PQgetvalue(result_.get(), row_, column);
    auto size = static_cast<std::size_t>(PQgetlength(result_.get(), row_, column));
    // Converts by column type to what SQLite would return: bytea as raw bytes, booleans as "1" or
    // "0", and float8 as SQLite's REAL text.
    if (PQftype(result_.get(), column) == kByteaOid) return unhex_bytes(std::string_view(value, size));
    if (PQftype(result_.get(), column) == kBoolOid) return value[0] == 't' ? "1" : "0";
    if (PQftype(result_.get(), column) == kFloat8Oid) return sqlite_real_text(real_of(value));
    return std::string(value, size);
  }

  std::int64_t integer(int column) const override {
    return is_null(column) ? 0 : integer_of(PQgetvalue(result_.get(), row_, column));
  }

  double real(int column) const override {
    return is_null(column) ? 0 : real_of(PQgetvalue(result_.get(), row_, column));
  }

 private:
  // Turns the 1-based index into a slot; index 3 with two slots throws a DbError that names the
  // translated SQL.
  std::size_t checked(int index) const {
    if (index < 1 || static_cast<std::size_t>(index) > values_.size()) {
      throw DbError("parameter " + std::to_string(index) + " out of range (" + sql_ + ")");
    }
    return static_cast<std::size_t>(index - 1);
  }

  // The statement lives in this connection's cache and calls back into it to execute.
  PgConnection& connection_;
  std::string name_;
  std::string sql_;
  std::vector<Oid> types_;
  std::vector<std::optional<std::string>> values_;
  // This stays null until the first step; row_ is the current row, and -1 before the first step.
  Result result_;
  int row_ = -1;
};

class PgConnection final : public ConnectionBackend {
 public:
  explicit PgConnection(const std::string& conninfo) : conn_(connect(conninfo)) {
    if (conn_ == nullptr) throw UnavailableError("cannot reach PostgreSQL: out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string message = PQerrorMessage(conn_);
      // The handle is freed here because a constructor that throws never runs the destructor.
      PQfinish(conn_);
      throw UnavailableError("cannot connect to " + redacted_location(conninfo) + ": " + trimmed(message));
    }
    // Server notices are discarded instead of being printed by libpq's default processor.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    try {
      // Sessions run in UTC, and the server sends only messages at warning level or above. A
      // failure here closes the connection before rethrowing.
      exec_native("SET TIME ZONE 'UTC'; SET client_min_messages = warning");
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  ~PgConnection() override {
    // The cached statements, which refer to this connection, are destroyed while the connection is
    // still open.
    cache_.clear();
    PQfinish(conn_);
  }

  Engine engine() const override { return Engine::Postgresql; }

  // libpq's complaint about a connection string it cannot read may quote any part of it, the
  // password too: such a string is refused here without that complaint.
  static PGconn* connect(const std::string& conninfo) {
    char* complaint = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &complaint);
    PQfreemem(complaint);
    // The conninfo string is never echoed; only its redacted form appears in the error.
    if (options == nullptr) throw DbError("cannot connect to " + redacted_location(conninfo) + ": the connection string is malformed");
    PQconninfoFree(options);
    return PQconnectdb(conninfo.c_str());
  }

  // The cache key is the untranslated SQL. The name is "s" followed by the cache size plus one, so
  // the third distinct text becomes "s3"; entries are never removed, so names do not repeat.
  // Describing the prepared statement gives the parameter types that bind_text needs for bytea.
  StatementBackend& prepare(std::string_view sql) override {
    std::string key(sql);
    if (auto it = cache_.find(key); it != cache_.end()) return *it->second;
    std::string translated = pg::translate_statement(sql);
    std::string name = "s" + std::to_string(cache_.size() + 1);
    prepare_inferring(name, translated);
    Result described(PQdescribePrepared(conn_, name.c_str()));
    check_status(described.get(), translated);
    std::vector<Oid> types(static_cast<std::size_t>(PQnparams(described.get())));
    for (std::size_t i = 0; i < types.size(); ++i) types[i] = PQparamtype(described.get(), static_cast<int>(i));
    auto statement = std::make_unique<PgStatement>(*this, std::move(name), std::move(translated), std::move(types));
    return *cache_.emplace(std::move(key), std::move(statement)).first->second;
  }

  void exec(std::string_view sql) override { exec_native(pg::translate_schema(sql)); }

  void exec_native(std::string_view sql) override {
    std::string text(sql);
    Result result(PQexec(conn_, text.c_str()));
    // The empty SQL argument keeps the statement text out of error messages; check also refreshes
    // changes_.
    check(std::move(result), "");
  }

  std::int64_t changes() const override { return changes_; }

  // Deferred: one snapshot for every read, as a SQLite read transaction. Immediate: READ COMMITTED
  // after the write lock, so each statement sees every write committed before the lock was granted.
  void begin(TxMode mode) override {
    // The advisory lock is scoped to the transaction, so commit or rollback releases it, and
    // Immediate transactions in all processes take turns.
    exec_native(mode == TxMode::Immediate
                    ? "BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kWriteLockKey) + ")"
                    : std::string("BEGIN ISOLATION LEVEL REPEATABLE READ"));
  }

  void commit() override {
    Result result(PQexec(conn_, "COMMIT"));
    check_status(result.get(), "COMMIT");
    // COMMIT of a transaction that failed earlier ends it with a rollback and no error.
    if (std::string_view(PQcmdStatus(result.get())) == "ROLLBACK") {
      throw DbError("the transaction failed earlier and was rolled back");
    }
  }

  void rollback() noexcept override {
    // There is nothing to undo when the connection is idle. The ROLLBACK result is cleared unread,
    // so a failed rollback cannot throw.
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }

  // A connection in an unknown state (gone) counts as busy, so the pool never keeps it.
  bool in_transaction() const override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

  // All values go in text format; an empty slot becomes a null pointer, which libpq sends as NULL.
  Result run(const std::string& name, const std::string& sql, const std::vector<std::optional<std::string>>& values) {
    std::vector<const char*> pointers(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) pointers[i] = values[i] ? values[i]->c_str() : nullptr;
    Result result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), pointers.data(), nullptr,
                                 nullptr, 0));
    return check(std::move(result), sql);
  }

 private:
  // Lets PostgreSQL infer every parameter's type. A parameter whose first use says nothing of its type
  // ("?1 IS NULL OR created_at >= ?1") takes the type its other uses give, else text, as SQLite's
  // parameters are.
  void prepare_inferring(const std::string& name, const std::string& sql) {
    // types starts empty, which leaves every type to inference. Each indeterminate-type error
    // fixes one parameter and retries. A parameter that already has a type and still fails falls
    // through to check, which throws and ends the loop. For "$1 IS NULL OR created_at >= $1", the
    // first try fails on $1, types gets one slot holding created_at's type, and the retry
    // succeeds.
    std::vector<Oid> types;
    for (;;) {
      Result result = guarded_prepare(name, sql, types);
      if (std::optional<Indeterminate> unknown = indeterminate(result.get(), sql);
          unknown && (unknown->index > types.size() || types[unknown->index - 1] == 0)) {
        if (types.size() < unknown->index) types.resize(unknown->index, 0);
        types[unknown->index - 1] = type_from_other_uses(sql, types, *unknown);
        continue;
      }
      check(std::move(result), sql);
      return;
    }
  }

  // A parameter PostgreSQL could not type, and the byte offset of the use it names (npos when unknown).
  struct Indeterminate {
    std::size_t index;
    std::size_t offset;
  };

  // Reads the SQLSTATE, then the number that follows the 11 characters of "parameter $" in the
  // message; if no number is found, there is no answer.
  static std::optional<Indeterminate> indeterminate(const PGresult* result, std::string_view sql) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state == nullptr || (state != kIndeterminateType && state != kAmbiguousParameter)) return std::nullopt;
    std::string_view message = PQresultErrorMessage(result);
    std::size_t at = message.find("parameter $");
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t index = 0;
    std::from_chars(message.data() + at + 11, message.data() + message.size(), index);
    if (index == 0) return std::nullopt;
    Indeterminate out{index, std::string_view::npos};
    // The position counts characters from 1; the SQL is UTF-8.
    if (const char* position = PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION); position != nullptr) {
      // Counts only UTF-8 lead bytes to turn the character position into a byte offset. In "SELECT
      // 'é', $1", position 13 is offset 13, not 12, because é takes two bytes.
      long characters = std::strtol(position, nullptr, 10);
      for (std::size_t i = 0; i < sql.size() && characters > 0; ++i) {
        if ((static_cast<unsigned char>(sql[i]) & 0xC0) != 0x80 && --characters == 0) out.offset = i;
      }
    }
    std::string expected = "$" + std::to_string(index);
    // The offset is kept only if "$N" stands there whole, so for $1 a use spelled "$12" does not
    // count.
    if (out.offset != std::string_view::npos &&
        (sql.substr(out.offset, expected.size()) != expected ||
         (out.offset + expected.size() < sql.size() && is_digit(sql[out.offset + expected.size()])))) {
      out.offset = std::string_view::npos;
    }
    return out;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // The type the other uses of a parameter give: a probe statement with each use that names no type
  // written as NULL, described. Text when no other use names one.
  Oid type_from_other_uses(std::string sql, const std::vector<Oid>& types, Indeterminate unknown) {
    static constexpr const char* kProbe = "kcrm_probe";
    std::size_t wanted = unknown.index;
    for (;;) {
      if (unknown.offset == std::string::npos) return kTextOid;
      // The replaced span is "$" plus the digits of the index, for example three characters for
      // $12.
      sql.replace(unknown.offset, 1 + std::to_string(unknown.index).size(), "NULL");
      Result probe = guarded_prepare(kProbe, sql, types);
      if (std::optional<Indeterminate> next = indeterminate(probe.get(), sql)) {
        unknown = *next;
        continue;
      }
      if (PQresultStatus(probe.get()) != PGRES_COMMAND_OK) return kTextOid;
      Result described(PQdescribePrepared(conn_, kProbe));
      // The probe is deallocated at once, so its fixed name is free for the next probe.
      exec_native(std::string("DEALLOCATE ") + kProbe);
      if (PQresultStatus(described.get()) != PGRES_COMMAND_OK || PQnparams(described.get()) < static_cast<int>(wanted)) {
        return kTextOid;
      }
      Oid type = PQparamtype(described.get(), static_cast<int>(wanted) - 1);
      return type == 0 ? kTextOid : type;
    }
  }

  // PREPARE; inside a transaction under a savepoint, as a refused PREPARE would otherwise abort the
  // transaction where SQLite's leaves it open.
  Result guarded_prepare(const std::string& name, const std::string& sql, const std::vector<Oid>& types) {
    // A failed PREPARE inside a transaction would leave the transaction aborted. Rolling back to
    // the savepoint keeps it usable, and the failed result is still returned for the caller to
    // inspect.
    const bool guarded = in_transaction();
    if (guarded) exec_native("SAVEPOINT kcrm_prepare");
    Result result(PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
    if (guarded) {
      bool failed = PQresultStatus(result.get()) != PGRES_COMMAND_OK;
      Result ended(PQexec(conn_, failed ? "ROLLBACK TO SAVEPOINT kcrm_prepare; RELEASE SAVEPOINT kcrm_prepare"
                                        : "RELEASE SAVEPOINT kcrm_prepare"));
      check_status(ended.get(), "");
    }
    return result;
  }

  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  Result check(Result result, std::string_view sql) {
    check_status(result.get(), sql);
    const char* tuples = PQcmdTuples(result.get());
    // PQcmdTuples is empty for commands that report no count, which gives 0; for "UPDATE 3" it is
    // "3".
    changes_ = tuples[0] == '\0' ? 0 : std::strtoll(tuples, nullptr, 10);
    return result;
  }

  // OK, row and empty-query statuses pass, and a missing result counts as fatal with the
  // connection's message. A lost connection or SQLSTATE class 08 or 57P becomes UnavailableError,
  // class 23 becomes ConstraintError, and anything else DbError. The SQL is appended when one is
  // given.
  void check_status(PGresult* result, std::string_view sql) const {
    ExecStatusType status = result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return;
    std::string message = trimmed(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    if (message.empty()) message = trimmed(PQerrorMessage(conn_));
    if (!sql.empty()) message += " (" + std::string(sql) + ")";
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string_view code = state != nullptr ? state : "";
    if (PQstatus(conn_) != CONNECTION_OK || code.starts_with("08") || code.starts_with("57P")) {
      throw UnavailableError("PostgreSQL: " + message);
    }
    if (code.starts_with("23")) throw ConstraintError(message);
    throw DbError(message);
  }

  PGconn* conn_;
  // Keyed by the untranslated SQL. Entries stay for the connection's life, so the references
  // prepare hands out remain valid.
  std::unordered_map<std::string, std::unique_ptr<PgStatement>> cache_;
  std::int64_t changes_ = 0;
};

// The first step executes with the values bound so far, and later steps move to the next row. Past
// the last row it returns false, and it keeps returning false on further calls.
bool PgStatement::step() {
  if (!result_) {
    result_ = connection_.run(name_, sql_, values_);
    row_ = 0;
  } else {
    ++row_;
  }
  return row_ < PQntuples(result_.get());
}

}  // namespace

std::unique_ptr<ConnectionBackend> open_postgresql(const std::string& conninfo) {
  return std::make_unique<PgConnection>(conninfo);
}

std::string redacted_location(std::string_view conninfo) {
  std::size_t scheme_end = conninfo.find("://");
  if (scheme_end == std::string_view::npos) return "PostgreSQL";
  std::string_view scheme = conninfo.substr(0, scheme_end);
  std::string_view rest = conninfo.substr(scheme_end + 3);
  // Credentials stand before the last "@", whatever a careless password holds ("/", "?", "@"), unless
  // that "@" follows a "?" or "#": then it may lie inside a query's password, and nothing is shown.
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    if (rest.substr(0, at).find_first_of("?#") != std::string_view::npos) return "PostgreSQL";
    rest = rest.substr(at + 1);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::size_t path = rest.find('/');
  std::string_view authority = rest.substr(0, path);
  std::string_view database = path == std::string_view::npos ? std::string_view() : rest.substr(path);
  return std::string(scheme) + "://" + std::string(authority) + std::string(database);
}

}  // namespace crmapi::store
