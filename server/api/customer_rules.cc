/*
 * Checks and normalises customer and vehicle input and finds duplicates within one station.
 * contact_phone, vehicle_vin and vehicle_plate return nullopt for text that is not a valid value
 * and "" for empty text; the read_*_fields functions run them after the FieldReader checks and
 * turn a nullopt into a 400 reply. phone_key and plate_key give the forms that phone_taken and
 * vehicle_identity_taken compare against stored rows.
 */
#include "api/customer_rules.h"

#include <nlohmann/json.hpp>

#include "core/phone.h"
#include "core/text.h"
#include "store/text_fold.h"

namespace crmapi::api {

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<std::string> contact_phone(std::string_view text) {
  // Blank input means no phone and comes back as "", not as an error.
  text = core::trim_blanks(text);
  if (text.empty()) return std::string();
  // A number core::normalise_phone accepts is returned in its normalised form; only other numbers
  // reach the loose check below.
  if (auto russian = core::normalise_phone(text)) return russian;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '+') {
      // A plus anywhere but at the first character rejects the text.
      if (i != 0) return std::nullopt;
    } else if (c != ' ' && c != '(' && c != ')' && c != '-') {
      return std::nullopt;
    }
  }
  // Only the digits count towards the 5 to 15 bound; spaces, brackets and dashes are kept in the
  // stored text exactly as typed.
  if (digits < 5 || digits > 15) return std::nullopt;
  return std::string(text);
}

std::string phone_key(std::string_view phone) {
  // The normalised Russian form without its first character; any other number reduces to its bare
  // digits.
  if (auto russian = core::normalise_phone(phone)) return russian->substr(1);
  return store::digits_of(phone);
}

std::optional<std::string> vehicle_vin(std::string_view text) {
  std::string vin;
  for (char c : text) {
    // Spaces and tabs are dropped anywhere and lower case is raised first, so "1hg cm826
    // 3ya004352" becomes a 17-character VIN.
    if (c == ' ' || c == '\t') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // I, O and Q are refused in either case, because the check runs after raising.
    if (!is_ascii_alnum(c) || c == 'I' || c == 'O' || c == 'Q') return std::nullopt;
    vin.push_back(c);
  }
  // Text that is empty after stripping passes as ""; any other length than 17 fails.
  if (!vin.empty() && vin.size() != 17) return std::nullopt;
  return vin;
}

std::optional<std::string> vehicle_plate(std::string_view text) {
  text = core::trim_blanks(text);
  std::string plate;
  bool digit = false;
  std::size_t significant = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') {
      // Runs of blanks collapse to one space, and a blank before the first kept character is
      // dropped.
      if (!plate.empty() && plate.back() != ' ') plate.push_back(' ');
      continue;
    }
    if (c == '-') {
      // Dashes are kept but count as neither blanks nor significant characters, so "-- --" has no
      // significant characters and returns "", not the dashes.
      plate.push_back('-');
      continue;
    }
    if (c < 0x80) {
      // Any ASCII character other than a letter or digit rejects the whole plate.
      if (!is_ascii_alnum(static_cast<char>(c))) return std::nullopt;
      digit = digit || (c >= '0' && c <= '9');
      plate.push_back(static_cast<char>(c));
      ++significant;
      continue;
    }
    // Cyrillic letters are two bytes, 0xD0 or 0xD1 followed by a continuation byte.
    if ((c != 0xD0 && c != 0xD1) || i + 1 >= text.size()) return std::nullopt;
    unsigned char next = static_cast<unsigned char>(text[i + 1]);
    // The second byte must have the 10xxxxxx continuation pattern; both bytes are copied and the
    // pair counts as one significant character.
    if ((next & 0xC0) != 0x80) return std::nullopt;
    plate.push_back(text[i]);
    plate.push_back(text[++i]);
    ++significant;
  }
  if (significant == 0) return std::string();
  // "А 123 ВС" has six significant characters including digits and passes; "ABCD" has four but no
  // digit and fails; thirteen letters and digits fail.
  if (significant < 4 || significant > 12 || !digit) return std::nullopt;
  return plate;
}

// Removes spaces and dashes and then folds, mirroring the REPLACE calls inside crm_fold in
// vehicle_identity_taken's SQL.
std::string plate_key(std::string_view plate) {
  std::string compact;
  for (char c : plate) {
    if (c != ' ' && c != '-') compact.push_back(c);
  }
  return store::fold_text(compact);
}

namespace {

constexpr std::size_t kNameChars = 120;
constexpr std::size_t kPhoneChars = 40;
constexpr std::size_t kNotesChars = 2000;
constexpr std::size_t kPlateChars = 20;
constexpr std::size_t kVinChars = 30;

// A text field sent as null reads as "" so that it clears.
std::optional<std::string> null_as_empty(const nlohmann::json& body, std::string_view key,
                                         std::optional<std::string> text) {
  // Only applied when FieldReader gave nothing: an absent key stays nullopt so the stored value is
  // kept, while an explicit null becomes "" so it is cleared.
  if (!text && body.contains(key) && body.at(std::string(key)).is_null()) return std::string();
  return text;
}

}  // namespace

kcrm::Result<CustomerFields, http::Response> read_customer_fields(const nlohmann::json& body, http::Presence name) {
  http::FieldReader fields(body);
  CustomerFields out;
  // Names must have at least 2 characters when given, and are required or optional as the caller
  // passes.
  out.name = fields.text("name", name, kNameChars, 2);
  auto phone = fields.text("phone", http::Presence::Optional, kPhoneChars);
  out.notes = null_as_empty(body, "notes", fields.text("notes", http::Presence::Optional, kNotesChars));
  // Errors collected by FieldReader are returned before any phone format check runs.
  if (!fields.ok()) return kcrm::fail(*fields.error());
  // A phone sent as null reaches contact_phone as "" and comes back as "", which clears the stored
  // phone.
  phone = null_as_empty(body, "phone", phone);
  if (phone) {
    out.phone = contact_phone(*phone);
    if (!out.phone) return kcrm::fail(http::error_reply(400, "INVALID_PHONE"));
  }
  return out;
}

kcrm::Result<VehicleFields, http::Response> read_vehicle_fields(const nlohmann::json& body, http::Presence label) {
  http::FieldReader fields(body);
  VehicleFields out;
  out.label = fields.text("label", label, kNameChars, 2);
  auto plate = null_as_empty(body, "plate", fields.text("plate", http::Presence::Optional, kPlateChars));
  auto vin = null_as_empty(body, "vin", fields.text("vin", http::Presence::Optional, kVinChars));
  out.notes = null_as_empty(body, "notes", fields.text("notes", http::Presence::Optional, kNotesChars));
  if (!fields.ok()) return kcrm::fail(*fields.error());
  // The plate is checked before the VIN, so a body with both wrong answers INVALID_PLATE.
  if (plate) {
    out.plate = vehicle_plate(*plate);
    if (!out.plate) return kcrm::fail(http::error_reply(400, "INVALID_PLATE"));
  }
  if (vin) {
    out.vin = vehicle_vin(*vin);
    if (!out.vin) return kcrm::fail(http::error_reply(400, "INVALID_VIN"));
  }
  return out;
}

std::optional<http::Response> phone_taken(store::Connection& db, const std::string& station_id,
                                          const std::string& phone, const std::string& except_customer_id) {
  std::string key = phone_key(phone);
  // No phone never conflicts with another customer.
  if (key.empty()) return std::nullopt;
  // The SQL only narrows the search to stored phones whose digits end in the key's last 10 digits;
  // each candidate is then keyed again in C++, and only an equal key counts. For key "79161234567"
  // the tail is "9161234567".
  std::string tail = key.size() > 10 ? key.substr(key.size() - 10) : key;
  auto rows = db.prepare(
      "SELECT phone FROM customers WHERE station_id = ?1 AND id <> ?2 AND phone <> '' "
      "AND crm_digits(phone) LIKE ?3");
  rows.bind(1, station_id).bind(2, except_customer_id).bind(3, "%" + tail);
  while (rows.step()) {
    if (phone_key(rows.text(0)) == key) {
      rows.run();
      return http::error_reply(409, "CUSTOMER_PHONE_EXISTS");
    }
  }
  return std::nullopt;
}

std::optional<http::Response> vehicle_identity_taken(store::Connection& db, const std::string& station_id,
                                                     const std::string& vin, const std::string& plate,
                                                     const std::string& except_vehicle_id) {
  if (!vin.empty()) {
    // UPPER on the column matches stored VINs in any case against the upper-case form that
    // vehicle_vin produces.
    auto rows = db.prepare("SELECT 1 FROM vehicles WHERE station_id = ?1 AND id <> ?2 AND UPPER(vin) = ?3");
    rows.bind(1, station_id).bind(2, except_vehicle_id).bind(3, vin);
    bool taken = rows.has_row();
    if (taken) return http::error_reply(409, "VEHICLE_VIN_EXISTS");
  }
  if (!plate.empty()) {
    // Both sides are compacted and folded, so "a123bc 777" stored earlier conflicts with a new
    // "А123ВС777".
    auto rows = db.prepare(
        "SELECT 1 FROM vehicles WHERE station_id = ?1 AND id <> ?2 AND plate IS NOT NULL "
        "AND crm_fold(REPLACE(REPLACE(plate, ' ', ''), '-', '')) = ?3");
    rows.bind(1, station_id).bind(2, except_vehicle_id).bind(3, plate_key(plate));
    bool taken = rows.has_row();
    if (taken) return http::error_reply(409, "VEHICLE_PLATE_EXISTS");
  }
  return std::nullopt;
}

}  // namespace crmapi::api
