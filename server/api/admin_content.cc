/*
 * Validates admin content bodies field by field, and supplies the shared checks for links, slugs
 * and service icons, slug transliteration from titles, and removal of a record's uploaded picture.
 * A ContentFields reader wraps one JSON body, and each typed getter returns nothing for an absent
 * field. A getter that fails records the failure as an HTTP error reply, and only the first
 * failure is kept. After that, every lookup through find returns nothing, so a caller reads all
 * fields and then checks ok() once.
 */
#include "api/admin_content.h"

#include <array>
#include <cmath>

#include "api/uploads.h"
#include "core/text.h"
#include "core/time.h"

namespace crmapi::api {

using nlohmann::json;

namespace {

constexpr std::int64_t kMaxOrder = 1'000'000;

constexpr std::array<std::string_view, 30> kServiceIcons = {
    "wrench",  "gauge",   "oil",        "disc",      "tires",    "diagnostics", "engine",  "battery",
    "electric", "snowflake", "fan",     "suspension", "alignment", "fuel",      "exhaust", "paint",
    "body",    "wash",    "lights",     "cooling",   "safety",   "car",         "settings", "glass",
    "transmission", "steering", "gas",  "tuning",    "locksmith", "search"};

}  // namespace

const json* ContentFields::find(std::string_view key) {
  if (error_) return nullptr;
  auto it = body_.find(key);
  if (it == body_.end()) return nullptr;
  return &*it;
}

void ContentFields::fail(int status, std::string_view code, std::string_view field) {
  if (!error_) error_ = http::error_reply(status, code, field);
}

// Unlike the getters, require looks the key up even after an earlier failure, and it treats an
// explicit null as missing.
void ContentFields::require(std::string_view key) {
  auto it = body_.find(key);
  if (it == body_.end() || it->is_null()) fail(400, "VALIDATION_ERROR", std::string(key) + " is required");
}

std::optional<std::string> ContentFields::text(std::string_view key, std::size_t max_chars, std::size_t min_chars) {
  const json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    fail(400, "VALIDATION_ERROR", std::string(key) + " must be text");
    return std::nullopt;
  }
  const std::string& text = value->get_ref<const std::string&>();
  // Lengths are counted in UTF-8 code points. The maximum applies to the raw text and the minimum
  // to the trimmed text, so with a minimum of 1, "  a " passes and "   " fails.
  if (!core::is_valid_utf8(text) || core::utf8_length(text) > max_chars ||
      core::utf8_length(core::trim(text)) < min_chars) {
    fail(400, "VALIDATION_ERROR", std::string(key) + " must have " + std::to_string(min_chars) + " to " +
                                      std::to_string(max_chars) + " characters");
    return std::nullopt;
  }
  return text;
}

// There are three outcomes: an outer nothing means invalid; an inner nothing means absent, null or
// blank; otherwise the result is the trimmed text.
std::optional<std::optional<std::string>> ContentFields::trimmed_or_null(std::string_view key, std::size_t max_chars) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  auto given = text(key, max_chars);
  if (!given) return std::nullopt;
  std::string trimmed = core::trim(*given);
  if (trimmed.empty()) return std::optional<std::string>();
  return std::optional<std::string>(trimmed);
}

std::optional<std::optional<std::string>> ContentFields::link(std::string_view key) {
  auto given = trimmed_or_null(key, 2000);
  if (!given) return std::nullopt;
  if (*given && !is_allowed_link(**given)) {
    fail(400, "BAD_LINK", key);
    return std::nullopt;
  }
  return given;
}

std::optional<std::int64_t> ContentFields::integer(std::string_view key, std::int64_t min, std::int64_t max) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // Values pass through double, so a JSON 3.0 counts as the whole number 3. A value of 3.5, a
  // string or a boolean becomes a failure.
  double number = value->is_number() ? value->get<double>() : NAN;
  if (!std::isfinite(number) || number != std::trunc(number) || number < static_cast<double>(min) ||
      number > static_cast<double>(max)) {
    fail(400, "VALIDATION_ERROR", std::string(key) + " must be a whole number from " + std::to_string(min) + " to " +
                                      std::to_string(max));
    return std::nullopt;
  }
  return static_cast<std::int64_t>(number);
}

std::optional<std::int64_t> ContentFields::order(std::string_view key) { return integer(key, -kMaxOrder, kMaxOrder); }

std::optional<bool> ContentFields::boolean(std::string_view key) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) {
    fail(400, "VALIDATION_ERROR", std::string(key) + " must be true or false");
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<std::int64_t> ContentFields::instant(std::string_view key) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // A value that is not a string, or one that parse_iso8601 refuses, records a failure and yields
  // nothing.
  auto parsed = value->is_string() ? core::parse_iso8601(value->get<std::string>()) : std::nullopt;
  if (!parsed) fail(400, "VALIDATION_ERROR", std::string(key) + " must be an ISO 8601 time");
  return parsed;
}

bool is_allowed_link(std::string_view link) {
  for (char c : link) {
    auto byte = static_cast<unsigned char>(c);
    // Any control character, space, DEL or backslash anywhere in the link rejects it.
    if (byte <= 0x20 || byte == 0x7F || c == '\\') return false;
  }
  // Site-relative paths are accepted, except those starting with //, which would name another
  // host.
  if (link.starts_with("/")) return !link.starts_with("//");
  for (std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
    if (link.size() > scheme.size() && link.substr(0, scheme.size()) == scheme) {
      char host_start = link[scheme.size()];
      return host_start != '/' && host_start != '?' && host_start != '#' && host_start != '@';
    }
  }
  return false;
}

bool is_service_icon(std::string_view key) {
  for (std::string_view icon : kServiceIcons) {
    if (icon == key) return true;
  }
  return false;
}

bool is_slug(std::string_view slug) {
  // Only lower-case ASCII letters, digits and single inner hyphens are allowed, up to 120 bytes:
  // a-b passes, while a--b, -a and A do not.
  if (slug.empty() || slug.size() > 120 || slug.front() == '-' || slug.back() == '-') return false;
  char previous = 0;
  for (char c : slug) {
    bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!word && (c != '-' || previous == '-')) return false;
    previous = c;
  }
  return true;
}

std::string slug_from_title(std::string_view title) {
  // Lower-case Russian letters from "а" (U+0430) to "я" (U+044F).
  static constexpr std::array<std::string_view, 32> kLatin = {
      "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
      "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"};
  std::string out;
  // This collapses runs of separators into one hyphen and never starts the slug with one.
  auto hyphen = [&] {
    if (!out.empty() && out.back() != '-') out += '-';
  };
  std::size_t i = 0;
  while (i < title.size()) {
    auto byte = static_cast<unsigned char>(title[i]);
    if (byte < 0x80) {
      char c = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        out += c;
      } else {
        hyphen();
      }
      ++i;
      continue;
    }
    // The length comes from the lead byte, and only two-byte sequences are decoded. Three- and
    // four-byte characters keep code 0 and so become a separator.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char32_t code = 0;
    if (length == 2 && i + 1 < title.size()) {
      code = ((byte & 0x1F) << 6) | (static_cast<unsigned char>(title[i + 1]) & 0x3F);
    }
    if (code >= 0x0410 && code <= 0x042F) code += 0x20;  // upper case to lower
    if (code == 0x0451 || code == 0x0401) {
      out += "e";  // "ё"
    } else if (code >= 0x0430 && code <= 0x044F) {
      // Lower-case Cyrillic letters index the table by their offset from U+0430; an empty entry
      // adds nothing.
      std::string_view latin = kLatin[code - 0x0430];
      out += latin;
    } else {
      hyphen();
    }
    i += length;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  // The slug is capped at 100 bytes, then trailing hyphens are dropped again. For example, Oil &
  // Filter! becomes oil-filter.
  if (out.size() > 100) {
    out.resize(100);
    while (!out.empty() && out.back() == '-') out.pop_back();
  }
  return out;
}

// Only a string imagePath names a file; a missing or null one leaves the uploads untouched.
void remove_record_picture(const std::optional<std::filesystem::path>& uploads_dir, const json& record) {
  auto image = record.find("imagePath");
  if (image != record.end() && image->is_string()) remove_upload(uploads_dir, image->get_ref<const std::string&>());
}

}  // namespace crmapi::api
