#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "http/message.h"

namespace crmapi::http {

// The media type for a file name, by its extension ("application/octet-stream" when unknown).
std::string media_type_for(std::string_view file_name);

enum class MissingManifest { NotFound, NoContent };

// Serves the files under `root` at the URL prefix ("/uploads/"). Refuses any path that could leave the
// folder: "..", ".", empty segments, backslashes, NUL and control bytes (also percent-encoded), and
// symbolic links that resolve outside it. With MissingManifest::NoContent a missing "latest.json"
// answers 204, which update clients read as "no update".
class StaticFolder {
 public:
  StaticFolder(std::filesystem::path root, std::string prefix, MissingManifest missing_manifest);
  Response serve(const Request& request) const;

 private:
  std::filesystem::path root_;
  std::string prefix_;
  MissingManifest missing_manifest_;
};

}  // namespace crmapi::http
