/*
 * Builds a station with its own owner, calendar settings and resources, so that booking tests
 * start from a known, empty calendar. make creates the user and station directly in the store
 * under a database lease, then drops the lease and signs the owner in. It then sets up settings
 * and resources over HTTP with that token. call and booking are the helpers every test uses
 * afterwards.
 */
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/crypto.h"
#include "core/time.h"
#include "store/accounts.h"
#include "tests/test_server.h"

namespace crmapi::testing {

// A fresh approved station of its own, so the booking tests neither see nor disturb the demo data:
// open every day 09:00–18:00 with hourly steps, two bays and one master.
struct CalendarStation {
  std::string station_id;
  std::string token;
  std::string bay_a;
  std::string bay_b;
  std::string master;

  // Sends the owner's token unless as names another one. A null body is sent as an empty string.
  Reply call(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr,
             const std::string& as = {}) const {
    std::vector<std::string> headers = {"Authorization: Bearer " + (as.empty() ? token : as),
                                        "Content-Type: application/json"};
    return World::get().client().send(method, path, body.is_null() ? std::string() : body.dump(), headers);
  }

  // Tomorrow (Moscow) at the given hour, as epoch ms and ISO text.
  static std::int64_t tomorrow_at(int hour, int minute = 0) {
    // Today's Moscow midnight plus one day plus the offset. For hour 10, minute 30, that is 630
    // minutes after tomorrow's midnight.
    return core::moscow_day_start(core::now_ms()) + core::kDayMs + (hour * 60LL + minute) * 60 * 1000;
  }

  nlohmann::json booking(const std::string& bay, std::int64_t starts, int minutes = 60) const {
    return {{"resourceId", bay},         {"startsAt", core::iso_moscow(starts)}, {"durationMin", minutes},
            {"clientName", "Тестов Тест"}, {"phone", "+79990001122"},           {"workLabel", "Замена масла"}};
  }

  // Throws on any failed step, so a broken setup stops the test at once. Each test passes a phone
  // of its own.
  static CalendarStation make(const std::string& owner_phone) {
    World& world = World::get();
    seed::Credential owner{owner_phone, core::new_password(), "Владелец", ""};
    CalendarStation out;
    {
      auto lease = world.db().lease();
      auto user = store::create_user(*lease, {owner.phone, owner.name, "SERVICE", owner.password});
      if (!user) throw std::runtime_error(user.error());
      auto station = store::create_station(*lease, owner.phone, "Тестовый сервис", "APPROVED");
      if (!station) throw std::runtime_error(station.error());
      out.station_id = *station;
    }
    out.token = world.login(owner);
    // Weekdays 1 to 7, opening at minute 540 (09:00) and closing at 1080 (18:00), with hourly
    // steps, hour-long jobs and a seven-day horizon.
    auto settings = out.call("PUT", "/partner/native-crm/settings",
                             {{"enabled", true}, {"weekDays", {1, 2, 3, 4, 5, 6, 7}}, {"opensMinute", 540},
                              {"closesMinute", 1080}, {"stepMinutes", 60}, {"durationMin", 60}, {"horizonDays", 7}});
    if (settings.status != 200) throw std::runtime_error("settings: " + settings.body);
    // Each resource must answer 201. Its id is what bookings refer to.
    auto add = [&](const char* name, const char* kind) {
      auto reply = out.call("POST", "/partner/native-crm/resources", {{"name", name}, {"kind", kind}});
      if (reply.status != 201) throw std::runtime_error("resource: " + reply.body);
      return reply.json()["id"].get<std::string>();
    };
    out.bay_a = add("Пост А", "POST");
    out.bay_b = add("Пост Б", "POST");
    out.master = add("Мастер", "MASTER");
    return out;
  }
};

}  // namespace crmapi::testing
