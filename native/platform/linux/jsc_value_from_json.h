#pragma once

#include <nlohmann/json.hpp>

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

namespace kcrm::platform {

// The page's value for a JSON answer, built in `context` straight from the tree: the same value
// JSON.parse would give for the serialised text (invalid UTF-8 replaced by U+FFFD, non-finite
// numbers as null), without the text in between, so a string of many megabytes is copied once.
// Object members keep their order. Returns a new reference, or nullptr when the value cannot be made.
JSCValue* jsc_value_from_json(JSCContext* context, const nlohmann::ordered_json& value);

}  // namespace kcrm::platform
