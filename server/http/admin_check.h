#pragma once

#include "base/result.h"
#include "http/auth.h"
#include "http/message.h"
#include "store/db.h"

namespace crmapi::http {

// The one check of every marketplace administration call: 401 NOT_AUTHENTICATED without a valid
// session, 403 ADMIN_ONLY for any role but ADMIN (station owners and employees included).
kcrm::Result<SessionUser, Response> require_admin(const Auth& auth, const Request& request,
                                                  store::Connection& connection);

}  // namespace crmapi::http
