/*
 * Looks paths up in a generated perfect-hash table and serves their Brotli content decompressed. A
 * path picks a bucket, the bucket's displacement picks a slot, and the slot's stored path confirms
 * the match and names a blob.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include "config/asset_hash.h"

namespace kcrm::config {

const AssetBlob* AssetTable::find(std::string_view path) const {
  const auto buckets = static_cast<std::uint32_t>(data_->displacements.size());
  const auto slots = static_cast<std::uint32_t>(data_->slots.size());
  // Keeps the modulo in asset_bucket and asset_slot away from a count of zero.
  if (buckets == 0 || slots == 0) return nullptr;
  const std::uint32_t displacement = data_->displacements[asset_bucket(path, buckets)];
  const AssetSlot& slot = data_->slots[asset_slot(path, displacement, slots)];
  // Any string hashes to some slot, so only this comparison tells a path outside the table apart.
  if (slot.path.empty() || slot.path != path) return nullptr;
  return &data_->blobs[slot.blob];
}

Result<Asset> AssetTable::serve(std::string_view path) const {
  if (const AssetBlob* blob = find(path)) return decompress(path, *blob);
  // "/about" is retried as "/about.html"; anything still missing gets the index page under
  // "/index.html", so its media type is HTML.
  const std::string with_html = std::string(path) + ".html";
  if (const AssetBlob* blob = find(with_html)) return decompress(with_html, *blob);
  if (const AssetBlob* blob = find("/index.html")) return decompress("/index.html", *blob);
  return fail("embedded page /index.html is missing");
}

std::size_t AssetTable::size() const {
  std::size_t count = 0;
  for (const AssetSlot& slot : data_->slots) count += slot.path.empty() ? 0 : 1;
  return count;
}

Result<Asset> AssetTable::decompress(std::string_view path, const AssetBlob& blob) const {
  Asset asset{std::string(path), std::string(media_type_for_path(path)), std::string(blob.raw_size, '\0')};
  std::size_t decoded = blob.raw_size;
  const auto status = BrotliDecoderDecompress(blob.size, blob.data, &decoded,
                                              reinterpret_cast<std::uint8_t*>(asset.body.data()));
  // The buffer holds exactly raw_size bytes, so a shorter result is refused here and a longer one
  // fails the decoder.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != blob.raw_size) {
    return fail("embedded asset " + std::string(path) + " is damaged");
  }
  return asset;
}

}  // namespace kcrm::config
