#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kcrm::config {

// One Brotli-compressed content; several paths may share it.
struct AssetBlob {
  const unsigned char* data;
  std::size_t size;
  std::size_t raw_size;
};

struct AssetSlot {
  std::string_view path;  // empty for an unused slot
  std::uint32_t blob;
};

// The generated perfect-hash table (see tools/asset_pack.cc).
struct AssetTableData {
  std::span<const std::uint32_t> displacements;
  std::span<const AssetSlot> slots;
  std::span<const AssetBlob> blobs;
};

struct Asset {
  std::string path;  // the path whose content is served
  std::string media_type;
  std::string body;
};

class AssetTable {
 public:
  explicit AssetTable(const AssetTableData& data) : data_(&data) {}

  // The compressed content stored under exactly `path`, if any.
  const AssetBlob* find(std::string_view path) const;
  // Asset protocol lookup: `path`, then `path` + ".html", then "/index.html"; decompressed.
  Result<Asset> serve(std::string_view path) const;
  // Every stored path (for diagnostics and tests).
  std::size_t size() const;

 private:
  Result<Asset> decompress(std::string_view path, const AssetBlob& blob) const;

  const AssetTableData* data_;
};

// Media type of a served file, chosen by its extension.
std::string_view media_type_for_path(std::string_view path);

}  // namespace kcrm::config
