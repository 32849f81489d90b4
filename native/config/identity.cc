#include "config/identity.h"

namespace kcrm::config {

namespace {

// The release version comes from the build (the project's version, which the packages carry too).
#define KCRM_STRINGIFY2(x) #x
#define KCRM_STRINGIFY(x) KCRM_STRINGIFY2(x)

constexpr Identity kIdentity{
    .product_name = "КАЛДЕРОВИН CRM",
    .version = {KCRM_VERSION_MAJOR, KCRM_VERSION_MINOR, KCRM_VERSION_PATCH},
    .version_text = KCRM_STRINGIFY(KCRM_VERSION_MAJOR) "." KCRM_STRINGIFY(KCRM_VERSION_MINOR) "." KCRM_STRINGIFY(
        KCRM_VERSION_PATCH),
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
