/*
 * Parses the JSON update manifest into a version, optional notes and release entries, failing with
 * the single check-failure text for any malformed part. A `platforms` object is kept as raw JSON;
 * its entries are checked only when entry_for() looks up this build's keys.
 */
#include "update/manifest.h"

#include "update/messages.h"

namespace kcrm::update {
namespace {

using nlohmann::json;

// A field that must be text when present; nullopt when absent or null, failure when mistyped.
Result<std::optional<std::string>> optional_text(const json& object, const char* name) {
  auto it = object.find(name);
  // Absent and null count alike, so a null field falls back just as a missing one does.
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(text::kCannotCheck);
  return std::optional<std::string>{it->get<std::string>()};
}

Result<std::optional<ReleaseEntry>> entry_of(const json& object) {
  auto url = optional_text(object, "url");
  auto signature = optional_text(object, "signature");
  if (!url || !signature) return fail(text::kCannotCheck);
  // An entry missing either field is no entry rather than a failure; only a mistyped field fails.
  if (!url->has_value() || !signature->has_value()) return std::optional<ReleaseEntry>{};
  return std::optional<ReleaseEntry>{ReleaseEntry{std::move(**url), std::move(**signature)}};
}

}  // namespace

Result<Manifest> Manifest::parse(std::string_view body) {
  json doc = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return fail(text::kCannotCheck);

  auto version_text = optional_text(doc, "version");
  // Falls back to `name` only when `version` is absent or null; a non-text `version` stays a
  // failure.
  if (version_text && !version_text->has_value()) version_text = optional_text(doc, "name");
  if (!version_text || !version_text->has_value()) return fail(text::kCannotCheck);
  auto version = SemVer::parse(**version_text);
  if (!version) return fail(text::kCannotCheck);

  auto notes = optional_text(doc, "notes");
  // pub_date is read only to reject a non-text value; it is not stored.
  auto pub_date = optional_text(doc, "pub_date");
  auto top_level = entry_of(doc);
  if (!notes || !pub_date || !top_level) return fail(text::kCannotCheck);

  Manifest manifest(std::move(**version_text), std::move(*version));
  manifest.notes_ = std::move(*notes);
  manifest.top_level_ = std::move(*top_level);
  if (auto it = doc.find("platforms"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) return fail(text::kCannotCheck);
    manifest.platforms_ = std::move(*it);
  } else if (!manifest.top_level_) {
    return fail(text::kCannotCheck);
  }
  return manifest;
}

Result<ReleaseEntry> Manifest::entry_for(const std::vector<std::string>& target_keys) const {
  if (platforms_.is_null()) return *top_level_;
  for (const auto& key : target_keys) {
    auto it = platforms_.find(key);
    if (it == platforms_.end()) continue;
    if (!it->is_object()) return fail(text::kCannotCheck);
    auto entry = entry_of(*it);
    // Inside platforms a partial entry fails, unlike at the top level, and the first key found
    // decides without later keys being tried.
    if (!entry || !entry->has_value()) return fail(text::kCannotCheck);
    return std::move(**entry);
  }
  return fail(text::kCannotCheck);
}

}  // namespace kcrm::update
