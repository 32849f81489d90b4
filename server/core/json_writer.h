#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crmapi::core {

// Writes compact JSON text straight into one string, for answers too large to build as a tree of
// values first. The caller keeps the nesting well formed; commas and colons are placed here.
// Strings are escaped as JSON requires; bytes that are not valid UTF-8 become U+FFFD.
class JsonWriter {
 public:
  explicit JsonWriter(std::size_t reserve = 0) { out_.reserve(reserve); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(std::int64_t number);
  // Whole numbers are written without a fraction; values that are not finite become null.
  JsonWriter& value(double number);
  JsonWriter& value(bool flag);
  JsonWriter& null();

  // A member in one call: key(name).value(v).
  template <typename T>
  JsonWriter& field(std::string_view name, const T& v) {
    return key(name).value(v);
  }

  std::size_t size() const { return out_.size(); }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  void append_escaped(std::string_view text);

  std::string out_;
  bool need_comma_ = false;
};

}  // namespace crmapi::core
