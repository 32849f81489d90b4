/*
 * Wraps an engine backend in the Statement, Connection, Transaction and Lease handles that
 * business code uses, and keeps a small pool of idle connections. A Database opens one connection
 * when it is built, applies the migrations on it and then pools it. lease takes an idle connection
 * or opens a new one, and the Lease hands it back when it is destroyed. Statements are borrowed
 * from the connection's cache, so each handle resets its statement when it goes away, which leaves
 * that statement ready for the next prepare of the same SQL.
 */
#include "store/db.h"

#include "store/backend.h"
#include "store/migrations.h"

namespace crmapi::store {

namespace {

// When this many connections already wait idle, a returned connection is closed instead of kept.
constexpr std::size_t kIdleConnectionsKept = 16;

}  // namespace

// The moved-from handle is emptied, so only one of the two resets the shared cached statement.
Statement::Statement(Statement&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }

Statement::~Statement() {
  if (impl_ != nullptr) impl_->reset();
}

Statement& Statement::bind(int index, std::string_view value) {
  impl_->bind_text(index, value);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  impl_->bind_integer(index, value);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  impl_->bind_real(index, value);
  return *this;
}

Statement& Statement::bind_null(int index) {
  impl_->bind_null(index);
  return *this;
}

bool Statement::step() { return impl_->step(); }

void Statement::run() {
  while (step()) {
  }
}

// The first step answers the question; run then drains any remaining rows, so the query is
// finished before the handle is reused.
bool Statement::has_row() {
  bool found = step();
  run();
  return found;
}

bool Statement::is_null(int column) const { return impl_->is_null(column); }

std::string Statement::text(int column) const { return impl_->text(column); }

std::optional<std::string> Statement::opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const { return impl_->integer(column); }

std::optional<std::int64_t> Statement::opt_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

double Statement::real(int column) const { return impl_->real(column); }

Connection::Connection(std::unique_ptr<ConnectionBackend> backend) : backend_(std::move(backend)) {}

Connection::~Connection() = default;

Statement Connection::prepare(std::string_view sql) { return Statement(backend_->prepare(sql)); }

void Connection::exec(std::string_view sql) { backend_->exec(sql); }

std::int64_t Connection::changes() const { return backend_->changes(); }

Engine Connection::engine() const { return backend_->engine(); }

bool Connection::in_transaction() const { return backend_->in_transaction(); }

Transaction::Transaction(Connection& connection, TxMode mode) : connection_(connection) {
  connection_.backend().begin(mode);
}

Transaction::~Transaction() {
  if (open_) connection_.backend().rollback();
}

// open_ is cleared only after the backend commit returns, so a commit that throws still leaves the
// destructor to roll back.
void Transaction::commit() {
  connection_.backend().commit();
  open_ = false;
}

Lease::Lease(Database& db, std::unique_ptr<Connection> connection) : db_(&db), connection_(std::move(connection)) {}

Lease::~Lease() {
  // A moved-from lease holds no connection and returns nothing.
  if (connection_) db_->give_back(std::move(connection_));
}

// engine_ is computed from location_ rather than from the parameter, which has already been moved
// from.
Database::Database(std::string location) : location_(std::move(location)), engine_(engine_of(location_)) {
  auto first = connect();
  apply_migrations(*first);
  idle_.push_back(std::move(first));
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::connect() const {
  return std::make_unique<Connection>(open_backend(location_));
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
  // The lock covers only the pop from idle_; a new connection is opened outside it, so a slow
  // connect holds up no other lease.
  return Lease(*this, connect());
}

void Database::give_back(std::unique_ptr<Connection> connection) {
  // A connection refused here, or turned away by the cap below, is destroyed with its unique_ptr,
  // which closes it.
  if (connection->in_transaction()) return;  // never pool a connection mid-transaction
  std::lock_guard lock(mutex_);
  if (idle_.size() < kIdleConnectionsKept) idle_.push_back(std::move(connection));
}

}  // namespace crmapi::store
