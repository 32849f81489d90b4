#include "store/schema/schema.h"

namespace crmapi::store::schema {

// A conversation belongs to one signed-in user or to one guest, known by the hash of the key the
// guest's browser keeps. unread_by_admin counts user messages since the administrator last read it.
const std::string_view kSupport = R"sql(
CREATE TABLE support_threads (
  id TEXT PRIMARY KEY,
  user_id TEXT UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  guest_key_hash TEXT UNIQUE,
  user_name TEXT NOT NULL,
  user_phone TEXT NOT NULL DEFAULT '',
  user_email TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'closed')),
  unread_by_admin INTEGER NOT NULL DEFAULT 0 CHECK (unread_by_admin >= 0),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  CHECK ((user_id IS NULL) <> (guest_key_hash IS NULL))
);
CREATE INDEX support_threads_updated ON support_threads(updated_at);

CREATE TABLE support_messages (
  id TEXT PRIMARY KEY,
  thread_id TEXT NOT NULL REFERENCES support_threads(id) ON DELETE CASCADE,
  author TEXT NOT NULL CHECK (author IN ('admin', 'user')),
  text TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX support_messages_thread ON support_messages(thread_id, created_at);

CREATE TABLE support_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  first_message TEXT NOT NULL,
  button_label TEXT NOT NULL DEFAULT '',
  button_url TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL
);
)sql";

}  // namespace crmapi::store::schema
