#pragma once

#include <filesystem>

namespace crmapi::testing {

// A throwaway self-signed certificate for localhost and 127.0.0.1 with its key, as PEM files.
void make_test_certificate(const std::filesystem::path& cert, const std::filesystem::path& key);

}  // namespace crmapi::testing
