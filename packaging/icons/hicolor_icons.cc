// Writes the application icon into a hicolor theme tree: <out>/<N>x<N>/apps/<name>.png for every
// size the icon has. Runs during the build.

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app_icon.h"
#include "platform/linux/gtk_icon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR ICON_NAME\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string name = argv[2];
  for (const auto& image : kcrm::app::app_icon()) {
    const std::string size = std::to_string(image.size);
    const auto dir = out / (size + "x" + size) / "apps";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
      std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
      return 1;
    }
    auto written = kcrm::platform::write_icon_png({&image, 1}, dir.string(), name);
    if (!written) {
      std::fprintf(stderr, "cannot write the %s px icon: %s\n", size.c_str(), written.error().c_str());
      return 1;
    }
  }
  return 0;
}
