/*
 * Builds a JavaScriptCore value from an nlohmann ordered_json tree by recursion.
 * jsc_value_from_json switches on the node type and hands objects, arrays and strings to helpers
 * that call back into it for each child. When a node holds something the direct route cannot
 * reproduce exactly (a "__proto__" key, a key or string that is not valid UTF-8, an unknown node
 * type), that whole node is serialised instead and parsed by JSC's own JSON parser. If any child
 * fails, every enclosing container drops what it built and returns nullptr.
 */
#include "platform/linux/jsc_value_from_json.h"

#include <jsc/jsc.h>

#include <cmath>
#include <string>

namespace kcrm::platform {
namespace {

using json = nlohmann::ordered_json;

bool is_plain_utf8(const std::string& text) {
  // Also false for an embedded NUL, which a property name cannot carry.
  return g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The general path, through the JSON text.
JSCValue* through_text(JSCContext* context, const json& value) {
  // Indent -1 gives compact text, and the replace handler swaps invalid UTF-8 for U+FFFD instead
  // of throwing.
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return jsc_value_new_from_json(context, text.c_str());
}

JSCValue* from_object(JSCContext* context, const json& value) {
  // Every key is checked before anything is built, so one odd key sends the whole object through
  // the text and no half-built object is left behind.
  for (const auto& [key, member] : value.items()) {
    // Setting "__proto__" would change the prototype where JSON.parse makes an own property.
    if (key == "__proto__" || !is_plain_utf8(key)) return through_text(context, value);
  }
  JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
  for (const auto& [key, member] : value.items()) {
    JSCValue* converted = jsc_value_from_json(context, member);
    if (!converted) {
      g_object_unref(object);
      return nullptr;
    }
    // Properties are set in iteration order, which for ordered_json is insertion order.
    jsc_value_object_set_property(object, key.c_str(), converted);
    // The object holds its own reference to the property value, so ours is dropped.
    g_object_unref(converted);
  }
  return object;
}

JSCValue* from_array(JSCContext* context, const json& value) {
  JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
  guint index = 0;
  for (const json& item : value) {
    JSCValue* converted = jsc_value_from_json(context, item);
    if (!converted) {
      g_object_unref(array);
      return nullptr;
    }
    jsc_value_object_set_property_at_index(array, index++, converted);
    g_object_unref(converted);
  }
  return array;
}

JSCValue* from_string(JSCContext* context, const json& value) {
  const auto& text = value.get_ref<const std::string&>();
  if (!is_plain_utf8(text)) return through_text(context, value);
  // Wraps the string's bytes without copying; the wrapper is released right after JSC has made its
  // string, while `text` is still alive.
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* string = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return string;
}

}  // namespace

JSCValue* jsc_value_from_json(JSCContext* context, const json& value) {
  switch (value.type()) {
    case json::value_t::object: return from_object(context, value);
    case json::value_t::array: return from_array(context, value);
    case json::value_t::string: return from_string(context, value);
    case json::value_t::boolean: return jsc_value_new_boolean(context, value.get<bool>());
    // Integers beyond 2^53 round to the nearest double, as JSON.parse would round their text.
    case json::value_t::number_integer: return jsc_value_new_number(context, static_cast<double>(value.get<std::int64_t>()));
    case json::value_t::number_unsigned:
      return jsc_value_new_number(context, static_cast<double>(value.get<std::uint64_t>()));
    case json::value_t::number_float: {
      const double number = value.get<double>();
      // NaN and infinity become null, matching what the text route and JSON.parse would give.
      return std::isfinite(number) ? jsc_value_new_number(context, number) : jsc_value_new_null(context);
    }
    case json::value_t::null: return jsc_value_new_null(context);
    default: return through_text(context, value);
  }
}

}  // namespace kcrm::platform
