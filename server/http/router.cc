/*
 * Dispatches a request to a handler. Prefix routes are tried first in the order added, then
 * segment patterns in the order added, where a ":name" segment matches any non-empty segment and
 * is percent-decoded into request.params. A path that some route matches under another method
 * answers 405, and a path none matches answers 404.
 */
#include "http/router.h"

namespace crmapi::http {

namespace {

// Splits on '/', dropping one trailing slash: "/leads/42/" gives {"leads", "42"}, "/" gives
// nothing, and "/a//b" keeps an empty middle segment, which no ":name" segment accepts.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  // A path not starting with '/' gives no segments, so it can only match a pattern with no
  // segments.
  if (path.empty() || path.front() != '/') return out;
  path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);  // "/me/" is "/me"
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace

void Router::add(Method method, std::string_view pattern, Handler handler) {
  Route route{method, {}, std::move(handler)};
  for (std::string_view segment : split_path(pattern)) route.segments.emplace_back(segment);
  routes_.push_back(std::move(route));
}

void Router::get_prefix(std::string_view prefix, Handler handler) {
  prefixes_.push_back({std::string(prefix), std::move(handler)});
}

Response Router::dispatch(Request& request) const {
  // HEAD is matched as GET so that every GET route answers HEAD too.
  Method wanted = request.method == Method::Head ? Method::Get : request.method;
  for (const PrefixRoute& prefix : prefixes_) {
    // Plain byte comparison against the still-encoded path; the first prefix added wins, and any
    // method other than GET or HEAD is refused there.
    if (request.path.compare(0, prefix.prefix.size(), prefix.prefix) == 0) {
      if (wanted != Method::Get) return error_reply(405, "METHOD_NOT_ALLOWED");
      return prefix.handler(request);
    }
  }
  std::vector<std::string_view> segments = split_path(request.path);
  bool path_matched = false;
  for (const Route& route : routes_) {
    // Routes of another segment count are skipped before any segment is compared.
    if (route.segments.size() != segments.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < segments.size() && match; ++i) {
      const std::string& expected = route.segments[i];
      if (!expected.empty() && expected.front() == ':') {
        // Literal segments are compared with the still-encoded text, while parameter segments only
        // need to be non-empty.
        match = !segments[i].empty();
      } else {
        match = expected == segments[i];
      }
    }
    if (!match) continue;
    path_matched = true;
    // Remembering the path match before the method check is what turns a wrong method into 405
    // instead of 404.
    if (route.method != wanted) continue;
    // Cleared so that no values from an earlier match remain.
    request.params.clear();
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const std::string& expected = route.segments[i];
      if (expected.empty() || expected.front() != ':') continue;
      // '+' stays literal in a path; a malformed escape such as "%4" answers 400 BAD_PATH instead
      // of reaching the handler.
      auto decoded = percent_decode(segments[i], PlusIsSpace::No);
      if (!decoded) return error_reply(400, "BAD_PATH");
      request.params[expected.substr(1)] = std::move(*decoded);
    }
    return route.handler(request);
  }
  if (path_matched) return error_reply(405, "METHOD_NOT_ALLOWED");
  return error_reply(404, "NOT_FOUND");
}

}  // namespace crmapi::http
