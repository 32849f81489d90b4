#include "store/schema/schema.h"

namespace crmapi::store::schema {

// A notification belongs to a station and reaches all of its people, or one of them when user_id is
// set; each person's read mark is a row of its own.
const std::string_view kNotifications = R"sql(
CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  href TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX notifications_station_created ON notifications(station_id, created_at);

CREATE TABLE notification_reads (
  notification_id TEXT NOT NULL REFERENCES notifications(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  read_at INTEGER NOT NULL,
  PRIMARY KEY (notification_id, user_id)
) WITHOUT ROWID;
)sql";

}  // namespace crmapi::store::schema
