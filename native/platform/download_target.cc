/*
 * Turns a file name suggested by a page into one that is safe to save under, builds the download
 * folder for automated runs from a home path, and finds an unused path inside a folder.
 * safe_download_name removes the path, control bytes and dots and spaces at either end, and limits
 * the length. free_download_path builds on safe_download_name, split_extension and utf8_prefix: it
 * tests the plain name with the caller's `taken` check, then tries numbered copies, shortening
 * each one so it stays within kMaxDownloadNameBytes.
 */
#include "platform/download_target.h"

#include <algorithm>

namespace kcrm::platform {
namespace {

constexpr std::string_view kFallbackName = "download";
// An extension counts only when the dot and what follows it take at most this many bytes. Adding
// the longest numbered suffix therefore never drives the stem length below zero: 200 - 16 - 6
// still leaves room.
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr int kMaxNumberedCopies = 999;

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The longest prefix of `text` of at most `bytes` bytes that does not split a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // Steps back from the cut point while the byte there continues a sequence. For example, with
  // bytes=200 and a two-byte character at indices 199-200, text[200] is a continuation byte, so
  // end becomes 199 and the whole character is dropped.
  std::size_t end = bytes;
  while (end > 0 && is_utf8_continuation(text[end])) --end;
  return text.substr(0, end);
}

// Splits "name.ext" into "name" and ".ext"; a name without a short extension has none.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name whose only dot comes first, or whose tail after the last dot is too long, has no
  // extension. "report.tar.gz" splits into "report.tar" and ".gz".
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const auto separator = suggested.find_last_of("/\\");
  // Both slash kinds count as separators, so "a\b/c.pdf" keeps only "c.pdf".
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);

  std::string name;
  name.reserve(suggested.size());
  std::copy_if(suggested.begin(), suggested.end(), std::back_inserter(name), [](char c) { return !is_control(c); });

  // No hidden files, no "." or "..", no names that end in a dot or a space.
  const auto first = name.find_first_not_of(". ");
  // A name made only of dots and spaces, or one left empty once control bytes are removed, becomes
  // "download".
  if (first == std::string::npos) return std::string(kFallbackName);
  const auto last = name.find_last_not_of(". ");
  name = name.substr(first, last - first + 1);

  // Example: a 250-byte name ending in ".pdf" keeps a stem of at most 196 bytes, cut back further
  // to a UTF-8 boundary, followed by the extension.
  if (name.size() > kMaxDownloadNameBytes) {
    auto [stem, extension] = split_extension(name);
    name = std::string(utf8_prefix(stem, kMaxDownloadNameBytes - extension.size())) + std::string(extension);
  }
  return name;
}

Result<std::string> automation_download_folder(std::string_view home) {
  if (home.empty() || home.front() != '/') return fail("the home folder is not an absolute path");
  std::string folder(home);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? std::string("/Downloads") : folder + "/Downloads";
}

Result<std::string> free_download_path(std::string_view folder, std::string_view name,
                                       const std::function<bool(const std::string& path)>& taken) {
  if (folder.empty() || folder.front() != '/') return fail("the download folder is not an absolute path");
  std::string prefix(folder);
  if (prefix.back() != '/') prefix += '/';
  const std::string safe = safe_download_name(name);
  std::string path = prefix + safe;
  // The plain name is tried first; numbering starts only when it is taken.
  if (!taken(path)) return path;
  const auto [stem, extension] = split_extension(safe);
  for (int copy = 1; copy <= kMaxNumberedCopies; ++copy) {
    const std::string suffix = " (" + std::to_string(copy) + ")";
    // The stem is shortened for each candidate so that stem, suffix and extension together stay
    // within kMaxDownloadNameBytes. Copy 12 of "a.txt" is "a (12).txt".
    path = prefix + std::string(utf8_prefix(stem, kMaxDownloadNameBytes - extension.size() - suffix.size())) + suffix +
           std::string(extension);
    if (!taken(path)) return path;
  }
  // When all 999 numbered candidates are taken, the caller gets an error rather than a path.
  return fail("no free file name in the download folder");
}

}  // namespace kcrm::platform
