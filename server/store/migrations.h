#pragma once

#include <string_view>
#include <vector>

namespace crmapi::store {

class Connection;

// One numbered schema step. Steps run once each, in order, each in its own transaction; a business
// area that needs tables adds one step (a file under store/schema/) and one line in migrations.cc.
struct Migration {
  int id;
  std::string_view name;
  std::string_view sql;
};

const std::vector<Migration>& all_migrations();

// Applies the steps not yet recorded in schema_migrations.
void apply_migrations(Connection& connection);

}  // namespace crmapi::store
