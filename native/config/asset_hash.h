#pragma once

#include <cstdint>
#include <string_view>

namespace kcrm::config {

// Seeded FNV-1a with a final avalanche; shared by the asset packer and the run-time lookup.
constexpr std::uint64_t asset_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Hash-and-displace layout: the bucket of a key comes from seed 0, its slot from seed
// displacement + 1 of that bucket.
constexpr std::uint32_t asset_bucket(std::string_view key, std::uint32_t bucket_count) {
  return static_cast<std::uint32_t>(asset_hash(key, 0) % bucket_count);
}

constexpr std::uint32_t asset_slot(std::string_view key, std::uint32_t displacement, std::uint32_t slot_count) {
  return static_cast<std::uint32_t>(asset_hash(key, std::uint64_t{displacement} + 1) % slot_count);
}

}  // namespace kcrm::config
