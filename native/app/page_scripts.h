#pragma once

#include <string>

namespace kcrm::app {

// What the page is handed at document start.
struct PageSettings {
  std::string crm_api_origin;
  std::string web_crm_origin;
  std::string site_origin;
  // The platform the page names ("linux", "windows").
  std::string platform;
  // Carried by every invoke of the own page's bridge; the host answers no message without it.
  std::string bridge_key;
};

// A fresh random bridge key (hex), made once per process.
std::string make_bridge_key();

// Injected into the top frame of the own page at document start: defines
// window.__KCRM__ = { invoke(cmd, args), origins: { crmApi, webCrm, site }, platform } over the shell's
// "kcrm" message handler, and opens external links (target _blank, or Ctrl/Shift-click; http,
// https, mailto, tel) through the opener instead of navigating the window.
std::string page_user_script(const PageSettings& settings);

}  // namespace kcrm::app
