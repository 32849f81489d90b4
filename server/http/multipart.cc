#include "http/multipart.h"

namespace crmapi::http {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The value of `key=` in a header's parameters ("; name=\"photo\""), quotes removed.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
  std::string low = lower(header);
  std::string needle = std::string(key) + "=";
  std::size_t at = 0;
  while ((at = low.find(needle, at)) != std::string::npos) {
    bool starts = at == 0 || low[at - 1] == ';' || low[at - 1] == ' ';
    at += needle.size();
    if (!starts) continue;
    if (at < header.size() && header[at] == '"') {
      std::size_t end = header.find('"', at + 1);
      if (end == std::string::npos) return std::nullopt;
      return std::string(header.substr(at + 1, end - at - 1));
    }
    std::size_t end = header.find(';', at);
    return std::string(header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  }
  return std::nullopt;
}

Response invalid() { return error_reply(400, "INVALID_MULTIPART"); }

}  // namespace

kcrm::Result<std::vector<FormPart>, Response> parse_multipart(const Request& request) {
  std::string_view type = request.header("content-type");
  if (lower(type).rfind("multipart/form-data", 0) != 0) return kcrm::fail(invalid());
  auto boundary = parameter(type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return kcrm::fail(invalid());
  const std::string delimiter = "--" + *boundary;
  std::string_view body = request.body;
  std::size_t at = body.find(delimiter);
  if (at == std::string_view::npos) return kcrm::fail(invalid());
  std::vector<FormPart> parts;
  while (true) {
    at += delimiter.size();
    if (body.substr(at, 2) == "--") return parts;
    if (body.substr(at, 2) != "\r\n") return kcrm::fail(invalid());
    at += 2;
    std::size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string_view::npos) return kcrm::fail(invalid());
    FormPart part;
    std::string_view head = body.substr(at, head_end - at);
    bool named = false;
    while (!head.empty()) {
      std::size_t line_end = head.find("\r\n");
      std::string_view line = head.substr(0, line_end);
      head = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) return kcrm::fail(invalid());
      std::string key = lower(line.substr(0, colon));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (key == "content-disposition") {
        auto name = parameter(value, "name");
        if (!name) return kcrm::fail(invalid());
        part.name = *name;
        part.file_name = parameter(value, "filename");
        named = true;
      } else if (key == "content-type") {
        part.content_type = std::string(value);
      }
    }
    if (!named) return kcrm::fail(invalid());
    std::size_t data_start = head_end + 4;
    std::size_t next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos) return kcrm::fail(invalid());
    part.data = std::string(body.substr(data_start, next - data_start));
    parts.push_back(std::move(part));
    at = next + 2;
  }
}

std::optional<std::string> image_kind(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "png";
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

}  // namespace crmapi::http
