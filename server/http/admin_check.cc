/*
 * Builds on Auth::require_user: its failure reply passes through unchanged, and only the exact
 * role text "ADMIN" goes through.
 */
#include "http/admin_check.h"

namespace crmapi::http {

kcrm::Result<SessionUser, Response> require_admin(const Auth& auth, const Request& request,
                                                  store::Connection& connection) {
  auto user = auth.require_user(request, connection);
  if (!user) return user;
  if (user->role != "ADMIN") return kcrm::Failure<Response>{error_reply(403, "ADMIN_ONLY")};
  return user;
}

}  // namespace crmapi::http
