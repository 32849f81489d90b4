#pragma once

#include <string_view>

#include "core/json_writer.h"
#include "store/db.h"

namespace crmapi::api {

// Nullable columns written straight into a streamed answer.
void write_text_or_null(core::JsonWriter& out, std::string_view name, const store::Statement& row, int column);
void write_integer_or_null(core::JsonWriter& out, std::string_view name, const store::Statement& row, int column);

}  // namespace crmapi::api
