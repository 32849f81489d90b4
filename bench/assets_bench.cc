// Lookup and decompression of the largest embedded asset.
#include <benchmark/benchmark.h>

#include "config/asset_table.h"
#include "config/embedded_ui.h"

namespace kcrm::config {
const AssetTableData& bench_sample_assets();
}

namespace {

using kcrm::config::AssetTable;

// Picks the slot with the largest raw_size, skipping slots with an empty path; with >= a tie goes
// to the later slot, and a table with no named slot gives an empty path.
std::string largest_path(const kcrm::config::AssetTableData& data) {
  std::string path;
  std::size_t largest = 0;
  for (const auto& slot : data.slots) {
    if (slot.path.empty()) continue;
    if (data.blobs[slot.blob].raw_size >= largest) {
      largest = data.blobs[slot.blob].raw_size;
      path = std::string(slot.path);
    }
  }
  return path;
}

void BM_ServeLargestAsset(benchmark::State& state, const kcrm::config::AssetTableData& data) {
  // The table and the path are built before the loop, so only serve is timed.
  const AssetTable table(data);
  const std::string path = largest_path(data);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto asset = table.serve(path);
    bytes = asset->body.size();
    benchmark::DoNotOptimize(asset);
  }
  state.SetLabel(path + " (" + std::to_string(bytes) + " bytes)");
  // bytes holds the body size from the last serve, so the rate is iterations times that size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_ServeLargestAsset, embedded_ui, kcrm::config::embedded_ui_assets());
BENCHMARK_CAPTURE(BM_ServeLargestAsset, sample_bundle, kcrm::config::bench_sample_assets());

void BM_LookupMiss(benchmark::State& state) {
  const AssetTable table(kcrm::config::embedded_ui_assets());
  // Times find alone on one path, with nothing served or decompressed.
  for (auto _ : state) benchmark::DoNotOptimize(table.find("/orders/42/lines"));
}
BENCHMARK(BM_LookupMiss);

}  // namespace
