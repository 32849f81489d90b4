/*
 * Seeds the support desk's demo: saves the greeting, then writes conversations whose messages are
 * timed in minutes before now_ms. seed_support_demo describes each conversation as a ThreadSeed
 * and hands it to insert_thread, which writes the thread row and then its messages. The client's
 * thread is written only when a user with the given phone exists; the three guest threads are
 * always written.
 */
#include "seed/demo_support.h"

#include <vector>

#include "api/support_threads.h"
#include "core/crypto.h"

namespace crmapi::seed {

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;

// The message is dated now minus minutes_ago minutes.
struct MessageSeed {
  const char* author;
  std::string text;
  int minutes_ago;
};

// messages must be non-empty and oldest first: the first message sets the thread's creation time
// and the last its update time.
struct ThreadSeed {
  std::string name;
  std::string phone;
  std::string email;
  const char* status;
  // Stored as unread_by_admin.
  int unread;
  std::vector<MessageSeed> messages;
};

void insert_thread(store::Connection& db, const std::optional<std::string>& user_id, const ThreadSeed& seed,
                   std::int64_t now) {
  std::string id = core::new_uuid();
  std::int64_t created = now - seed.messages.front().minutes_ago * kMinuteMs;
  std::int64_t updated = now - seed.messages.back().minutes_ago * kMinuteMs;
  std::optional<std::string> guest_hash;
  // A guest thread has no user id, so it gets the hash of a fresh random token instead. The token
  // itself is discarded here.
  if (!user_id) guest_hash = core::sha256_hex(core::new_session_token());
  db.prepare(
        "INSERT INTO support_threads (id, user_id, guest_key_hash, user_name, user_phone, user_email, avatar, status, "
        "unread_by_admin, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
      .bind(1, id)
      .bind(2, user_id)
      .bind(3, guest_hash)
      .bind(4, seed.name)
      .bind(5, seed.phone)
      .bind(6, seed.email)
      .bind(7, api::support::avatar_of(seed.name))
      .bind(8, seed.status)
      .bind(9, seed.unread)
      .bind(10, created)
      .bind(11, updated)
      .run();
  for (const MessageSeed& message : seed.messages) {
    db.prepare("INSERT INTO support_messages (id, thread_id, author, text, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, core::new_uuid())
        .bind(2, id)
        .bind(3, message.author)
        .bind(4, message.text)
        .bind(5, now - message.minutes_ago * kMinuteMs)
        .run();
  }
}

}  // namespace

void seed_support_demo(store::Connection& db, const std::string& client_phone, std::int64_t now_ms) {
  // Saved before any thread, so every thread quotes the same greeting. Its button points to "/".
  api::support::Greeting greeting{std::string(api::support::kDefaultGreeting), "Найти автосервис", "/"};
  api::support::save_greeting(db, greeting);
  // The admin's first reply in each thread, rendered with its button through action_message.
  std::string greeting_text =
      api::support::action_message(greeting.first_message, greeting.button_label, greeting.button_url);

  std::optional<std::string> client_id;
  {
    auto query = db.prepare("SELECT id, name FROM users WHERE phone = ?1");
    query.bind(1, client_phone);
    // Looked up by the phone exactly as passed. With no match, client_id stays empty and the
    // client's thread is skipped.
    if (query.step()) client_id = query.text(0);
  }
  if (client_id) {
    insert_thread(db, client_id,
                  {"Пётр Васильев", client_phone, "", "open", 2,
                   {{"user", "Добрый день! Не могу найти, где посмотреть историю заказов.", 95},
                    {"admin", greeting_text, 95},
                    {"user", "И ещё: можно ли записаться на субботу?", 12}}},
                  now_ms);
  }
  insert_thread(db, std::nullopt,
                {"Анна", "+79161234567", "anna@example.ru", "open", 1,
                 {{"user", "Здравствуйте, сколько стоит замена масла на Kia Rio?", 40}, {"admin", greeting_text, 40}}},
                now_ms);
  insert_thread(db, std::nullopt,
                {"Гость", "", "", "open", 1,
                 {{"user", "Как оплатить ремонт картой?", 300},
                  {"admin", greeting_text, 300},
                  {"admin",
                   api::support::action_message("Оплата картой принимается в каждом автосервисе на площадке.",
                                                "Как это работает", "/"),
                   290},
                  {"user", "Спасибо! А онлайн?", 25}}},
                now_ms);
  // The one closed thread, about a day old, with nothing unread.
  insert_thread(db, std::nullopt,
                {"Михаил", "+79031112233", "", "closed", 0,
                 {{"user", "Подскажите часы работы поддержки.", 1440},
                  {"admin", greeting_text, 1440},
                  {"admin", "Мы отвечаем ежедневно с 9:00 до 21:00.", 1430},
                  {"user", "Понял, спасибо.", 1425}}},
                now_ms);
}

}  // namespace crmapi::seed
