#pragma once

#include <memory>

#include "platform/opener.h"

namespace kcrm::platform {

// The desktop's default handler for the address's scheme (g_app_info_launch_default_for_uri).
std::unique_ptr<Opener> make_gio_opener();

}  // namespace kcrm::platform
