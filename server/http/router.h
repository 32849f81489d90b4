#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace crmapi::http {

class RealtimeEndpoint;

using Handler = std::function<Response(Request&)>;

// Routes by method and path pattern: "/partner/native-crm/leads/:id" binds one segment to "id".
// A path that matches with another method answers 405; no match answers 404.
class Router {
 public:
  void add(Method method, std::string_view pattern, Handler handler);
  void get(std::string_view pattern, Handler handler) { add(Method::Get, pattern, std::move(handler)); }
  void post(std::string_view pattern, Handler handler) { add(Method::Post, pattern, std::move(handler)); }
  void put(std::string_view pattern, Handler handler) { add(Method::Put, pattern, std::move(handler)); }
  void patch(std::string_view pattern, Handler handler) { add(Method::Patch, pattern, std::move(handler)); }
  void del(std::string_view pattern, Handler handler) { add(Method::Delete, pattern, std::move(handler)); }
  // Everything at or under the prefix ("/uploads/") for GET and HEAD; the handler reads req.path.
  void get_prefix(std::string_view prefix, Handler handler);

  // HEAD runs the GET route; the server drops the body.
  Response dispatch(Request& request) const;

  // The realtime endpoint that WebSocket upgrades at /socket.io/ reach, if any.
  void set_realtime(std::shared_ptr<const RealtimeEndpoint> endpoint) { realtime_ = std::move(endpoint); }
  const RealtimeEndpoint* realtime() const { return realtime_.get(); }

 private:
  struct Route {
    Method method;
    std::vector<std::string> segments;
    Handler handler;
  };
  struct PrefixRoute {
    std::string prefix;
    Handler handler;
  };
  std::vector<Route> routes_;
  std::vector<PrefixRoute> prefixes_;
  std::shared_ptr<const RealtimeEndpoint> realtime_;
};

}  // namespace crmapi::http
