#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/db.h"

namespace crmapi::store {

// What one storage engine implements behind Statement. Columns are numbered from 0, parameters from 1.
class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual void bind_text(int index, std::string_view value) = 0;
  virtual void bind_integer(int index, std::int64_t value) = 0;
  virtual void bind_real(int index, double value) = 0;
  virtual void bind_null(int index) = 0;
  // Runs the statement on the first call, then advances; false when no row is left.
  virtual bool step() = 0;
  // Back to before the first step with every parameter cleared. Never throws.
  virtual void reset() noexcept = 0;
  virtual bool is_null(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual std::int64_t integer(int column) const = 0;
  virtual double real(int column) const = 0;
};

// What one storage engine implements behind Connection.
class ConnectionBackend {
 public:
  virtual ~ConnectionBackend() = default;
  virtual Engine engine() const = 0;
  // A statement from the connection's cache, keyed by the SQL text; it lives as long as the connection.
  virtual StatementBackend& prepare(std::string_view sql) = 0;
  // Runs one or more statements without parameters written in the SQLite dialect.
  virtual void exec(std::string_view sql) = 0;
  // Runs SQL written in this engine's own dialect, untranslated.
  virtual void exec_native(std::string_view sql) = 0;
  virtual std::int64_t changes() const = 0;
  virtual void begin(TxMode mode) = 0;
  virtual void commit() = 0;
  // Ends an open transaction without its changes. Never throws.
  virtual void rollback() noexcept = 0;
  virtual bool in_transaction() const = 0;
};

// The engine a location names: "postgresql://" and "postgres://" connection strings, else a SQLite path.
Engine engine_of(std::string_view location);

// One new connection to the database at `location`.
std::unique_ptr<ConnectionBackend> open_backend(const std::string& location);

}  // namespace crmapi::store
