/*
 * Writes one named JSON field from a result column. The key always comes first, then JSON null
 * when the column is SQL NULL, else the column's text or integer value.
 */
#include "api/row_writer.h"

namespace crmapi::api {

void write_text_or_null(core::JsonWriter& out, std::string_view name, const store::Statement& row, int column) {
  out.key(name);
  if (row.is_null(column)) {
    out.null();
  } else {
    out.value(row.text(column));
  }
}

void write_integer_or_null(core::JsonWriter& out, std::string_view name, const store::Statement& row, int column) {
  out.key(name);
  if (row.is_null(column)) {
    out.null();
  } else {
    out.value(row.integer(column));
  }
}

}  // namespace crmapi::api
