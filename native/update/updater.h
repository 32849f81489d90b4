#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "update/https_client.h"
#include "update/installer_launcher.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/semver.h"

namespace kcrm::update {

// What the updater is built from (build constants of the deployment).
struct UpdaterSettings {
  std::string endpoint;                  // https URL of the manifest: site origin + kManifestPath
  std::string public_key;                // the minisign public-key file text, Base64-encoded
  std::string current_version;           // the running version, "major.minor.patch"
  std::vector<std::string> target_keys;  // manifest `platforms` keys, first match wins
  std::string extra_ca_pem;              // an extra trusted CA (dev builds); empty: system roots only
  std::filesystem::path temp_root;       // where installer folders are made; empty: the system's
  InstallerStart installer;              // how a verified release is installed, and what starts again
  const net::Cancellation* cancellation = nullptr;  // aborts downloads in flight when the process ends
};

inline constexpr const char* kManifestPath = "/updates/crm/latest.json";

// The manifest URL for a public web site origin such as "https://example.org".
std::string manifest_endpoint(std::string_view site_origin);

// The answer of check_desktop_update.
struct DesktopUpdateInfo {
  bool available = false;
  std::string current_version;
  std::optional<std::string> version;  // as written in the manifest; null when not available
  std::optional<std::string> notes;    // null when not available or the manifest has none
};

// {"available", "current_version", "version", "notes"} in this order.
nlohmann::ordered_json to_json(const DesktopUpdateInfo& info);

// Ends the process with the given code; returns only where the host cannot end it (tests).
using ExitProcess = std::function<void(int code)>;

// Checks the manifest and installs signed releases. Holds no state between calls: every check
// fetches the manifest again and every installation checks again first.
class Updater {
 public:
  // Fails with "Updater unavailable" when the settings cannot make an updater.
  static Result<Updater> create(const UpdaterSettings& settings);

  // "Cannot check updates" when the manifest cannot be fetched, read or matched to this platform.
  Result<DesktopUpdateInfo> check() const;

  // false when nothing newer is offered. Otherwise downloads the release, verifies its minisign
  // signature, hands it to the installer and calls `exit_process(0)`; true only if that call returns.
  // "Cannot check updates" from the check, "Installation failed" for the rest (nothing is run).
  Result<bool> install(const ExitProcess& exit_process) const;

 private:
  struct Offer {
    DesktopUpdateInfo info;
    std::optional<ReleaseEntry> entry;  // set when an update is available
  };

  Updater(HttpsClient client, minisign::PublicKey key, SemVer current, const UpdaterSettings& settings);
  Result<Offer> fetch_offer() const;
  Result<std::string> download_verified(const ReleaseEntry& entry) const;

  HttpsClient client_;
  minisign::PublicKey key_;
  SemVer current_;
  std::string endpoint_;
  std::vector<std::string> target_keys_;
  std::filesystem::path temp_root_;
  InstallerStart installer_;
};

}  // namespace kcrm::update
