/*
 * Converts the page's JSON `request` argument into an ApiRequest and an ApiResponse back into
 * JSON. parse_api_request checks the top level, then reads each field through required_string or
 * optional_string, and each form entry through parse_form_field. The first failure returns at
 * once, with a message naming the field and the JSON type it found. Absent and null optional
 * fields both become empty optionals.
 */
#include "relay/api_types.h"

namespace kcrm::relay {

namespace {

using nlohmann::json;

// Gives the word used in error messages for a value's kind. All three number kinds read "number",
// and any other kind falls back to "value".
std::string type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "number";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "value";
  }
}

Result<std::string> required_string(const json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end()) return fail(std::string("missing field `") + field + "`");
  if (!it->is_string()) return fail("invalid type " + type_name(*it) + " for field `" + field + "`, expected a string");
  return it->get<std::string>();
}

// A present value that is not a string fails even though the field is optional: {"body": 5} yields
// "invalid type number for field `body`, expected a string".
Result<std::optional<std::string>> optional_string(const json& object, const char* field) {
  const auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail("invalid type " + type_name(*it) + " for field `" + field + "`, expected a string");
  return std::optional<std::string>{it->get<std::string>()};
}

Result<FormField> parse_form_field(const json& value) {
  if (!value.is_object()) return fail("invalid type " + type_name(value) + " for a form field, expected an object");
  auto name = required_string(value, "name");
  if (!name) return fail(name.error());
  FormField field;
  field.name = std::move(*name);
  // Pairs each optional key with the member it fills, so one loop reads all four with the same
  // rules.
  const std::pair<const char*, std::optional<std::string>*> optionals[] = {
      {"value", &field.value}, {"fileBase64", &field.file_base64}, {"fileName", &field.file_name}, {"mime", &field.mime}};
  for (const auto& [key, target] : optionals) {
    auto text = optional_string(value, key);
    if (!text) return fail(text.error());
    *target = std::move(*text);
  }
  return field;
}

}  // namespace

Result<ApiRequest> parse_api_request(const json& value) {
  if (!value.is_object()) return fail("invalid type " + type_name(value) + ", expected an object");
  auto path = required_string(value, "path");
  if (!path) return fail(path.error());
  auto method = required_string(value, "method");
  if (!method) return fail(method.error());
  auto body = optional_string(value, "body");
  if (!body) return fail(body.error());
  auto content_type = optional_string(value, "contentType");
  if (!content_type) return fail(content_type.error());

  ApiRequest request{.path = std::move(*path),
                     .method = std::move(*method),
                     .body = std::move(*body),
                     .content_type = std::move(*content_type),
                     .form = std::nullopt};
  // A null `form` counts as absent and leaves `form` as nullopt, while an empty array yields an
  // engaged, empty vector.
  const auto form = value.find("form");
  if (form != value.end() && !form->is_null()) {
    if (!form->is_array()) return fail("invalid type " + type_name(*form) + " for field `form`, expected an array");
    std::vector<FormField> fields;
    fields.reserve(form->size());
    for (const json& item : *form) {
      auto field = parse_form_field(item);
      // One bad entry fails the whole request, and the message does not say which entry it was.
      if (!field) return fail(field.error());
      fields.push_back(std::move(*field));
    }
    request.form = std::move(fields);
  }
  return request;
}

// Takes the response by value so its strings can be moved into the output.
nlohmann::ordered_json to_json(ApiResponse response) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = response.status;
  out["contentType"] = std::move(response.content_type);
  out["dataBase64"] = std::move(response.data_base64);
  return out;
}

}  // namespace kcrm::relay
