#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace crmapi::app {

// "--name value" pairs after the command word; every flag needs a value.
class Flags {
 public:
  static kcrm::Result<Flags> parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                                   const std::vector<std::string>& switches = {});
  std::optional<std::string> get(const std::string& name) const;
  bool has(const std::string& name) const { return values_.count(name) > 0; }
  // The flag, else the environment variable, else the fallback.
  std::string get_or_env(const std::string& name, const char* env, const std::string& fallback) const;

 private:
  std::map<std::string, std::string> values_;
};

// A whole decimal number, or nothing.
std::optional<long> parse_number(const std::string& text);

int run_serve(const Flags& flags);
int run_seed_demo(const Flags& flags);
int run_admin(const std::string& command, const Flags& flags);
int run_import_catalogue(const Flags& flags);
int run_pbx_event(const Flags& flags);
int run_marketplace_accept(const Flags& flags);
int run_onec_connector(const Flags& flags);
int run_external_crm_peer(const Flags& flags);
int run_migrate_sqlite_to_postgresql(const Flags& flags);

}  // namespace crmapi::app
