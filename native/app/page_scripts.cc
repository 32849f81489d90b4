/*
 * Builds the document-start script for the own page: a JSON settings object spliced between two
 * fixed script halves, plus a per-process random key that every invoke carries. The script exposes
 * a frozen invoke bridge and sends external link clicks to the opener command.
 */
#include "app/page_scripts.h"

#include <sodium.h>

#include <array>

#include <nlohmann/json.hpp>

namespace kcrm::app {

namespace {

// kScriptHead ends at `const settings = `, so the JSON dump becomes that object literal and
// kScriptBody continues with its closing semicolon.
constexpr std::string_view kScriptHead = R"js((() => {
  'use strict';
  const settings = )js";

// The body returns early where the kcrm handler is missing or __KCRM__ already exists; the
// property is non-writable and non-configurable, so page code cannot replace invoke.
constexpr std::string_view kScriptBody = R"js(;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kcrm;
  if (!handler || window.__KCRM__) return;
  const post = handler.postMessage.bind(handler);
  const key = settings.key;
  const invoke = (cmd, args) => {
    if (typeof cmd !== 'string') return Promise.reject(new Error('invoke: the command name must be a string'));
    let message;
    try {
      message = JSON.stringify({ cmd, args: args === undefined ? {} : args, key });
    } catch (error) {
      return Promise.reject(new Error('invoke: the arguments cannot be sent: ' + error.message));
    }
    return post(message);
  };
  Object.defineProperty(window, '__KCRM__', {
    value: Object.freeze({ invoke, origins: Object.freeze(settings.origins), platform: settings.platform }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  const external = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.hasAttribute('href')) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch {
      return;
    }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch((error) => console.error(error));
  });
})();
)js";

}  // namespace

std::string make_bridge_key() {
  // A failed sodium_init yields an empty key, which main treats as fatal.
  if (sodium_init() < 0) return {};
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // 32 random bytes give 64 hex digits plus the terminator that sodium_bin2hex writes, so hex
  // holds 65 chars.
  std::array<char, bytes.size() * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  return std::string(hex.data());
}

std::string page_user_script(const PageSettings& settings) {
  // ordered_json keeps the keys in the order written.
  const nlohmann::ordered_json values = {
      {"key", settings.bridge_key},
      {"origins",
       {{"crmApi", settings.crm_api_origin}, {"webCrm", settings.web_crm_origin}, {"site", settings.site_origin}}},
      {"platform", settings.platform},
  };
  std::string script(kScriptHead);
  // ASCII-only JSON: no line separators that would end a string literal in older engines.
  script += values.dump(-1, ' ', true);
  script += kScriptBody;
  return script;
}

}  // namespace kcrm::app
