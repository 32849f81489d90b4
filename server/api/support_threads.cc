// Support conversations in storage: threads, their messages and the greeting.
#include "api/support_threads.h"

#include <algorithm>
#include <unordered_map>

#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api::support {

namespace {

using nlohmann::json;

// The column order is the one thread_head reads by index 0 to 7, so both must change together.
constexpr std::string_view kThreadColumns =
    "t.id, t.user_name, t.user_phone, t.user_email, t.avatar, t.status, t.updated_at, t.unread_by_admin";

json thread_head(const store::Statement& row) {
  return {{"id", row.text(0)},
          {"userName", row.text(1)},
          {"userPhone", row.text(2)},
          {"userEmail", row.text(3)},
          {"avatar", row.text(4)},
          {"status", row.text(5)},
          {"updatedAt", core::iso_moscow(row.integer(6))},
          {"unreadByAdmin", row.integer(7)},
          {"messages", json::array()}};
}

// first is the index of the message id column: list_threads passes 1 because its column 0 is the
// thread id, and thread_json passes 0.
json message_json(const store::Statement& row, int first) {
  return {{"id", row.text(first)},
          {"author", row.text(first + 1)},
          {"text", row.text(first + 2)},
          {"createdAt", core::iso_moscow(row.integer(first + 3))}};
}

void insert_message(store::Connection& db, const std::string& thread_id, std::string_view author,
                    std::string_view text, std::int64_t at) {
  db.prepare("INSERT INTO support_messages (id, thread_id, author, text, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, core::new_uuid())
      .bind(2, thread_id)
      .bind(3, author)
      .bind(4, text)
      .bind(5, at)
      .run();
}

// A button is attached only when both its label and its URL are non-empty; otherwise the greeting
// goes out as plain text.
std::string greeting_text(const Greeting& greeting) {
  if (greeting.button_label.empty() || greeting.button_url.empty()) return greeting.first_message;
  return action_message(greeting.first_message, greeting.button_label, greeting.button_url);
}

std::string trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(start, end - start + 1));
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Called on a host already lowered by lower_ascii, so upper-case letters never reach it; any byte
// from 0x80 upward passes.
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '[' ||
         c == ']' || c == '_' || c == '@' || c == '%' || c == '!' || c == '$' || c == '&' || c == '\'' ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == '~' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Every byte up to 0x20 counts, so the space, tab and newline are all covered, and 0x7F as well.
bool has_space_or_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

}  // namespace

// Two queries instead of one per thread. Thread heads come newest change first, and index maps
// each id to its array position. All messages are then read in a single pass and appended to their
// thread through that index. A message whose thread id is missing from the index is skipped.
json list_threads(store::Connection& db) {
  json threads = json::array();
  std::unordered_map<std::string, std::size_t> index;
  auto heads = db.prepare("SELECT " + std::string(kThreadColumns) +
                          " FROM support_threads t ORDER BY t.updated_at DESC, t.rowid DESC");
  while (heads.step()) {
    index.emplace(heads.text(0), threads.size());
    threads.push_back(thread_head(heads));
  }
  auto messages = db.prepare(
      "SELECT m.thread_id, m.id, m.author, m.text, m.created_at FROM support_messages m "
      "ORDER BY m.thread_id, m.created_at, m.rowid");
  while (messages.step()) {
    auto found = index.find(messages.text(0));
    if (found != index.end()) threads[found->second]["messages"].push_back(message_json(messages, 1));
  }
  return threads;
}

json thread_json(store::Connection& db, const std::string& thread_id) {
  auto head = db.prepare("SELECT " + std::string(kThreadColumns) + " FROM support_threads t WHERE t.id = ?1");
  head.bind(1, thread_id);
  // An unknown id returns JSON null, which the header promises and the realtime side forwards as
  // is.
  if (!head.step()) return nullptr;
  json thread = thread_head(head);
  auto messages = db.prepare(
      "SELECT m.id, m.author, m.text, m.created_at FROM support_messages m WHERE m.thread_id = ?1 "
      "ORDER BY m.created_at, m.rowid");
  messages.bind(1, thread_id);
  while (messages.step()) thread["messages"].push_back(message_json(messages, 0));
  return thread;
}

// A signed-in writer is looked up by user id; any other writer by guest key hash. A writer with
// neither binds an empty string.
std::optional<std::string> thread_of(store::Connection& db, const Writer& writer) {
  auto query = writer.user_id ? db.prepare("SELECT id FROM support_threads WHERE user_id = ?1")
                              : db.prepare("SELECT id FROM support_threads WHERE guest_key_hash = ?1");
  query.bind(1, writer.user_id ? *writer.user_id : writer.guest_key_hash.value_or(""));
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

std::string add_user_message(store::Connection& db, const Writer& writer, std::string_view text) {
  // The lookup, the optional thread creation, both inserts and the status update all commit
  // together or not at all.
  store::Transaction tx(db, store::TxMode::Immediate);
  std::int64_t now = core::now_ms();
  std::optional<std::string> thread_id = thread_of(db, writer);
  bool first = !thread_id;
  if (first) {
    thread_id = core::new_uuid();
    // guest_key_hash is stored only for guests. ?8 fills both created_at and updated_at with the
    // same now.
    db.prepare(
          "INSERT INTO support_threads (id, user_id, guest_key_hash, user_name, user_phone, user_email, avatar, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
        .bind(1, *thread_id)
        .bind(2, writer.user_id)
        .bind(3, writer.user_id ? std::nullopt : writer.guest_key_hash)
        .bind(4, writer.name)
        .bind(5, writer.phone)
        .bind(6, writer.email)
        .bind(7, avatar_of(writer.name))
        .bind(8, now)
        .run();
  }
  insert_message(db, *thread_id, "user", text, now);
  // The greeting shares the user message's timestamp. The readers order by created_at and then
  // rowid, so the greeting, inserted second, always lists after it.
  if (first) insert_message(db, *thread_id, "admin", greeting_text(load_greeting(db)), now);
  // Every user message reopens the thread, adds one to the unread count and moves updated_at,
  // which puts the thread first in list_threads.
  db.prepare(
        "UPDATE support_threads SET status = 'open', unread_by_admin = unread_by_admin + 1, updated_at = ?2 "
        "WHERE id = ?1")
      .bind(1, *thread_id)
      .bind(2, now)
      .run();
  tx.commit();
  return *thread_id;
}

bool add_admin_reply(store::Connection& db, const std::string& thread_id, std::string_view text) {
  store::Transaction tx(db, store::TxMode::Immediate);
  std::int64_t now = core::now_ms();
  db.prepare("UPDATE support_threads SET updated_at = ?2 WHERE id = ?1").bind(1, thread_id).bind(2, now).run();
  // No row updated means there is no such thread. The function returns before inserting or
  // committing, so no message is written.
  if (db.changes() == 0) return false;
  insert_message(db, thread_id, "admin", text, now);
  tx.commit();
  return true;
}

bool mark_read(store::Connection& db, const std::string& thread_id) {
  db.prepare("UPDATE support_threads SET unread_by_admin = 0 WHERE id = ?1").bind(1, thread_id).run();
  // True when the id matched a thread row.
  return db.changes() > 0;
}

bool close_thread(store::Connection& db, const std::string& thread_id) {
  db.prepare("UPDATE support_threads SET status = 'closed', updated_at = ?2 WHERE id = ?1")
      .bind(1, thread_id)
      .bind(2, core::now_ms())
      .run();
  return db.changes() > 0;
}

Greeting load_greeting(store::Connection& db) {
  auto query = db.prepare("SELECT first_message, button_label, button_url FROM support_settings WHERE id = 1");
  // With no settings row, the default greeting is used, with no button.
  if (!query.step()) return Greeting{std::string(kDefaultGreeting), {}, {}};
  return Greeting{query.text(0), query.text(1), query.text(2)};
}

void save_greeting(store::Connection& db, const Greeting& greeting) {
  // The settings keep a single row with id 1; saving inserts it the first time and overwrites it
  // afterwards.
  db.prepare(
        "INSERT INTO support_settings (id, first_message, button_label, button_url, updated_at) "
        "VALUES (1, ?1, ?2, ?3, ?4) ON CONFLICT (id) DO UPDATE SET first_message = excluded.first_message, "
        "button_label = excluded.button_label, button_url = excluded.button_url, updated_at = excluded.updated_at")
      .bind(1, greeting.first_message)
      .bind(2, greeting.button_label)
      .bind(3, greeting.button_url)
      .bind(4, core::now_ms())
      .run();
}

json greeting_json(const Greeting& greeting) {
  return {{"firstMessage", greeting.first_message},
          {"buttonLabel", greeting.button_label},
          {"buttonUrl", greeting.button_url}};
}

std::string action_message(std::string_view text, std::string_view button_label, std::string_view url) {
  // Text and label are trimmed, but the URL is kept exactly as given. The replace error handler
  // makes dump substitute invalid UTF-8 instead of throwing.
  json payload = {{"text", trimmed(text)}, {"buttonLabel", trimmed(button_label)}, {"url", std::string(url)}};
  return std::string(kActionMarker) + payload.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> safe_link(std::string_view text) {
  std::string link = trimmed(text);
  // An empty link yields an empty string, not nothing: the rule accepts "no link".
  if (link.empty()) return link;
  if (link.front() == '/') {
    // A second character of '/' or '\' rejects the path, so "//x.org" and "/\x.org" give nothing,
    // while "/help" is kept.
    if (link.size() > 1 && (link[1] == '/' || link[1] == '\\')) return std::nullopt;
    if (has_space_or_control(link)) return std::nullopt;
    return link;
  }
  if (lower_ascii(link.substr(0, 4)) == "www.") link = "https://" + link;
  std::size_t scheme_end = link.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  std::string scheme = lower_ascii(link.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (has_space_or_control(link)) return std::nullopt;
  std::size_t host_start = scheme_end + 3;
  std::size_t host_end = link.find_first_of("/?#", host_start);
  if (host_end == std::string::npos) host_end = link.size();
  std::string host = lower_ascii(link.substr(host_start, host_end - host_start));
  if (host.empty() || !std::all_of(host.begin(), host.end(), host_char)) return std::nullopt;
  std::string rest = link.substr(host_end);
  if (rest.empty() || rest.front() != '/') rest.insert(0, "/");
  return scheme + "://" + host + rest;
}

std::string avatar_of(std::string_view name) {
  std::size_t start = name.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  auto lead = static_cast<unsigned char>(name[start]);
  // The byte length comes from the UTF-8 lead byte. For a name of "  Анна", the lead byte of "А"
  // lies between 0x80 and 0xDF, so two bytes are returned.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return std::string(name.substr(start, length));
}

bool action_links_safe(std::string_view text) {
  // Only a text with the marker whose JSON object holds a url that is neither missing nor null is
  // judged. A non-string url, or one that safe_link rejects, fails.
  if (!text.starts_with(kActionMarker)) return true;
  auto payload = json::parse(text.substr(kActionMarker.size()), nullptr, false);
  if (payload.is_discarded() || !payload.is_object()) return true;  // read as a plain message
  auto url = payload.find("url");
  if (url == payload.end() || url->is_null()) return true;
  return url->is_string() && safe_link(url->get_ref<const std::string&>()).has_value();
}

}  // namespace crmapi::api::support
