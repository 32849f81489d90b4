#include "config/identity.h"

namespace kcrm::config {

namespace {

constexpr Identity kIdentity{
    .product_name = "КАЛДЕРОВИН CRM",
    .version = {0, 3, 12},
    .version_text = "0.3.12",
    .identifier = "ru.kalderovin.crm",
    .company = "kalderovin",
};

constexpr WindowConfig kMainWindow{
    .label = "main",
    .title = "КАЛДЕРОВИН CRM",
    .content = "index.html",
    .width = 1440,
    .height = 900,
    .min_width = 1000,
    .min_height = 650,
};

}  // namespace

const Identity& identity() { return kIdentity; }

const WindowConfig& main_window() { return kMainWindow; }

}  // namespace kcrm::config
