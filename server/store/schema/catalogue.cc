#include "store/schema/schema.h"

namespace crmapi::store::schema {

// The parts catalogue index shared by every station (filled by imports of catalogue exports), and the
// supplier prices a station has been quoted, kept per article for its price history.
const std::string_view kCatalogue = R"sql(
CREATE TABLE catalog_vehicles (
  id TEXT PRIMARY KEY,
  make_name TEXT NOT NULL,
  model_name TEXT NOT NULL,
  generation_title TEXT NOT NULL DEFAULT '',
  trim_name TEXT NOT NULL DEFAULT '',
  year_from INTEGER,
  year_to INTEGER,
  engine_code TEXT,
  power_hp INTEGER,
  fuel TEXT,
  market TEXT,
  image_path TEXT,
  search_text TEXT NOT NULL
);
CREATE INDEX catalog_vehicles_order ON catalog_vehicles(make_name, model_name, year_from, id);

CREATE TABLE catalog_parts (
  id TEXT PRIMARY KEY,
  brand TEXT NOT NULL,
  brand_key TEXT NOT NULL,
  number TEXT NOT NULL,
  number_key TEXT NOT NULL,
  title TEXT,
  source_name TEXT NOT NULL,
  part_type TEXT NOT NULL DEFAULT '',
  verified INTEGER NOT NULL DEFAULT 0,
  UNIQUE (number_key, brand_key)
);

CREATE TABLE catalog_fitments (
  vehicle_id TEXT NOT NULL REFERENCES catalog_vehicles(id) ON DELETE CASCADE,
  part_id TEXT NOT NULL REFERENCES catalog_parts(id) ON DELETE CASCADE,
  confirmed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (vehicle_id, part_id)
) WITHOUT ROWID;
CREATE INDEX catalog_fitments_part ON catalog_fitments(part_id);

CREATE TABLE catalog_crosses (
  id INTEGER PRIMARY KEY,
  original_brand TEXT NOT NULL,
  original_number TEXT NOT NULL,
  original_key TEXT NOT NULL,
  alternative_brand TEXT NOT NULL,
  alternative_number TEXT NOT NULL,
  alternative_key TEXT NOT NULL,
  source_name TEXT NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX catalog_crosses_original ON catalog_crosses(original_key);
CREATE INDEX catalog_crosses_alternative ON catalog_crosses(alternative_key);

CREATE TABLE catalog_import_jobs (
  id INTEGER PRIMARY KEY,
  source_name TEXT NOT NULL,
  status TEXT NOT NULL,
  scanned INTEGER NOT NULL DEFAULT 0,
  vehicles INTEGER NOT NULL DEFAULT 0,
  verified_fitments INTEGER NOT NULL DEFAULT 0,
  cross_references INTEGER NOT NULL DEFAULT 0,
  finished_at INTEGER NOT NULL
);

CREATE TABLE supplier_price_points (
  id INTEGER PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  article_key TEXT NOT NULL,
  price_kopecks INTEGER NOT NULL CHECK (price_kopecks >= 0),
  provider TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX supplier_price_points_article ON supplier_price_points(station_id, article_key, id);
)sql";

}  // namespace crmapi::store::schema
