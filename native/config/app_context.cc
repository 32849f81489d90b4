/*
 * Assembles the host's AppContext only from constants compiled into the build: identity, window,
 * updater, network origins, automation switch, capability and the embedded UI table. It fails
 * instead of returning a context when the updater key file lacks the minisign shape or the UI has
 * no /index.html.
 */
#include "config/app_context.h"

#include <string_view>

#include "base/base64.h"
#include "config/build_constants.h"
#include "config/embedded_ui.h"

namespace kcrm::config {

namespace {

constexpr std::string_view kUpdateManifestPath = "/updates/crm/latest.json";

std::string as_text(std::span<const unsigned char> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The key file is two lines: an untrusted comment, then the Base64 key line.
bool looks_like_minisign_public_key(std::string_view file) {
  const auto first_break = file.find('\n');
  // rfind at position 0 is a prefix test; a file with no line break has no key line and is
  // refused.
  if (file.rfind("untrusted comment:", 0) != 0 || first_break == std::string_view::npos) return false;
  std::string_view key = file.substr(first_break + 1);
  // Dropping one LF and then one CR accepts both line endings; any further line left in key makes
  // the strict decode fail.
  if (!key.empty() && key.back() == '\n') key.remove_suffix(1);
  if (!key.empty() && key.back() == '\r') key.remove_suffix(1);
  const auto decoded = decode_base64_strict(key);
  return decoded && decoded->size() == 42;  // "Ed", key id (8), Ed25519 public key (32)
}

}  // namespace

Result<AppContext> build_app_context() {
  const std::string key_file = as_text(build::kUpdaterPublicKeyFile);
  if (!looks_like_minisign_public_key(key_file)) return fail("the updater public key is missing or malformed");

  // The updater gets the whole key file Base64-encoded, not only the key line, plus one manifest
  // endpoint on the site origin.
  AppContext context{
      .identity = identity(),
      .window = main_window(),
      .updater = {.endpoints = {std::string(build::kSiteOrigin) + std::string(kUpdateManifestPath)},
                  .pubkey = encode_base64(key_file)},
      .network = {.crm_api_origin = std::string(build::kCrmApiOrigin),
                  .web_crm_origin = std::string(build::kWebCrmOrigin),
                  .site_origin = std::string(build::kSiteOrigin),
                  .extra_ca_pem = as_text(build::kExtraCaPem)},
      .automation = build::kAutomation == build::Automation::Enabled ? Automation::Enabled : Automation::Disabled,
      .capability = &desktop_capability(),
      .assets = AssetTable(embedded_ui_assets()),
  };
  if (!context.assets.find("/index.html")) return fail("the embedded web UI has no /index.html");
  return context;
}

}  // namespace kcrm::config
