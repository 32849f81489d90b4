#include "core/canonical_json.h"

#include <vector>

namespace crmapi::core {

std::string canonical_text(const nlohmann::json& value) {
  // An explicit stack instead of recursion: the depth of `value` is whatever a client sent.
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
  };
  auto scalar = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  std::string out;
  std::vector<Frame> stack;
  auto open = [&](const nlohmann::json& v) {
    if (v.is_object() || v.is_array()) {
      out += v.is_object() ? '{' : '[';
      stack.push_back({&v, v.cbegin()});
    } else {
      out += scalar(v);
    }
  };
  open(value);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      out += top.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    const nlohmann::json& item = *top.next;
    if (top.container->is_object()) {
      out += scalar(nlohmann::json(top.next.key()));
      out += ':';
    }
    ++top.next;
    open(item);  // may grow the stack: `top` is not used after this
  }
  return out;
}

}  // namespace crmapi::core
