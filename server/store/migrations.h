#pragma once

#include <string_view>
#include <vector>

namespace crmapi::store {

class Connection;

// One numbered schema step. Steps run once each, in order, each in its own transaction; a business
// area that needs tables adds one step (a file under store/schema/) and one line in migrations.cc.
// `sql` is written in the SQLite dialect and translated for PostgreSQL. A step with triggers, which
// have no translation, brings PostgreSQL's own text for them in `postgresql`: on PostgreSQL the
// translation leaves the triggers out and that text runs after it.
struct Migration {
  int id;
  std::string_view name;
  std::string_view sql;
  std::string_view postgresql = {};
};

const std::vector<Migration>& all_migrations();

// Applies the steps not yet recorded in schema_migrations. On PostgreSQL it first (re)creates the
// crm_* SQL functions, and several processes opening one database apply each step once.
void apply_migrations(Connection& connection);

}  // namespace crmapi::store
