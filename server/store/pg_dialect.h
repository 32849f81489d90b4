#pragma once

#include <string>
#include <string_view>

namespace crmapi::store::pg {

// Business code writes SQL once, in the SQLite dialect with "?N" parameters. These turn it into the
// PostgreSQL text that means the same: "$N" parameters, ON CONFLICT for INSERT OR IGNORE, ILIKE for
// SQLite's ASCII-case-blind LIKE, GREATEST/LEAST for many-argument MAX/MIN, 64-bit INTEGER and
// double-precision REAL, and the crm_* SQL functions (created by the PostgreSQL prelude) for date(),
// strftime(), ROUND() half away from zero, the json_* functions and group_concat(). Throws DbError on
// SQL that has no translation.
std::string translate_statement(std::string_view sql);

// What translate_schema does with a CREATE TRIGGER, which has no translation.
enum class Triggers { Refuse, LeaveOut };

// A schema script of one or more statements: as translate_statement, and INTEGER PRIMARY KEY becomes
// an identity column, every table gets the hidden-in-SQLite "rowid" as a real identity column, index
// columns sort NULL as SQLite does, WITHOUT ROWID and PRAGMA statements go. Triggers are refused
// (DbError) or left out for the caller to replace.
std::string translate_schema(std::string_view sql, Triggers triggers = Triggers::Refuse);

}  // namespace crmapi::store::pg
