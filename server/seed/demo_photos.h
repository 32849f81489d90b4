#pragma once

#include <string>

namespace crmapi::seed {

// A drawn intake picture for the demo: a car in a workshop bay with one damage spot ringed in red.
// `variant` picks the body colour and where the spot is. Answers the bytes of a PNG file.
std::string intake_picture_png(int variant);

}  // namespace crmapi::seed
