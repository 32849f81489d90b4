#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace crmapi::testing {

// The crm-api program under test: the path in KCRM_CRM_API, or empty when unset.
std::string crm_api_program();

// A temporary folder with a throwaway certificate that crm-api processes of one test binary share.
class ProgramWorld {
 public:
  static ProgramWorld& get();
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path cert() const { return dir_ / "server.pem"; }
  std::filesystem::path key() const { return dir_ / "server.key"; }
  ~ProgramWorld();

 private:
  ProgramWorld();
  std::filesystem::path dir_;
};

struct ProgramRun {
  int exit_code = -1;  // -1 when the program did not end by itself
  std::string output;  // standard output and error, interleaved
};

// Runs crm-api with `args` to its end.
ProgramRun run_crm_api(const std::vector<std::string>& args);

// `crm-api serve` over a database, started on a free port; stopped with SIGTERM when it goes away.
class ServeProcess {
 public:
  explicit ServeProcess(const std::string& db, const std::vector<std::string>& extra_args = {});
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  ~ServeProcess();

  std::uint16_t port() const { return port_; }
  // Stops the server: its exit code (0 after a clean stop) and everything it wrote.
  ProgramRun stop();

 private:
  pid_t pid_ = -1;
  std::filesystem::path log_;
  std::uint16_t port_ = 0;
};

}  // namespace crmapi::testing
