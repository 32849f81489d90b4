/*
 * Turns request bodies into checked values. parse_json_object checks the content type first and
 * then parses with a depth bound. FieldReader reads typed fields from a JSON object or from form
 * parts. find presents a form part as a JSON string, so each reader has one path for both sources.
 * The first failure is stored and blocks later reads, so a route reads all its fields, then checks
 * ok() once.
 */
#include "http/json_body.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/text.h"

namespace crmapi::http {

using core::trim;
using core::utf8_length;

namespace {

Response invalid_json(std::string_view message) { return error_reply(400, "INVALID_JSON", message); }

// ASCII letters only, independent of locale.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lower` must already be lowercase; only `text` is folded.
bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower_ascii(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool is_json_content_type(std::string_view content_type) {
  std::string_view media = core::trim_blanks(content_type.substr(0, content_type.find(';')));
  if (equals_lower(media, "application/json")) return true;
  std::size_t slash = media.find('/');
  // At least one character must sit between the slash and "+json": "a/x+json" passes (8 > 7),
  // while "a/+json" fails.
  return slash != std::string_view::npos && media.size() > slash + 6 &&
         equals_lower(media.substr(media.size() - 5), "+json");
}

std::optional<nlohmann::json> parse_json_bounded(std::string_view text) {
  bool too_deep = false;
  auto limit_depth = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    // `depth` is the number of enclosing containers of the one that starts here.
    bool opens = event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start;
    // With kMaxJsonDepth 32, containers at depths 0 to 31 are kept and a 33rd nested level is
    // refused.
    if (opens && depth >= kMaxJsonDepth) too_deep = true;
    // Once set, the flag makes every later value be dropped too.
    return !too_deep;
  };
  auto parsed = nlohmann::json::parse(text, limit_depth, false);
  // A false callback return only drops that value in nlohmann's parser, so the flag is what makes
  // the whole body fail.
  if (too_deep || parsed.is_discarded()) return std::nullopt;
  return parsed;
}

kcrm::Result<nlohmann::json, Response> parse_json_object(const Request& request) {
  // The content type is checked before any parsing, so a wrong type always gives 415, whatever the
  // body holds.
  if (!is_json_content_type(request.header("content-type"))) {
    return kcrm::Failure<Response>{
        error_reply(415, "UNSUPPORTED_MEDIA_TYPE", "The body must be sent as application/json")};
  }
  auto parsed = parse_json_bounded(request.body);
  if (!parsed) {
    return kcrm::Failure<Response>{invalid_json("The body is not valid JSON of at most " +
                                                std::to_string(kMaxJsonDepth) + " nested levels")};
  }
  if (!parsed->is_object()) return kcrm::Failure<Response>{invalid_json("The body must be a JSON object")};
  return std::move(*parsed);
}

const nlohmann::json* FieldReader::find(std::string_view key, Presence presence) {
  // After a failure every read finds nothing, so only the first problem reaches the reply.
  if (error_) return nullptr;
  const nlohmann::json* found = nullptr;
  if (object_ != nullptr) {
    auto it = object_->find(key);
    // A JSON null counts as absent, so a Required field set to null fails as "is required".
    if (it != object_->end() && !it->is_null()) found = &*it;
  } else if (const FormPart* part = find_part(*parts_, key)) {
    // form_value_ is overwritten by each call, so the returned pointer is valid only until the
    // next read.
    form_value_ = part->file_name ? nlohmann::json::object() : nlohmann::json(part->data);
    found = &form_value_;
  }
  if (found == nullptr && presence == Presence::Required) fail(key, "is required");
  return found;
}

void FieldReader::fail(std::string_view key, std::string_view problem) {
  if (error_) return;
  error_ = error_reply(400, "VALIDATION_ERROR", std::string(key) + " " + std::string(problem));
}

std::optional<std::string> FieldReader::text(std::string_view key, Presence presence, std::size_t max_chars,
                                             std::size_t min_chars) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    fail(key, "must be text");
    return std::nullopt;
  }
  const std::string& raw = value->get_ref<const std::string&>();
  if (!core::is_valid_utf8(raw)) {
    fail(key, "must be UTF-8 text");
    return std::nullopt;
  }
  // Validity is checked on the raw value and length on the trimmed value: "  ab " becomes "ab",
  // length 2.
  std::string trimmed = trim(raw);
  std::size_t length = utf8_length(trimmed);
  if (length > max_chars) {
    fail(key, "is longer than " + std::to_string(max_chars) + " characters");
    return std::nullopt;
  }
  if (length < min_chars) {
    // min_chars == 1 gets the plainer "must not be empty" message.
    fail(key, min_chars == 1 ? "must not be empty" : "is shorter than " + std::to_string(min_chars) + " characters");
    return std::nullopt;
  }
  return trimmed;
}

std::optional<std::int64_t> FieldReader::integer(std::string_view key, Presence presence, std::int64_t min,
                                                 std::int64_t max) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  auto out_of_range = [&] {
    fail(key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
    return std::nullopt;
  };
  std::int64_t number = 0;
  if (value->is_number_unsigned()) {
    auto unsigned_value = value->get<std::uint64_t>();
    // Unsigned JSON numbers above the int64 maximum fail as out of range instead of wrapping.
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return out_of_range();
    number = static_cast<std::int64_t>(unsigned_value);
  } else if (value->is_number_integer()) {
    number = value->get<std::int64_t>();
  } else if (value->is_number_float()) {
    double real = value->get<double>();
    // 3.0 is accepted as 3; 3.5, infinity and NaN are refused.
    if (!std::isfinite(real) || real != std::trunc(real)) {
      fail(key, "must be a whole number");
      return std::nullopt;
    }
    // Compared as doubles first: converting a value beyond the integer range is undefined.
    if (real < static_cast<double>(min) || real > static_cast<double>(max)) return out_of_range();
    number = static_cast<std::int64_t>(real);
  } else if (value->is_string() && parts_ != nullptr) {
    const std::string& text = value->get_ref<const std::string&>();
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    bool whole = !text.empty() && end == text.data() + text.size();
    // from_chars accepts no leading '+' or blanks, so "+5" fails as not whole; 20 digits that
    // overflow fail as out of range.
    if (whole && ec == std::errc::result_out_of_range) return out_of_range();
    if (!whole || ec != std::errc()) {
      fail(key, "must be a whole number");
      return std::nullopt;
    }
  } else {
    fail(key, "must be a number");
    return std::nullopt;
  }
  if (number < min || number > max) return out_of_range();
  return number;
}

std::optional<double> FieldReader::number(std::string_view key, Presence presence, double min, double max) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  double real = 0;
  if (value->is_number()) {
    real = value->get<double>();
  } else if (value->is_string() && parts_ != nullptr) {
    const std::string& text = value->get_ref<const std::string&>();
    // For form parts, text such as "inf" or "nan" may parse here but is refused by the finiteness
    // check below.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), real);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
      fail(key, "must be a number");
      return std::nullopt;
    }
  } else {
    fail(key, "must be a number");
    return std::nullopt;
  }
  if (!std::isfinite(real) || real < min || real > max) {
    fail(key, "must be a number from " + nlohmann::json(min).dump() + " to " + nlohmann::json(max).dump());
    return std::nullopt;
  }
  return real;
}

std::optional<std::vector<std::int64_t>> FieldReader::integers(std::string_view key, Presence presence,
                                                               std::int64_t min, std::int64_t max,
                                                               std::size_t max_items) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  // The count limit is checked before any item is read. A form value is text, never an array, so
  // it always fails here.
  if (!value->is_array() || value->size() > max_items) {
    fail(key, "must be a list of at most " + std::to_string(max_items) + " numbers");
    return std::nullopt;
  }
  std::vector<std::int64_t> out;
  out.reserve(value->size());
  for (const nlohmann::json& item : *value) {
    // Each item is wrapped as a one-key object and read by a nested reader, so the rules of
    // integer() apply. A null item counts as absent and, being Required, fails.
    nlohmann::json single = nlohmann::json::object();
    single["item"] = item;
    FieldReader one(single);
    auto number = one.integer("item", Presence::Required, min, max);
    if (!number) {
      // Any bad item replaces the nested reader's message with one for the whole list.
      fail(key, "must hold whole numbers between " + std::to_string(min) + " and " + std::to_string(max));
      return std::nullopt;
    }
    out.push_back(*number);
  }
  return out;
}

std::optional<bool> FieldReader::boolean(std::string_view key, Presence presence) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_string() && parts_ != nullptr) {
    const std::string& text = value->get_ref<const std::string&>();
    // Form text must be exactly "true" or "false"; other spellings fail.
    if (text == "true") return true;
    if (text == "false") return false;
  }
  fail(key, "must be true or false");
  return std::nullopt;
}

std::optional<std::string> FieldReader::code(std::string_view key, Presence presence,
                                             std::initializer_list<std::string_view> allowed) {
  const nlohmann::json* value = find(key, presence);
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    for (std::string_view candidate : allowed) {
      // Matching is exact and case-sensitive.
      if (candidate == text) return text;
    }
  }
  std::string list;
  for (std::string_view candidate : allowed) {
    if (!list.empty()) list += ", ";
    list += candidate;
  }
  // Lists the codes in the given order, e.g. {"A", "B"} gives "must be one of A, B".
  fail(key, "must be one of " + list);
  return std::nullopt;
}

}  // namespace crmapi::http
