#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace crmapi::api::support {

// The greeting sent automatically after a thread's first user message.
inline constexpr std::string_view kDefaultGreeting = "Здравствуйте! Чем я могу вам помочь?";
// A message text that carries a link button: this marker, then a JSON object.
inline constexpr std::string_view kActionMarker = "__KALDEROVIN_SUPPORT_ACTION_V1__:";
inline constexpr std::size_t kMaxMessageChars = 8000;
inline constexpr std::size_t kMaxGreetingChars = 2000;
inline constexpr std::size_t kMaxButtonLabelChars = 80;

// Who writes on the user side of a thread.
struct Writer {
  std::optional<std::string> user_id;         // a signed-in user
  std::optional<std::string> guest_key_hash;  // or a guest
  std::string name;
  std::string phone;
  std::string email;
};

struct Greeting {
  std::string first_message;
  std::string button_label;
  std::string button_url;
};

// Every thread with its messages, newest change first.
nlohmann::json list_threads(store::Connection& db);
// One thread, or null when there is none with that id.
nlohmann::json thread_json(store::Connection& db, const std::string& thread_id);

// The writer's thread id, if it has one.
std::optional<std::string> thread_of(store::Connection& db, const Writer& writer);

// Appends a user message to the writer's thread, creating the thread (and sending the greeting after
// its first message) or reopening a closed one. Returns the thread id.
std::string add_user_message(store::Connection& db, const Writer& writer, std::string_view text);

// The administrator's side; each returns false when the thread does not exist.
bool add_admin_reply(store::Connection& db, const std::string& thread_id, std::string_view text);
bool mark_read(store::Connection& db, const std::string& thread_id);
bool close_thread(store::Connection& db, const std::string& thread_id);

Greeting load_greeting(store::Connection& db);
void save_greeting(store::Connection& db, const Greeting& greeting);
nlohmann::json greeting_json(const Greeting& greeting);

// The first character of a name (a whole UTF-8 sequence), or empty: a thread's avatar.
std::string avatar_of(std::string_view name);

// The text of a message that carries a link button.
std::string action_message(std::string_view text, std::string_view button_label, std::string_view url);

// The link rule of buttons: trimmed; empty stays empty; a site path ("/…" but not "//") is kept;
// "www." gets "https://" in front; otherwise an absolute http(s) address with a host, scheme and host
// in lower case. Nothing when the text is none of these.
std::optional<std::string> safe_link(std::string_view text);

// False for an action message whose button link breaks the link rule; other texts pass.
bool action_links_safe(std::string_view text);

}  // namespace crmapi::api::support
