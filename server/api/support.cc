// The support desk of marketplace administrators: threads, answers, the greeting and the tickets
// that open the realtime channel. Every route is for administrators only.
#include <memory>

#include "api/support_routes.h"
#include "api/admin_route.h"
#include "api/support_desk.h"
#include "api/support_realtime.h"
#include "api/support_threads.h"
#include "http/json_body.h"

namespace crmapi::api {

namespace {

using nlohmann::json;
using support::SupportDesk;

using DeskHandler = std::function<http::Response(http::Request&, store::Connection&, const http::SessionUser&)>;

// Through the shared administrator check: 401 without a session, 403 ADMIN_ONLY for anyone else.
http::Handler desk_route(ApiContext& ctx, DeskHandler handler) {
  // Body::None leaves the body unread here, so handlers that need one parse it themselves with
  // parse_json_object. The handler sees only the request, the leased connection and the
  // administrator.
  return admin_route(ctx, Body::None, [handler = std::move(handler)](const AdminCall& call) {
    return handler(call.req, call.db, call.admin);
  });
}

http::Response thread_not_found() { return http::error_reply(404, "THREAD_NOT_FOUND"); }

http::Response bad_link() { return http::error_reply(400, "BAD_LINK"); }

// A change of one thread: the updated thread to the caller, the news to every listener.
using ThreadChange = bool (*)(store::Connection&, const std::string&);

// found is the change's own result: false means there is no such thread, so the reply is 404 and
// nothing is published. Otherwise publish only queues the news on the desk's feed, and the reply
// reads the thread again from the same connection.
http::Response after_change(SupportDesk& desk, store::Connection& db, const std::string& thread_id, bool found) {
  if (!found) return thread_not_found();
  desk.feed.publish(thread_id);
  return http::json_reply(200, support::thread_json(db, thread_id));
}

// Wraps a plain function such as mark_read or close_thread; each handler holds its own copy of the
// shared desk pointer, so the desk lives as long as its routes.
DeskHandler change_route(std::shared_ptr<SupportDesk> desk, ThreadChange change) {
  return [desk, change](http::Request& req, store::Connection& db, const http::SessionUser&) {
    const std::string& id = req.params.at("id");
    return after_change(*desk, db, id, change(db, id));
  };
}

DeskHandler reply_route(std::shared_ptr<SupportDesk> desk) {
  return [desk](http::Request& req, store::Connection& db, const http::SessionUser&) -> http::Response {
    auto body = http::parse_json_object(req);
    if (!body) return body.error();
    http::FieldReader read(*body);
    // The text must hold 1 to kMaxMessageChars characters, and its action links must pass
    // action_links_safe before anything is stored; otherwise the reply is 400 BAD_LINK.
    auto text = read.text("text", http::Presence::Required, support::kMaxMessageChars, 1);
    if (!read.ok()) return *read.error();
    if (!support::action_links_safe(*text)) return bad_link();
    const std::string& id = req.params.at("id");
    return after_change(*desk, db, id, support::add_admin_reply(db, id, *text));
  };
}

http::Response get_settings(http::Request&, store::Connection& db, const http::SessionUser&) {
  return http::json_reply(200, support::greeting_json(support::load_greeting(db)));
}

http::Response put_settings(http::Request& req, store::Connection& db, const http::SessionUser&) {
  auto body = http::parse_json_object(req);
  if (!body) return body.error();
  http::FieldReader read(*body);
  // firstMessage is required and must not be empty; the button label and URL are optional.
  auto first_message = read.text("firstMessage", http::Presence::Required, support::kMaxGreetingChars, 1);
  auto label = read.text("buttonLabel", http::Presence::Optional, support::kMaxButtonLabelChars);
  auto url = read.text("buttonUrl", http::Presence::Optional, 2000);
  if (!read.ok()) return *read.error();
  // An absent URL is passed on as empty text. Whatever safe_link refuses gives 400 BAD_LINK and
  // saves nothing, and the greeting stores the link that safe_link returns rather than the raw
  // text.
  auto link = support::safe_link(url.value_or(""));
  if (!link) return bad_link();
  support::Greeting greeting{*first_message, label.value_or(""), *link};
  support::save_greeting(db, greeting);
  return http::json_reply(200, support::greeting_json(greeting));
}

// Issues a ticket tied to the calling administrator's id for opening the realtime channel;
// expiresInSeconds reports the ticket book's lifetime.
DeskHandler ticket_route(std::shared_ptr<SupportDesk> desk) {
  return [desk](http::Request&, store::Connection&, const http::SessionUser& user) {
    return http::json_reply(200, {{"ticket", desk->tickets.issue(user.id)},
                                  {"expiresInSeconds", desk->tickets.lifetime().count()}});
  };
}

}  // namespace

void register_support_routes(http::Router& router, ApiContext& ctx) {
  // One desk serves all these routes and the realtime namespace, so a change made over HTTP
  // reaches the sockets subscribed through that namespace.
  auto desk = std::make_shared<SupportDesk>(ctx.db());
  router.get("/admin/support/threads", desk_route(ctx, [](http::Request&, store::Connection& db,
                                                           const http::SessionUser&) {
               // The thread list only reads, so it needs no desk.
               return http::json_reply(200, support::list_threads(db));
             }));
  router.post("/admin/support/threads/:id/read", desk_route(ctx, change_route(desk, support::mark_read)));
  router.post("/admin/support/threads/:id/close", desk_route(ctx, change_route(desk, support::close_thread)));
  router.post("/admin/support/threads/:id/reply", desk_route(ctx, reply_route(desk)));
  router.get("/admin/support/settings", desk_route(ctx, get_settings));
  router.put("/admin/support/settings", desk_route(ctx, put_settings));
  router.post("/admin/support/realtime-ticket", desk_route(ctx, ticket_route(desk)));

  // The realtime endpoint carries the support namespace, which is built with the same desk.
  auto endpoint = std::make_shared<http::RealtimeEndpoint>();
  endpoint->add_namespace(std::string(support::kNamespace), support::make_support_namespace(ctx, desk));
  router.set_realtime(std::move(endpoint));
}

}  // namespace crmapi::api
