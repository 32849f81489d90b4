/*
 * Checks a JSON manifest over HTTPS for a newer release and installs it. create turns validated
 * settings into an Updater, and fetch_offer fetches and reads the manifest; check returns that
 * answer. install repeats fetch_offer, downloads the release, verifies its minisign signature,
 * starts the installer and asks the host to exit. Nothing is kept between calls.
 */
#include "update/updater.h"

#include <sodium.h>

#include <cctype>
#include <span>

#include "update/installer_launcher.h"
#include "update/messages.h"

namespace kcrm::update {
namespace {

// Manifest bodies are capped at 1 MiB (1048576 bytes) and must arrive within 30 s; installer
// downloads are capped at 512 MiB.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::chrono::seconds kManifestTimeout{30};
constexpr std::size_t kMaxInstallerBytes = std::size_t{512} << 20;

// Any 2xx status counts here; 204 is singled out afterwards in fetch_offer.
bool is_success(long status) { return status >= 200 && status <= 299; }

std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

}  // namespace

std::string manifest_endpoint(std::string_view site_origin) {
  while (site_origin.ends_with('/')) site_origin.remove_suffix(1);
  return std::string(site_origin) + kManifestPath;
}

// ordered_json keeps insertion order, so keys are written in the order set here; an absent version
// or notes becomes null.
nlohmann::ordered_json to_json(const DesktopUpdateInfo& info) {
  nlohmann::ordered_json out;
  out["available"] = info.available;
  out["current_version"] = info.current_version;
  out["version"] = info.version ? nlohmann::ordered_json(*info.version) : nullptr;
  out["notes"] = info.notes ? nlohmann::ordered_json(*info.notes) : nullptr;
  return out;
}

Updater::Updater(HttpsClient client, minisign::PublicKey key, SemVer current, const UpdaterSettings& settings)
    : client_(std::move(client)),
      key_(key),
      current_(std::move(current)),
      endpoint_(settings.endpoint),
      target_keys_(settings.target_keys),
      temp_root_(settings.temp_root),
      installer_(settings.installer) {}

// Every failure gives the same text, and all settings are checked before the HTTPS client is
// built.
Result<Updater> Updater::create(const UpdaterSettings& settings) {
  // libsodium must be initialised before minisign decoding and verification.
  if (sodium_init() < 0) return fail(text::kUpdaterUnavailable);
  auto current = SemVer::parse(settings.current_version);
  auto key = minisign::decode_public_key(settings.public_key);
  if (!current || !key || !is_https_url(settings.endpoint) || settings.target_keys.empty()) {
    return fail(text::kUpdaterUnavailable);
  }
  // The User-Agent ends with the core version text, for example "/0.3.12".
  auto client = HttpsClient::create("kalderovin-crm-updater/" + current->core_text(), settings.extra_ca_pem,
                                    settings.cancellation);
  if (!client) return fail(text::kUpdaterUnavailable);
  Updater updater(std::move(*client), *key, std::move(*current), settings);
  // An empty temp_root falls back to the system temporary directory; if that cannot be found, the
  // updater is unavailable.
  if (updater.temp_root_.empty()) {
    std::error_code error;
    updater.temp_root_ = std::filesystem::temp_directory_path(error);
    if (error) return fail(text::kUpdaterUnavailable);
  }
  return updater;
}

// Answers with available false when the server returns 204 or the manifest's version is not above
// the running one. The platform entry is looked up only for a newer version, so an equal manifest
// without this build's entry still succeeds.
Result<Updater::Offer> Updater::fetch_offer() const {
  Offer offer;
  offer.info.current_version = current_.core_text();
  auto response = client_.get(HttpsGet{.url = endpoint_,
                                       .accept = "application/json",
                                       .max_bytes = kMaxManifestBytes,
                                       .total_timeout = kManifestTimeout});
  // Transport errors, oversized bodies and non-2xx statuses all become the check failure.
  if (!response || !is_success(response->status)) return fail(text::kCannotCheck);
  if (response->status == 204) return offer;

  auto manifest = Manifest::parse(response->body);
  if (!manifest) return fail(manifest.error());
  if (manifest->version() <= current_) return offer;

  auto entry = manifest->entry_for(target_keys_);
  if (!entry) return fail(entry.error());
  offer.info.available = true;
  offer.info.version = manifest->version_text();
  offer.info.notes = manifest->notes();
  offer.entry = std::move(*entry);
  return offer;
}

Result<DesktopUpdateInfo> Updater::check() const {
  auto offer = fetch_offer();
  if (!offer) return fail(offer.error());
  return std::move(offer->info);
}

Result<std::string> Updater::download_verified(const ReleaseEntry& entry) const {
  // A malformed signature is refused before anything is downloaded.
  std::string_view signature_text = entry.signature;
  // Trailing whitespace, such as a final newline, is trimmed before decoding.
  while (!signature_text.empty() && std::isspace(static_cast<unsigned char>(signature_text.back()))) {
    signature_text.remove_suffix(1);
  }
  auto signature = minisign::decode_signature(signature_text);
  if (!signature) return fail(text::kInstallationFailed);

  auto response = client_.get(HttpsGet{.url = entry.url,
                                       .accept = "application/octet-stream",
                                       .max_bytes = kMaxInstallerBytes,
                                       .total_timeout = std::chrono::seconds{0}});
  if (!response || !is_success(response->status)) return fail(text::kInstallationFailed);
  // Verification covers the whole downloaded body; any mismatch rejects it before it is written
  // out or run.
  if (!minisign::verify(key_, *signature, bytes_of(response->body))) return fail(text::kInstallationFailed);
  return std::move(response->body);
}

// Fetches the offer again instead of relying on an earlier check, then downloads, verifies and
// starts the installer in that order.
Result<bool> Updater::install(const ExitProcess& exit_process) const {
  auto offer = fetch_offer();
  if (!offer) return fail(offer.error());
  if (!offer->info.available) return false;

  auto release = download_verified(*offer->entry);
  if (!release) return fail(release.error());
  auto started = start_installer(bytes_of(*release), temp_root_, installer_);
  if (!started) return fail(text::kInstallationFailed);
  // The program starts again only after this process has ended.
  started->hold_until_exit();
  // Reached only after the installer has started; true is returned only if exit_process returns.
  exit_process(0);
  return true;
}

}  // namespace kcrm::update
