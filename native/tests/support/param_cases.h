#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kcrm::testing {

// Name generator for INSTANTIATE_TEST_SUITE_P over case structs with a `name` member (letters,
// digits and underscores), so a case reads "Suite/Test/open_fails" instead of an index.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

// A text field for the PrintTo of a case: in double quotes as it is (UTF-8 stays readable, where
// GoogleTest would escape every byte), or "none".
inline std::string shown(const char* text) { return text ? '"' + std::string(text) + '"' : "none"; }
inline std::string shown(const std::optional<std::string>& text) { return text ? shown(text->c_str()) : "none"; }

}  // namespace kcrm::testing
