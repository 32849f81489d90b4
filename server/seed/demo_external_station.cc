/*
 * Creates a second station whose owner keeps records in other software. It sets up a SERVICE user
 * with a new random password, an APPROVED station and an active, signed, verified partner listing.
 * It returns the owner's credentials, or the first error from user or station creation.
 */
#include "seed/demo_external_station.h"

#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "store/accounts.h"

namespace crmapi::seed {

using nlohmann::json;

kcrm::Result<Credential> seed_external_crm_station(store::Connection& db, std::int64_t now_ms) {
  // The password is generated per run, so the returned Credential is the only place it can be read
  // back.
  Credential owner{"+79991000041", core::new_password(), "Олег Соколов", ""};
  auto user = store::create_user(db, {owner.phone, owner.name, "SERVICE", owner.password});
  // Errors from user or station creation are passed up unchanged, and any rows already written
  // stay in the caller's transaction.
  if (!user) return kcrm::fail(user.error());
  auto station = store::create_station(db, owner.phone, "Автоцентр «Трасса»", "APPROVED");
  if (!station) return kcrm::fail(station.error());
  // The service, make and amenity lists are stored as JSON text produced by dump().
  db.prepare(
        "INSERT INTO partner_accounts (station_id, name, city, address, description, phone, lat, lng, service_ids, "
        "make_slugs, amenity_keys, status, contract_status, slug, verified, updated_at) VALUES (?1, "
        "'Автоцентр «Трасса»', 'Москва', 'Каширское шоссе, 61', 'Записи ведёт в своей программе автосервиса.', ?2, "
        "55.6402, 37.6954, ?3, ?4, ?5, 'ACTIVE', 'SIGNED', 'trassa', 1, ?6)")
      .bind(1, *station).bind(2, owner.phone)
      .bind(3, json::array({"svc-maintenance", "svc-diagnostics", "svc-brakes"}).dump())
      .bind(4, json::array({"kia", "hyundai", "renault"}).dump()).bind(5, json::array({"parking"}).dump())
      .bind(6, now_ms)
      .run();
  // Returns the owner's phone and plain password so the caller can sign in as this station.
  return owner;
}

}  // namespace crmapi::seed
