#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace crmapi::core {

// The value as compact JSON text with object keys sorted, built with an explicit stack instead of
// recursion, so any depth is safe; the same text as `value.dump()` (invalid UTF-8 is replaced).
std::string canonical_text(const nlohmann::json& value);

}  // namespace crmapi::core
