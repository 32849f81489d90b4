/*
 * Parses the tool's command-line flags and whole numbers. Flags::parse walks the arguments once,
 * and each must start with "--". A name in switches is stored as "1" and takes no value, a name in
 * allowed takes the next argument as its value, and anything else fails. A repeated flag keeps its
 * last value. get and get_or_env read the resulting map; get_or_env falls back to an environment
 * variable, then a default.
 */
#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "app/cli.h"

namespace crmapi::app {

namespace {

// An argument as an error message may repeat it: never a connection string, which may hold a password.
std::string shown_argument(const std::string& arg) {
  if (arg.find("://") == std::string::npos) return arg;
  const std::size_t equals = arg.find('=');
  return arg.starts_with("--") && equals != std::string::npos ? arg.substr(0, equals) + "=(a connection string)"
                                                              : "(a connection string)";
}

}  // namespace

std::optional<long> parse_number(const std::string& text) {
  long value = 0;
  // from_chars must consume the whole text: "12" gives 12, while "", "12a", " 12" and "+12" give
  // nothing.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

kcrm::Result<Flags> Flags::parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                                 const std::vector<std::string>& switches) {
  Flags flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) return kcrm::fail("unexpected argument " + shown_argument(arg));
    std::string name = arg.substr(2);
    if (std::find(switches.begin(), switches.end(), name) != switches.end()) {
      flags.values_[name] = "1";
      continue;
    }
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return kcrm::fail("unknown option " + shown_argument(arg));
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
  // An environment variable set to the empty string counts as unset.
  if (const char* from_env = std::getenv(env); from_env != nullptr && *from_env != '\0') return from_env;
  return fallback;
}

}  // namespace crmapi::app
