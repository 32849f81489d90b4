#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "app/cli.h"

namespace crmapi::app {

std::optional<long> parse_number(const std::string& text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

kcrm::Result<Flags> Flags::parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                                 const std::vector<std::string>& switches) {
  Flags flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) return kcrm::fail("unexpected argument " + arg);
    std::string name = arg.substr(2);
    if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
      flags.values_[name] = "1";
      continue;
    }
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return kcrm::fail("unknown option " + arg);
    if (i + 1 >= args.size()) return kcrm::fail("option " + arg + " needs a value");
    flags.values_[name] = args[++i];
  }
  return flags;
}

std::optional<std::string> Flags::get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Flags::get_or_env(const std::string& name, const char* env, const std::string& fallback) const {
  if (auto value = get(name)) return *value;
  if (const char* from_env = std::getenv(env); from_env != nullptr && *from_env != '\0') return from_env;
  return fallback;
}

}  // namespace crmapi::app
