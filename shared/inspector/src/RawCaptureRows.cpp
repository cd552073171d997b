// The capture overload of the row pipeline, apart from the pipeline itself so that the fuzz
// targets build the pipeline without the JSON records.

#include "corvane/shared/inspector/RawCapture.hpp"
#include "corvane/shared/inspector/RawMessageRow.hpp"

namespace corvane {

std::optional<std::vector<RawMessageRow>> RawMessageRow::rows(const RawCapture& capture, RawProtocol protocol) {
  if (protocol == RawProtocol::unknown) return std::nullopt;
  return rows(capture.stream(FrameDirection::sent), capture.stream(FrameDirection::received), protocol);
}

}  // namespace corvane
