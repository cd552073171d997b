#include "corvane/throttlehelper/ThrottleRequest.hpp"

namespace corvane {

ThrottleRequest ThrottleRequest::decode(const json::Value& frame) {
  ThrottleRequest request;
  request.call = Unknown{};
  if (!frame.is_object()) return request;
  if (const auto id = frame.find("id"); id != frame.end() && id->is_number_integer()) {
    request.id = id->get<std::int64_t>();
  }
  const auto method = frame.find("method");
  if (method == frame.end() || !method->is_string()) return request;
  const std::string selector = method->get<std::string>();
  // A reply is owed only for a selector ending in withReply: that came with an id.
  if (!request.id) {
    request.call = Unknown{selector};
    return request;
  }
  if (selector == "helloWithReply:") {
    request.call = Hello{};
  } else if (selector == "clearWithReply:") {
    request.call = Clear{};
  } else if (selector == "fetchStatusWithReply:") {
    request.call = FetchStatus{};
  } else if (selector == "applyPlan:withReply:") {
    Apply apply;
    const auto args = frame.find("args");
    if (args != frame.end() && args->is_array() && args->size() == 1) {
      if (json::Result<ThrottlePlan> plan = json::from<ThrottlePlan>((*args)[0])) apply.plan = std::move(*plan);
    }
    request.call = std::move(apply);
  } else {
    request.call = Unknown{selector};
  }
  return request;
}

}  // namespace corvane
