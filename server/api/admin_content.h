#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/message.h"

namespace crmapi::api {

// Rules the public site's content shares: texts are kept exactly as typed (the site draws them as
// text), links lead only to the web (http, https) or to a path of the site itself.

// Pictures of site content may be this large (the client refuses larger ones before sending).
inline constexpr std::size_t kMaxSiteImageBytes = 12 * 1024 * 1024;

// Reads the fields of one change request and keeps the first problem as its refusal.
class ContentFields {
 public:
  explicit ContentFields(const nlohmann::json& body) : body_(body) {}

  bool has(std::string_view key) const { return body_.contains(key); }

  // Text exactly as typed (valid UTF-8, at most `max_chars` characters, at least `min_chars` after
  // trimming white space). Absent: nothing, and no problem.
  std::optional<std::string> text(std::string_view key, std::size_t max_chars, std::size_t min_chars = 0);
  // Optional text: trimmed, and null (an empty optional inside) when empty, absent or null.
  std::optional<std::optional<std::string>> trimmed_or_null(std::string_view key, std::size_t max_chars);
  // A link of a page button, or null; 400 BAD_LINK for anything but http(s) or a site path.
  std::optional<std::optional<std::string>> link(std::string_view key);
  std::optional<std::int64_t> order(std::string_view key);
  std::optional<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max);
  std::optional<bool> boolean(std::string_view key);
  // An instant given as ISO 8601 text.
  std::optional<std::int64_t> instant(std::string_view key);

  // A field that must be given: refuses when it is absent.
  void require(std::string_view key);
  void fail(int status, std::string_view code, std::string_view field);

  bool ok() const { return !error_; }
  const http::Response& error() const { return *error_; }

 private:
  const nlohmann::json* find(std::string_view key);

  const nlohmann::json& body_;
  std::optional<http::Response> error_;
};

// "https://host/…", "http://host/…" or a site path "/…" (not "//host"), without blanks or control
// characters.
bool is_allowed_link(std::string_view link);

// Removes the uploaded picture a record's `imagePath` names (see remove_upload), after the change that
// deleted the record or replaced its picture is committed.
void remove_record_picture(const std::optional<std::filesystem::path>& uploads_dir, const nlohmann::json& record);

// One of the service icon keys the site draws.
bool is_service_icon(std::string_view key);

// Lower-case Latin letters and digits in words joined by single hyphens, at most 120 characters.
bool is_slug(std::string_view slug);
// A slug made from a title: Cyrillic transliterated, everything else but letters and digits a hyphen.
std::string slug_from_title(std::string_view title);

}  // namespace crmapi::api
