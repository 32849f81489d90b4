/*
 * Syntax checks on what the page sends before the relay builds a request: the method, the path
 * appended to the API origin, header values and media types. All are pure functions over
 * string_view. The token helpers in the anonymous namespace follow the HTTP token character set
 * and are shared by the method and media type checks.
 */
#include "relay/request_rules.h"

#include <algorithm>
#include <array>

#include "relay/messages.h"

namespace kcrm::relay {

namespace {

constexpr std::array<std::string_view, 6> kAllowedMethods{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// C0 controls, DEL, and the C1 controls U+0080..U+009F (UTF-8: C2 80 .. C2 9F).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x1F || byte == 0x7F) return true;
    // Only a 0xC2 lead byte followed by 0x80..0x9F counts as a C1 control; a lone byte in that
    // range is not flagged here.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

void skip_ows(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

std::size_t token_end(std::string_view text, std::size_t i) {
  while (i < text.size() && is_token_char(text[i])) ++i;
  return i;
}

}  // namespace

Result<void> check_method(std::string_view method) {
  // The token check comes first, so "" or "GE T" fails with kInvalidMethod. "get" is a token but
  // is not in the exact-case list, so it fails with kMethodNotAllowed.
  if (!is_token(method)) return fail(std::string(message::kInvalidMethod));
  if (std::find(kAllowedMethods.begin(), kAllowedMethods.end(), method) == kAllowedMethods.end()) {
    return fail(std::string(message::kMethodNotAllowed));
  }
  return {};
}

bool is_valid_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.starts_with("//")) return false;
  if (path.size() > kMaxPathLength) return false;
  for (const std::string_view banned : {"\\", "://", "#", ".."}) {
    if (path.find(banned) != std::string_view::npos) return false;
  }
  return !has_control_character(path);
}

bool is_visible_ascii(std::string_view text) {
  // Works whether char is signed or not: bytes 0x80 and above are either negative or above 0x7E,
  // so any non-ASCII byte fails.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Unlike is_visible_ascii, bytes 0x80 and above pass, so UTF-8 text is allowed.
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

bool is_valid_media_type(std::string_view text) {
  // Trace for "text/plain; charset=utf-8": the type ends at the slash (i = 4) and the subtype runs
  // to 10. The loop skips the space after ';', reads charset up to '=', then the token utf-8,
  // reaches the end and returns true. "text/" fails on the empty subtype.
  std::size_t i = token_end(text, 0);
  if (i == 0 || i >= text.size() || text[i] != '/') return false;
  const std::size_t subtype_start = ++i;
  i = token_end(text, i);
  if (i == subtype_start) return false;
  while (true) {
    skip_ows(text, i);
    if (i == text.size()) return true;
    if (text[i] != ';') return false;
    ++i;
    skip_ows(text, i);
    if (i == text.size()) return true;  // a trailing ";" is tolerated
    const std::size_t name_start = i;
    i = token_end(text, i);
    if (i == name_start || i == text.size() || text[i] != '=') return false;
    ++i;
    if (i < text.size() && text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return false;
        if (text[i] == '"') break;
        // A quoted pair escapes a visible character, a space or a tab; never a control byte.
        if (text[i] == '\\' && ++i >= text.size()) return false;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t') return false;
        if (byte == 0x7F) return false;
      }
      ++i;
    } else {
      const std::size_t value_start = i;
      i = token_end(text, i);
      if (i == value_start) return false;
    }
  }
}

}  // namespace kcrm::relay
