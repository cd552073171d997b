#pragma once
// One response the Composer received, as checks, extractions and the flow records read it.

#include <cstdint>
#include <vector>

#include "corvane/shared/inspector/ComposerTiming.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

struct ComposerResponse {
  int status = 0;
  // In the order received, repeats kept.
  std::vector<HTTPHeader> headers;
  // As received, before any decoding.
  std::vector<std::uint8_t> body;
  ComposerTiming timing;
  bool operator==(const ComposerResponse&) const = default;
};

}  // namespace corvane
