/*
 * Creates and looks up the accounts behind stations: users, stations with their main branch and
 * schedule settings, station status changes and employee invitations. Each function checks its
 * arguments first and reports expected problems as a failed Result with a message. Phones are
 * normalised before any lookup or insert, so users.phone holds a single form. create_station needs
 * an existing SERVICE user who owns no station yet. invite_employee needs an existing CLIENT
 * account and, when a master is given, a master of the same station.
 */
#include "store/accounts.h"

#include "core/crypto.h"
#include "core/phone.h"
#include "core/time.h"

namespace crmapi::store {

namespace {

// Expects an already normalised phone. Returns the user's id and fills role; with no match it
// returns nullopt and leaves role unchanged.
std::optional<std::string> user_id_by_phone(Connection& connection, const std::string& phone, std::string& role) {
  auto query = connection.prepare("SELECT id, role FROM users WHERE phone = ?1");
  query.bind(1, phone);
  if (!query.step()) return std::nullopt;
  std::string id = query.text(0);
  role = query.text(1);
  query.run();
  return id;
}

}  // namespace

// Checks run in this order: phone, role, name, password length, then phone uniqueness. The
// password is stored only as its hash.
kcrm::Result<std::string> create_user(Connection& connection, const NewUser& user) {
  auto phone = core::normalise_phone(user.phone);
  if (!phone) return kcrm::fail("the phone must be a Russian number such as +79161234567");
  if (user.role != "SERVICE" && user.role != "CLIENT" && user.role != "ADMIN") {
    return kcrm::fail("the role must be SERVICE, CLIENT or ADMIN");
  }
  if (user.name.empty()) return kcrm::fail("the name must not be empty");
  // size() counts bytes, not characters.
  if (user.password.size() < 8) return kcrm::fail("the password must have at least 8 characters");
  std::string existing_role;
  if (user_id_by_phone(connection, *phone, existing_role)) return kcrm::fail("a user with this phone exists already");
  std::string id = core::new_uuid();
  connection
      .prepare(
          "INSERT INTO users (id, phone, name, role, password_hash, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, id)
      .bind(2, *phone)
      .bind(3, user.name)
      .bind(4, user.role)
      .bind(5, core::hash_password(user.password))
      .bind(6, core::now_ms())
      .run();
  return id;
}

kcrm::Result<std::string> create_station(Connection& connection, std::string_view owner_phone, std::string_view name,
                                         std::string_view crm_status) {
  auto phone = core::normalise_phone(owner_phone);
  if (!phone) return kcrm::fail("the owner phone is not a valid number");
  if (name.empty()) return kcrm::fail("the station name must not be empty");
  // Only these three statuses are accepted, the same set set_station_status allows.
  if (crm_status != "PENDING" && crm_status != "APPROVED" && crm_status != "SUSPENDED") {
    return kcrm::fail("the status must be PENDING, APPROVED or SUSPENDED");
  }
  std::string role;
  auto owner = user_id_by_phone(connection, *phone, role);
  if (!owner) return kcrm::fail("no user with the phone " + *phone);
  // Only a SERVICE account may own a station; CLIENT and ADMIN accounts are refused.
  if (role != "SERVICE") return kcrm::fail("a station owner must have the role SERVICE");
  {
    auto query = connection.prepare("SELECT 1 FROM stations WHERE owner_user_id = ?1");
    query.bind(1, *owner);
    // An owner may have at most one station.
    bool exists = query.has_row();
    if (exists) return kcrm::fail("this account owns a station already");
  }
  std::int64_t now = core::now_ms();
  std::string id = core::new_uuid();
  // The station, its main branch and its schedule settings are inserted together and committed
  // only at commit().
  Transaction tx(connection, TxMode::Immediate);
  connection
      .prepare("INSERT INTO stations (id, name, owner_user_id, crm_status, phone, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, id)
      .bind(2, name)
      .bind(3, *owner)
      .bind(4, crm_status)
      .bind(5, *phone)
      .bind(6, now)
      .run();
  connection
      .prepare("INSERT INTO branches (id, station_id, name, is_main, created_at) VALUES (?1, ?2, 'Основной филиал', 1, ?3)")
      .bind(1, core::new_uuid())
      .bind(2, id)
      .bind(3, now)
      .run();
  // Only station_id and updated_at are given, so every other setting takes its column default.
  connection.prepare("INSERT INTO schedule_settings (station_id, updated_at) VALUES (?1, ?2)").bind(1, id).bind(2, now).run();
  tx.commit();
  return id;
}

// The argument is first tried as a station id, then, if it parses as a phone, as the owner's
// phone.
kcrm::Result<std::string> find_station(Connection& connection, std::string_view id_or_owner_phone) {
  {
    auto query = connection.prepare("SELECT id FROM stations WHERE id = ?1");
    query.bind(1, id_or_owner_phone);
    if (query.step()) {
      std::string id = query.text(0);
      query.run();
      return id;
    }
  }
  // A string that is not a valid phone skips this lookup and goes straight to the failure.
  if (auto phone = core::normalise_phone(id_or_owner_phone)) {
    auto query = connection.prepare(
        "SELECT st.id FROM stations st JOIN users u ON u.id = st.owner_user_id WHERE u.phone = ?1");
    query.bind(1, *phone);
    if (query.step()) {
      std::string id = query.text(0);
      query.run();
      return id;
    }
  }
  return kcrm::fail("no station with the id or owner phone " + std::string(id_or_owner_phone));
}

kcrm::Result<void> set_station_status(Connection& connection, std::string_view station_id, std::string_view status) {
  if (status != "PENDING" && status != "APPROVED" && status != "SUSPENDED") {
    return kcrm::fail("the status must be PENDING, APPROVED or SUSPENDED");
  }
  connection.prepare("UPDATE stations SET crm_status = ?2 WHERE id = ?1").bind(1, station_id).bind(2, status).run();
  // Zero changed rows is reported as an unknown station.
  if (connection.changes() == 0) return kcrm::fail("no station " + std::string(station_id));
  return {};
}

kcrm::Result<std::string> invite_employee(Connection& connection, std::string_view station_id, std::string_view phone,
                                          std::string_view staff_role,
                                          const std::optional<std::string>& master_resource_id) {
  // The staff role is checked before the phone or account is looked up.
  if (staff_role != "MECHANIC" && staff_role != "DISPATCHER" && staff_role != "TEST_MANAGER") {
    return kcrm::fail("the staff role must be MECHANIC, DISPATCHER or TEST_MANAGER");
  }
  auto normalised = core::normalise_phone(phone);
  if (!normalised) return kcrm::fail("the employee phone is not a valid number");
  std::string role;
  auto user = user_id_by_phone(connection, *normalised, role);
  if (!user) return kcrm::fail("no user with the phone " + *normalised);
  // Employees keep their CLIENT account; SERVICE and ADMIN users cannot be invited.
  if (role != "CLIENT") return kcrm::fail("only a CLIENT account can be invited as an employee");
  if (master_resource_id) {
    // The master must be a MASTER resource of this same station; an absent id skips the check and
    // stores NULL.
    auto query = connection.prepare("SELECT 1 FROM resources WHERE id = ?1 AND station_id = ?2 AND kind = 'MASTER'");
    query.bind(1, *master_resource_id).bind(2, station_id);
    bool found = query.has_row();
    if (!found) return kcrm::fail("no master " + *master_resource_id + " in this station");
  }
  std::string id = core::new_uuid();
  try {
    connection
        .prepare(
            "INSERT INTO staff_members (id, station_id, user_id, role, master_resource_id, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, id)
        .bind(2, station_id)
        .bind(3, *user)
        .bind(4, staff_role)
        .bind(5, master_resource_id)
        .bind(6, core::now_ms())
        .run();
  } catch (const ConstraintError&) {
    // Any constraint failure on the insert maps to this single message.
    return kcrm::fail("this person is an employee of the station already, or the station does not exist");
  }
  return id;
}

}  // namespace crmapi::store
