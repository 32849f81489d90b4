/*
 * Replaces the whole parts catalogue with one JSON export. After checking the top-level shape it
 * empties the four catalogue tables, then inserts vehicles, parts, fitments and crosses in that
 * order, since fitments must find vehicles and parts already stored. Parts get fresh ids held in a
 * map keyed by normalised number and brand, which is how fitments reach them. The first bad record
 * returns a failure naming its list and index; no transaction is opened here, so whatever was
 * written before it remains unless the caller's transaction rolls back. Finally the tables are
 * counted and one job row records the result.
 */
#include "api/catalogue_import.h"

#include <map>
#include <utility>

#include "api/catalogue_numbers.h"
#include "core/crypto.h"
#include "store/text_fold.h"

namespace crmapi::api::catalogue {

namespace {

using nlohmann::json;

// Missing and non-string values both come back empty, so required checks treat them alike.
std::string text_of(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An empty string counts as absent and is stored as NULL.
std::optional<std::string> optional_text(const json& record, const char* key) {
  std::string value = text_of(record, key);
  return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// Only JSON integers count; 2010.0 or "2010" become NULL.
std::optional<std::int64_t> optional_number(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Only a JSON true counts; 1 or "true" read as false.
bool flag_of(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

// A missing list yields a static empty array so callers can loop uniformly; a present non-array
// was already rejected above.
const json& list_of(const json& doc, const char* key) {
  static const json empty = json::array();
  auto it = doc.find(key);
  return it != doc.end() && it->is_array() ? *it : empty;
}

// Messages read like "parts[3]: not an object", with zero-based indices.
kcrm::Failure<std::string> bad(const std::string& list, std::size_t index, const std::string& problem) {
  return kcrm::fail(list + "[" + std::to_string(index) + "]: " + problem);
}

using PartKey = std::pair<std::string, std::string>;  // number key, brand key

// Reads column 0 of the first row; meant for single-row COUNT queries.
std::int64_t count_of(store::Connection& db, std::string_view sql) {
  auto query = db.prepare(sql);
  query.step();
  std::int64_t n = query.integer(0);
  query.run();
  return n;
}

}  // namespace

kcrm::Result<ImportSummary> import_export(store::Connection& db, const json& doc, std::int64_t now) {
  if (!doc.is_object()) return kcrm::fail("the export is not a JSON object");
  // The source name is stored on every part, cross and the job row.
  std::string source = text_of(doc, "source");
  if (source.empty() || source.size() > 480) return kcrm::fail("source: 1 to 120 characters");
  for (const char* list : {"vehicles", "parts", "fitments", "crosses"}) {
    if (doc.contains(list) && !doc.at(list).is_array()) return kcrm::fail(std::string(list) + ": a list");
  }
  // Fitments and crosses go first, before the parts and vehicles their rows point to.
  db.exec("DELETE FROM catalog_fitments; DELETE FROM catalog_crosses; DELETE FROM catalog_parts; DELETE FROM catalog_vehicles;");
  ImportSummary summary;

  const json& vehicles = list_of(doc, "vehicles");
  for (std::size_t i = 0; i < vehicles.size(); ++i) {
    const json& v = vehicles[i];
    if (!v.is_object()) return bad("vehicles", i, "not an object");
    std::string id = text_of(v, "id");
    std::string make = text_of(v, "make");
    std::string model = text_of(v, "model");
    if (id.empty() || make.empty() || model.empty()) return bad("vehicles", i, "id, make and model are required");
    std::string generation = text_of(v, "generation");
    std::string trim = text_of(v, "trim");
    auto engine = optional_text(v, "engineCode");
    auto fuel = optional_text(v, "fuel");
    // search_text joins the searchable fields with spaces and is folded like the vehicle search
    // query.
    std::string words = make + " " + model + " " + generation + " " + trim + " " + engine.value_or("") + " " + fuel.value_or("");
    auto insert = db.prepare(
        "INSERT OR IGNORE INTO catalog_vehicles (id, make_name, model_name, generation_title, trim_name, year_from, year_to, "
        "engine_code, power_hp, fuel, market, image_path, search_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    insert.bind(1, id).bind(2, make).bind(3, model).bind(4, generation).bind(5, trim);
    insert.bind(6, optional_number(v, "yearFrom")).bind(7, optional_number(v, "yearTo")).bind(8, engine);
    insert.bind(9, optional_number(v, "powerHp")).bind(10, fuel).bind(11, optional_text(v, "market"));
    insert.bind(12, optional_text(v, "imagePath")).bind(13, store::fold_text(words));
    insert.run();
    // INSERT OR IGNORE writes nothing for a repeated id; zero changes detects that, and a repeated
    // vehicle fails the import.
    if (db.changes() == 0) return bad("vehicles", i, "the id " + id + " is listed twice");
    ++summary.scanned;
  }

  std::map<PartKey, std::string> part_ids;
  const json& parts = list_of(doc, "parts");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const json& p = parts[i];
    if (!p.is_object()) return bad("parts", i, "not an object");
    std::string brand = text_of(p, "brand");
    std::string number = text_of(p, "number");
    // Records whose keys normalise to the same pair are one part.
    PartKey key{number_key(number), brand_key(brand)};
    if (key.first.empty() || key.second.empty()) return bad("parts", i, "brand and number are required");
    // Repeats are skipped silently, keep the first record's fields and are not counted in scanned.
    if (part_ids.contains(key)) continue;  // the same part listed again
    // Ids are new on each import, so part ids never carry across imports.
    std::string id = core::new_uuid();
    db.prepare(
          "INSERT INTO catalog_parts (id, brand, brand_key, number, number_key, title, source_name, part_type, verified) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind(1, id).bind(2, brand).bind(3, key.second).bind(4, number).bind(5, key.first)
        .bind(6, optional_text(p, "title")).bind(7, source).bind(8, text_of(p, "partType")).bind(9, flag_of(p, "verified"))
        .run();
    part_ids.emplace(std::move(key), std::move(id));
    ++summary.scanned;
  }

  const json& fitments = list_of(doc, "fitments");
  for (std::size_t i = 0; i < fitments.size(); ++i) {
    const json& f = fitments[i];
    if (!f.is_object()) return bad("fitments", i, "not an object");
    // The part must be listed in this export's parts.
    auto part = part_ids.find({number_key(text_of(f, "number")), brand_key(text_of(f, "brand"))});
    if (part == part_ids.end()) return bad("fitments", i, "the part is not listed in parts");
    auto vehicle = db.prepare("SELECT 1 FROM catalog_vehicles WHERE id = ?1");
    vehicle.bind(1, text_of(f, "vehicle"));
    if (!vehicle.has_row()) return bad("fitments", i, "the vehicle is not listed in vehicles");
    // A repeated vehicle and part pair merges into one row, confirmed if any record was: false
    // then true gives 1, true then false stays 1. Each record still counts in scanned.
    db.prepare(
          "INSERT INTO catalog_fitments (vehicle_id, part_id, confirmed) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (vehicle_id, part_id) DO UPDATE SET confirmed = MAX(catalog_fitments.confirmed, excluded.confirmed)")
        .bind(1, text_of(f, "vehicle")).bind(2, part->second).bind(3, flag_of(f, "confirmed"))
        .run();
    ++summary.scanned;
  }

  const json& crosses = list_of(doc, "crosses");
  for (std::size_t i = 0; i < crosses.size(); ++i) {
    const json& c = crosses[i];
    if (!c.is_object() || !c.contains("original") || !c.contains("alternative") || !c["original"].is_object() ||
        !c["alternative"].is_object()) {
      return bad("crosses", i, "original and alternative are required");
    }
    const json& original = c["original"];
    const json& alternative = c["alternative"];
    // Crosses are not checked against the parts list; both keys are stored so either side finds
    // the pair.
    std::string original_key = number_key(text_of(original, "number"));
    std::string alternative_key = number_key(text_of(alternative, "number"));
    if (original_key.empty() || alternative_key.empty() || text_of(original, "brand").empty() ||
        text_of(alternative, "brand").empty()) {
      return bad("crosses", i, "brand and number on both sides are required");
    }
    db.prepare(
          "INSERT INTO catalog_crosses (original_brand, original_number, original_key, alternative_brand, alternative_number, "
          "alternative_key, source_name, verified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, text_of(original, "brand")).bind(2, text_of(original, "number")).bind(3, original_key)
        .bind(4, text_of(alternative, "brand")).bind(5, text_of(alternative, "number")).bind(6, alternative_key)
        .bind(7, source).bind(8, flag_of(c, "verified"))
        .run();
    ++summary.scanned;
  }

  // Counts come from the tables, so merged fitments count once, while scanned counts records
  // processed.
  summary.vehicles = count_of(db, "SELECT COUNT(*) FROM catalog_vehicles");
  summary.verified_fitments = count_of(db, "SELECT COUNT(*) FROM catalog_fitments WHERE confirmed = 1");
  summary.cross_references = count_of(db, "SELECT COUNT(*) FROM catalog_crosses");
  db.prepare(
        "INSERT INTO catalog_import_jobs (source_name, status, scanned, vehicles, verified_fitments, cross_references, "
        "finished_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, source).bind(2, "Импорт завершён: " + source).bind(3, summary.scanned).bind(4, summary.vehicles)
      .bind(5, summary.verified_fitments).bind(6, summary.cross_references).bind(7, now)
      .run();
  return summary;
}

}  // namespace crmapi::api::catalogue
