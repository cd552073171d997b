#pragma once
// One frame of a throttle client, decoded once at the daemon's edge into what it asks for. The
// wire form is the project's: {"id": n, "method": "<selector>", "args": [...]}; a plan argument
// is the plan's JSON value itself.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/throttle/ThrottleRecords.hpp"

namespace corvane {

struct ThrottleRequest {
  struct Hello {};
  // `plan` is empty when the argument is not a valid plan: the reply is then the malformed one.
  struct Apply {
    std::optional<ThrottlePlan> plan;
  };
  struct Clear {};
  struct FetchStatus {};
  // A selector the service does not have, or a frame without an id; answered with null when it
  // has an id, ignored otherwise.
  struct Unknown {
    std::string method;
  };
  using Call = std::variant<Hello, Apply, Clear, FetchStatus, Unknown>;

  // The request's id; none for a one-way frame, which gets no reply.
  std::optional<std::int64_t> id;
  Call call;

  // Never throws.
  static ThrottleRequest decode(const json::Value& frame);
};

inline constexpr const char* throttleServiceName = "quillot.corvane.throttle";

}  // namespace corvane
