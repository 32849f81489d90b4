#pragma once

#include <memory>

#include "api/context.h"
#include "api/support_desk.h"
#include "http/socketio.h"

namespace crmapi::api::support {

// The "/support" namespace of the realtime endpoint (events described in support_realtime.cc).
std::shared_ptr<http::SocketIoNamespace> make_support_namespace(ApiContext& ctx, std::shared_ptr<SupportDesk> desk);

}  // namespace crmapi::api::support
