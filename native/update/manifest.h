#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "update/semver.h"

namespace kcrm::update {

// Where one target's installer lies and the Base64 text of its minisign signature file.
struct ReleaseEntry {
  std::string url;
  std::string signature;
};

// The update manifest published at the update endpoint.
class Manifest {
 public:
  // Reads `version` (or `name`), `notes`, `pub_date`, and either `platforms` or a top-level
  // `url` + `signature`. Any failure is the check's failure text.
  static Result<Manifest> parse(std::string_view body);

  const std::string& version_text() const { return version_text_; }
  const SemVer& version() const { return version_; }
  const std::optional<std::string>& notes() const { return notes_; }

  // The entry of the first of `target_keys` present in `platforms` (other keys are ignored), or the
  // top-level entry when the manifest has no `platforms`.
  Result<ReleaseEntry> entry_for(const std::vector<std::string>& target_keys) const;

 private:
  Manifest(std::string version_text, SemVer version) : version_text_(std::move(version_text)), version_(std::move(version)) {}

  std::string version_text_;
  SemVer version_;
  std::optional<std::string> notes_;
  nlohmann::json platforms_;  // an object, or null when the manifest has none
  std::optional<ReleaseEntry> top_level_;
};

}  // namespace kcrm::update
