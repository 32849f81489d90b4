/*
 * Turns a multipart/form-data request body into a list of FormPart values, and recognises JPEG,
 * PNG and WebP pictures by their leading bytes. parse_multipart checks the content type, takes the
 * boundary through header_param, then walks the body from delimiter to delimiter, reading each
 * part's header lines and copying its data out. Any framing problem ends the parse with a 400
 * INVALID_MULTIPART reply from invalid, and no partial list is returned.
 */
#include "http/multipart.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace crmapi::http {

namespace {

// ASCII lower-casing through unsigned char, so that bytes above 127 never reach tolower as
// negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A parameter of a header value ("boundary", "name", "filename"), quoted or not.
std::optional<std::string> header_param(std::string_view value, std::string_view key) {
  // Parameters are read only after a ';', so the leading media type or disposition word is never
  // taken as a parameter. Names are compared whole after trimming, so the key "name" does not
  // match "filename".
  std::size_t pos = 0;
  while (pos < value.size()) {
    std::size_t semi = value.find(';', pos);
    if (semi == std::string_view::npos) return std::nullopt;
    std::size_t start = semi + 1;
    std::size_t eq = value.find('=', start);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = core::trim_blanks(value.substr(start, eq - start));
    std::size_t vstart = eq + 1;
    while (vstart < value.size() && value[vstart] == ' ') ++vstart;
    std::string param;
    std::size_t next = vstart;
    if (vstart < value.size() && value[vstart] == '"') {
      next = vstart + 1;
      while (next < value.size() && value[next] != '"') {
        // Inside quotes a backslash keeps the next character literally, so `"a\"b"` yields a"b.
        if (value[next] == '\\' && next + 1 < value.size()) ++next;
        param += value[next++];
      }
      // Steps over the closing quote; the next pass then searches for the following ';' from
      // there.
      ++next;
    } else {
      while (next < value.size() && value[next] != ';') param += value[next++];
      // Unquoted values run up to the next ';' and lose surrounding blanks; quoted values keep
      // theirs.
      param = std::string(core::trim_blanks(param));
    }
    // The first parameter of that name wins; callers pass the key in lower case.
    if (lower(name) == key) return param;
    pos = next;
  }
  return std::nullopt;
}

Response invalid(std::string_view why) { return error_reply(400, "INVALID_MULTIPART", why); }

}  // namespace

kcrm::Result<std::vector<FormPart>, Response> parse_multipart(const Request& request) {
  std::string_view type = request.header("content-type");
  // Compares only the first 19 characters, the length of "multipart/form-data",
  // case-insensitively, so parameters such as the boundary may follow.
  if (lower(type.substr(0, std::min<std::size_t>(type.size(), 19))) != "multipart/form-data") {
    return kcrm::Failure<Response>{invalid("expected multipart/form-data")};
  }
  auto boundary = header_param(type, "boundary");
  // An empty boundary would match everywhere; more than 200 characters is refused as well.
  if (!boundary || boundary->empty() || boundary->size() > 200) {
    return kcrm::Failure<Response>{invalid("missing boundary")};
  }
  const std::string delimiter = "--" + *boundary;
  std::string_view body = request.body;
  // Anything before the first delimiter is skipped.
  std::size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) return kcrm::Failure<Response>{invalid("no parts")};
  std::vector<FormPart> parts;
  while (true) {
    pos += delimiter.size();
    // "--" right after a delimiter closes the body; anything after it is ignored. Trace for
    // `--XYZ\r\nContent-Disposition: form-data; name="a"\r\n\r\nhi\r\n--XYZ--`: one part "a" with
    // data "hi", then this check stops the loop.
    if (body.substr(pos, 2) == "--") break;  // the closing delimiter
    if (body.substr(pos, 2) != "\r\n") return kcrm::Failure<Response>{invalid("bad delimiter line")};
    pos += 2;
    std::size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return kcrm::Failure<Response>{invalid("part without headers end")};
    std::string_view head = body.substr(pos, head_end - pos);
    std::size_t data_start = head_end + 4;
    // The CRLF in front of the next delimiter belongs to the delimiter, so a part's data never
    // ends with it.
    std::size_t next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos) return kcrm::Failure<Response>{invalid("unterminated part")};

    FormPart part;
    bool disposition = false;
    std::size_t line_start = 0;
    // Uses `<=` so that an empty header block is still read once; line_start then jumps past the
    // end and the loop stops. Lines without a colon are ignored.
    while (line_start <= head.size()) {
      std::size_t line_end = head.find("\r\n", line_start);
      if (line_end == std::string_view::npos) line_end = head.size();
      std::string_view line = head.substr(line_start, line_end - line_start);
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string name = lower(core::trim_blanks(line.substr(0, colon)));
        std::string_view value = core::trim_blanks(line.substr(colon + 1));
        if (name == "content-disposition") {
          if (lower(value.substr(0, std::min<std::size_t>(value.size(), 9))) != "form-data") {
            return kcrm::Failure<Response>{invalid("part is not form-data")};
          }
          auto field = header_param(value, "name");
          if (!field) return kcrm::Failure<Response>{invalid("part without a name")};
          part.name = *field;
          // A filename parameter is what marks a file part; a repeated Content-Disposition line
          // replaces the earlier values.
          part.file_name = header_param(value, "filename");
          disposition = true;
        } else if (name == "content-type") {
          part.content_type = std::string(value);
        }
      }
      line_start = line_end + 2;
    }
    if (!disposition) return kcrm::Failure<Response>{invalid("part without Content-Disposition")};
    part.data = std::string(body.substr(data_start, next - data_start));
    parts.push_back(std::move(part));
    // Puts pos back on the delimiter itself, which the next pass steps over.
    pos = next + 2;
  }
  return parts;
}

// Linear search; a later part with the same name is never returned.
const FormPart* find_part(const std::vector<FormPart>& parts, std::string_view name) {
  for (const FormPart& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Each length check comes first, so shorter input simply gives nothing. For WebP, bytes 4 to 7 are
// not compared.
std::optional<std::string> sniff_image_type(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return "image/jpeg";
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "image/png";
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::optional<std::string> image_kind(std::string_view bytes) {
  auto media_type = sniff_image_type(bytes);
  if (!media_type) return std::nullopt;
  if (*media_type == "image/jpeg") return "jpg";
  // The subtype after '/' becomes the extension: "image/png" gives "png".
  return media_type->substr(media_type->find('/') + 1);
}

}  // namespace crmapi::http
