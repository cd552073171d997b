#pragma once
// One page of the session feed: the sessions changed after the client's cursor, the cursor to
// pass next time, and whether sessions the client had not fetched were evicted meanwhile.

#include <cstdint>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

struct InspectorSessionBatch {
  std::vector<InspectorSession> sessions;
  std::int64_t cursor = 0;
  bool missed = false;
  bool operator==(const InspectorSessionBatch&) const = default;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::InspectorSessionBatch> {
  static Value write(const InspectorSessionBatch& batch, DateForm form);
  static InspectorSessionBatch read(const Reader& reader, DateForm form);
};
