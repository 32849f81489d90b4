// Multipart builder: any form either is refused with one of its messages or becomes a body whose
// part boundaries are exactly the ones the builder wrote (no header or boundary injection).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "relay/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<kcrm::relay::FormField> form;
  const auto count = input.ConsumeIntegralInRange<int>(0, 6);
  for (int i = 0; i < count; ++i) {
    kcrm::relay::FormField field;
    field.name = input.ConsumeRandomLengthString(140);
    if (input.ConsumeBool()) field.value = input.ConsumeRandomLengthString(64);
    if (input.ConsumeBool()) field.file_base64 = input.ConsumeRandomLengthString(64);
    if (input.ConsumeBool()) field.file_name = input.ConsumeRandomLengthString(64);
    if (input.ConsumeBool()) field.mime = input.ConsumeRandomLengthString(48);
    form.push_back(std::move(field));
  }
  const auto parts = kcrm::relay::build_multipart(form);
  if (!parts) return 0;

  const std::string boundary = kcrm::relay::new_multipart_boundary();
  const std::string body = kcrm::relay::encode_multipart(*parts, boundary);
  std::size_t delimiters = 0;
  for (auto at = body.find("--" + boundary); at != std::string::npos; at = body.find("--" + boundary, at + 1)) {
    ++delimiters;
  }
  if (delimiters != parts->size() + 1) std::abort();
  for (const auto& part : *parts) {
    if (part.mime && part.mime->find_first_of("\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
