#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "store/db.h"

namespace crmapi::api::catalogue {

// A catalogue export, one JSON object (the format every source is converted to before import):
//
//   { "source": "name of the catalogue source",                    1 to 120 characters
//     "vehicles": [ { "id", "make", "model", "generation", "trim",  id, make and model required
//                     "yearFrom", "yearTo", "engineCode", "powerHp", "fuel", "market", "imagePath" } ],
//     "parts":    [ { "brand", "number", "title", "partType", "verified" } ],
//     "fitments": [ { "vehicle", "brand", "number", "confirmed" } ],  a vehicle id and a listed part
//     "crosses":  [ { "original": {"brand", "number"}, "alternative": {"brand", "number"}, "verified" } ] }
//
// Numbers are matched as number_key() and brands as brand_key(). An import replaces the whole index.
struct ImportSummary {
  std::int64_t scanned = 0;  // records read
  std::int64_t vehicles = 0;
  std::int64_t verified_fitments = 0;
  std::int64_t cross_references = 0;
};

// Replaces the index with the export and records the import job; the caller holds the transaction
// and commits it only on success. A failure names the first bad record.
kcrm::Result<ImportSummary> import_export(store::Connection& db, const nlohmann::json& export_doc, std::int64_t now);

}  // namespace crmapi::api::catalogue
