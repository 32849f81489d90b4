// The "/support" realtime namespace.
//
// Connecting: an administrator's desk sends `auth: {ticket}` with a ticket from
// POST /admin/support/realtime-ticket (one use, short-lived); a wrong or spent ticket is refused with
// connect_error "TICKET_INVALID". Without a ticket the socket is the public chat's: a signed-in user
// (the session cookie or bearer token of the handshake) or a guest.
//
// Events, client to server:
//   support:join-admin  {}                        subscribes an administrator's socket to the feed; any
//                                                 other socket gets nothing
//   support:join        {guestKey?, name?, phone?, email?}
//                                                 the user side; a guest's known key finds its thread,
//                                                 else a new key is issued (name and contacts are a
//                                                 guest's own, used when its thread starts)
//   support:message     {text}                    a message to the caller's own thread
// Events, server to client:
//   support:threads     [thread…]                 the complete list, newest first, to an administrator
//                                                 after support:join-admin
//   support:thread-changed  thread                to administrators after every change: the changed
//                                                 thread with all its messages
//   support:session     {guest, guestKey}         answers support:join; a guest keeps the key
//   support:thread      thread | null             the caller's own thread after join and every change
//   support:error       {error}                   a refused event (NOT_JOINED, VALIDATION_ERROR, BAD_LINK,
//                                                 RATE_LIMITED with retryAfterSeconds: the writer or its
//                                                 address sent too many messages)
#include "api/support_realtime.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "api/support_threads.h"
#include "core/crypto.h"
#include "http/json_body.h"

namespace crmapi::api::support {

namespace {

using nlohmann::json;

constexpr std::string_view kErrorEvent = "support:error";

// What a socket is known as, set at connect and at join (read and changed on the socket's own strand).
struct Caller {
  bool admin = false;
  std::optional<http::SessionUser> user;
  std::optional<Writer> writer;  // after support:join
};

std::string owner_key(const Writer& writer) {
  return writer.user_id ? "user:" + *writer.user_id : "guest:" + writer.guest_key_hash.value_or("");
}

bool well_formed_key(std::string_view key) {
  return key.size() == 43 && std::all_of(key.begin(), key.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
         });
}

class SupportNamespace : public http::SocketIoNamespace {
 public:
  SupportNamespace(ApiContext& ctx, std::shared_ptr<SupportDesk> desk) : ctx_(ctx), desk_(std::move(desk)) {}

  std::optional<std::string> on_connect(http::SocketIoSocket& socket, const json& auth) override {
    auto lease = ctx_.db().lease();
    Caller caller;
    if (auth.contains("ticket")) {
      const json& ticket = auth["ticket"];
      auto user_id = ticket.is_string() ? desk_->tickets.redeem(ticket.get<std::string>()) : std::nullopt;
      if (!user_id || !is_active_admin(*lease, *user_id)) return "TICKET_INVALID";
      caller.admin = true;
    } else {
      caller.user = ctx_.auth().session_user(socket.handshake(), *lease);
    }
    socket.set_state(std::move(caller));
    return std::nullopt;
  }

  void on_event(const std::shared_ptr<http::SocketIoSocket>& socket, const std::string& name,
                const json& payload) override {
    auto caller = socket->state<Caller>();
    if (!caller) return;
    if (name == "support:join-admin") return join_admin(socket, *caller);
    if (name == "support:join") return join(socket, *caller, payload);
    if (name == "support:message") return message(socket, *caller, payload);
  }

  void on_disconnect(const std::shared_ptr<http::SocketIoSocket>& socket) override { desk_->feed.remove(*socket); }

 private:
  static bool is_active_admin(store::Connection& db, const std::string& user_id) {
    auto query = db.prepare("SELECT 1 FROM users WHERE id = ?1 AND role = 'ADMIN' AND active = 1");
    query.bind(1, user_id);
    return query.has_row();
  }

  void join_admin(const std::shared_ptr<http::SocketIoSocket>& socket, const Caller& caller) {
    if (!caller.admin) return;
    desk_->feed.add_admin(socket);
  }

  void join(const std::shared_ptr<http::SocketIoSocket>& socket, Caller& caller, const json& payload) {
    if (caller.admin || caller.writer) return;
    auto lease = ctx_.db().lease();
    Writer writer;
    std::string guest_key;
    if (caller.user) {
      writer.user_id = caller.user->id;
      writer.name = caller.user->name;
      writer.phone = caller.user->phone;
    } else {
      json fields = payload.is_object() ? payload : json::object();
      http::FieldReader read(fields);
      auto given_key = read.text("guestKey", http::Presence::Optional, 64);
      auto name = read.text("name", http::Presence::Optional, 80);
      auto phone = read.text("phone", http::Presence::Optional, 32);
      auto email = read.text("email", http::Presence::Optional, 120);
      if (!read.ok()) return refuse(*socket, "VALIDATION_ERROR");
      if (given_key && well_formed_key(*given_key)) {
        Writer known;
        known.guest_key_hash = core::sha256_hex(*given_key);
        if (thread_of(*lease, known)) guest_key = *given_key;
      }
      if (guest_key.empty()) guest_key = core::new_session_token();
      writer.guest_key_hash = core::sha256_hex(guest_key);
      writer.name = name && !name->empty() ? *name : "Гость";
      writer.phone = phone.value_or("");
      writer.email = email.value_or("");
    }
    caller.writer = writer;
    desk_->feed.add_writer(owner_key(writer), socket);
    json session = {{"guest", !caller.user}, {"guestKey", guest_key.empty() ? json(nullptr) : json(guest_key)}};
    socket->emit("support:session", session);
    auto thread_id = thread_of(*lease, writer);
    socket->emit(kOwnThreadEvent, thread_id ? thread_json(*lease, *thread_id) : json(nullptr));
  }

  void message(const std::shared_ptr<http::SocketIoSocket>& socket, const Caller& caller, const json& payload) {
    if (!caller.writer) return refuse(*socket, "NOT_JOINED");
    json fields = payload.is_object() ? payload : json::object();
    http::FieldReader read(fields);
    auto text = read.text("text", http::Presence::Required, kMaxMessageChars, 1);
    if (!read.ok() || !text) return refuse(*socket, "VALIDATION_ERROR");
    if (!action_links_safe(*text)) return refuse(*socket, "BAD_LINK");
    if (auto wait = desk_->limiter.take(owner_key(*caller.writer), socket->handshake().remote_address)) {
      auto seconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
      return socket->emit(kErrorEvent, {{"error", "RATE_LIMITED"}, {"retryAfterSeconds", seconds}});
    }
    std::string thread_id;
    {
      auto lease = ctx_.db().lease();
      thread_id = add_user_message(*lease, *caller.writer, *text);
    }
    desk_->feed.publish(thread_id);
  }

  static void refuse(const http::SocketIoSocket& socket, std::string_view code) {
    socket.emit(kErrorEvent, {{"error", code}});
  }

  ApiContext& ctx_;
  std::shared_ptr<SupportDesk> desk_;
};

}  // namespace

std::shared_ptr<http::SocketIoNamespace> make_support_namespace(ApiContext& ctx, std::shared_ptr<SupportDesk> desk) {
  return std::make_shared<SupportNamespace>(ctx, std::move(desk));
}

}  // namespace crmapi::api::support
