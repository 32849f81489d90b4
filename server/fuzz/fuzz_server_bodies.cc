// crm-api's body readers on arbitrary bytes: the bounded JSON parser, the multipart reader and the
// field reader over both. Nothing may crash or recurse without bound; every text the field reader
// accepts is valid UTF-8 within its limit; parts lie inside the body; token data hashes from the same
// text as nlohmann's own dump.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/canonical_json.h"
#include "core/text.h"
#include "http/json_body.h"
#include "http/multipart.h"

namespace {

using crmapi::http::FieldReader;
using crmapi::http::Presence;

constexpr std::size_t kMaxChars = 20;

// Reads `key` in every way a route might, each with a fresh reader over `source`.
template <typename Source>
void read_fields(const Source& source, const std::string& key) {
  if (auto text = FieldReader(source).text(key, Presence::Optional, kMaxChars)) {
    if (!crmapi::core::is_valid_utf8(*text) || crmapi::core::utf8_length(*text) > kMaxChars) std::abort();
  }
  if (auto number = FieldReader(source).integer(key, Presence::Optional, -5, 5); number && (*number < -5 || *number > 5)) {
    std::abort();
  }
  if (auto real = FieldReader(source).number(key, Presence::Optional, 0, 1); real && !(*real >= 0 && *real <= 1)) {
    std::abort();
  }
  if (auto list = FieldReader(source).integers(key, Presence::Optional, 1, 7, 7)) {
    if (list->size() > 7) std::abort();
    for (auto day : *list) {
      if (day < 1 || day > 7) std::abort();
    }
  }
  (void)FieldReader(source).boolean(key, Presence::Optional);
  (void)FieldReader(source).code(key, Presence::Optional, {"A", "B"});
}

void fuzz_json(const std::string& text) {
  auto parsed = crmapi::http::parse_json_bounded(text);
  if (!parsed) return;
  if (crmapi::core::canonical_text(*parsed) != parsed->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {
    std::abort();
  }
  if (!parsed->is_object()) return;
  for (const auto& [key, value] : parsed->items()) read_fields(*parsed, key);
}

void fuzz_multipart(const std::string& content_type, const std::string& body) {
  crmapi::http::Request request;
  request.method = crmapi::http::Method::Post;
  request.headers.emplace_back("content-type", content_type);
  request.body = body;
  auto parts = crmapi::http::parse_multipart(request);
  if (!parts) return;
  for (const auto& part : *parts) {
    if (part.data.size() > body.size()) std::abort();
    read_fields(*parts, part.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    fuzz_json(input.ConsumeRemainingBytesAsString());
  } else {
    std::string content_type = "multipart/form-data; boundary=" + input.ConsumeRandomLengthString(16);
    fuzz_multipart(content_type, input.ConsumeRemainingBytesAsString());
  }
  return 0;
}
