/*
 * Maps a request path under a URL prefix onto a regular file inside a root folder and answers with
 * a file Response carrying a media type and caching headers. The constructor canonicalises the
 * root once. serve percent-decodes the path, rebuilds it segment by segment while rejecting unsafe
 * segments, then canonicalises the result. Because that canonical path has symbolic links
 * resolved, is_within can check it component by component against the root. media_type_for picks
 * the type from a fixed table of lowercase extensions.
 */
#include "http/static_files.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

namespace crmapi::http {

namespace {

// Keys are lowercase with their leading dot, because media_type_for lowercases the extension
// before a linear scan. The array size must equal the number of entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kMediaTypes = {{
    {".json", "application/json; charset=utf-8"},
    {".sig", "text/plain; charset=utf-8"},
    {".minisig", "text/plain; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".exe", "application/vnd.microsoft.portable-executable"},
    {".msi", "application/x-msi"},
    {".zip", "application/zip"},
    {".gz", "application/gzip"},
    {".deb", "application/vnd.debian.binary-package"},
    {".appimage", "application/octet-stream"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".gif", "image/gif"},
    {".avif", "image/avif"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".pdf", "application/pdf"},
    {".csv", "text/csv; charset=utf-8"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
}};

// Compares whole path components, not characters, so a root "/srv/up" does not contain
// "/srv/upload/x" even though the strings share a prefix. Both paths are expected to be canonical.
bool is_within(const std::filesystem::path& root, const std::filesystem::path& candidate) {
  auto root_it = root.begin();
  auto it = candidate.begin();
  for (; root_it != root.end(); ++root_it, ++it) {
    if (root_it->empty()) continue;  // trailing separator of the root
    if (it == candidate.end() || *it != *root_it) return false;
  }
  return true;
}

}  // namespace

// Only the text after the last dot counts: "a.tar.gz" gives ".gz" (application/gzip), and
// "PHOTO.JPG" gives ".jpg" (image/jpeg). A name with no dot, or an extension not in the table,
// gets application/octet-stream.
std::string media_type_for(std::string_view file_name) {
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string extension(file_name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [ext, type] : kMediaTypes) {
    if (ext == extension) return std::string(type);
  }
  return "application/octet-stream";
}

// weakly_canonical accepts a root that does not exist yet; on error the root is kept as given. The
// canonical form matters because serve compares it with fully canonical file paths.
StaticFolder::StaticFolder(std::filesystem::path root, std::string prefix, MissingManifest missing_manifest)
    : root_(std::move(root)), prefix_(std::move(prefix)), missing_manifest_(missing_manifest) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(root_, ec);
  if (!ec) root_ = canonical;
}

Response StaticFolder::serve(const Request& request) const {
  std::string_view raw = request.path;
  // Drops as many characters as the prefix has without comparing them; a path no longer than the
  // prefix ends up empty and gets 404.
  raw.remove_prefix(std::min(raw.size(), prefix_.size()));
  // Decoding happens before splitting, so "%2e%2e" and "%2F" become ".." and "/" and meet the same
  // segment checks as literal ones.
  auto decoded = percent_decode(raw, PlusIsSpace::No);
  if (!decoded || decoded->empty()) return error_reply(404, "NOT_FOUND");

  std::filesystem::path relative;
  std::string_view rest = *decoded;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    // A leading, doubled or trailing slash yields an empty segment, so "/a", "a//b" and "a/" are
    // all refused.
    if (segment.empty() || segment == "." || segment == "..") return error_reply(400, "BAD_PATH");
    for (char c : segment) {
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return error_reply(400, "BAD_PATH");
    }
    relative /= std::string(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }

  std::filesystem::path full = root_ / relative;
  std::error_code ec;
  // canonical resolves symbolic links and fails for a missing file, which lands in the not-found
  // branch below.
  auto resolved = std::filesystem::canonical(full, ec);
  if (ec || !std::filesystem::is_regular_file(resolved, ec)) {
    // Only the final file name is checked, so any "…/latest.json" that is missing answers 204 in
    // this mode.
    if (missing_manifest_ == MissingManifest::NoContent && relative.filename() == "latest.json") {
      Response none;
      none.status = 204;
      none.content_type = "application/json; charset=utf-8";
      none.headers.emplace_back("Cache-Control", "no-cache");
      return none;
    }
    return error_reply(404, "NOT_FOUND");
  }
  // A file that resolves outside the root, through a symbolic link, gets the same 404 as a missing
  // one.
  if (!is_within(root_, resolved)) return error_reply(404, "NOT_FOUND");

  Response response;
  response.content_type = media_type_for(relative.filename().string());
  response.file = resolved;
  // The manifest is never cached so clients see a new release at once; other files may be cached
  // for five minutes.
  if (relative.filename() == "latest.json") {
    response.headers.emplace_back("Cache-Control", "no-cache");
  } else {
    response.headers.emplace_back("Cache-Control", "public, max-age=300");
  }
  // Uploaded pictures must never run as a page of the API origin.
  response.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  return response;
}

}  // namespace crmapi::http
