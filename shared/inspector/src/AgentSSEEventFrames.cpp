// The frame overload of the event parser, apart from the parser so that the fuzz targets build
// the parser without the JSON records.

#include <algorithm>

#include "corvane/shared/inspector/AgentSSEEvent.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"

namespace corvane {

std::vector<AgentSSEEvent> AgentSSEEvent::events(const std::vector<StreamFrame>& frames) {
  std::vector<const StreamFrame*> received;
  for (const StreamFrame& frame : frames) {
    if (frame.direction == FrameDirection::received) received.push_back(&frame);
  }
  std::stable_sort(received.begin(), received.end(),
                   [](const StreamFrame* a, const StreamFrame* b) { return a->index < b->index; });
  std::vector<AgentSSEEvent> out;
  for (const StreamFrame* frame : received) {
    if (frame->kind.kind != FrameKind::Case::sseEvent) continue;
    std::vector<AgentSSEEvent> some = frameEvents(frame->kind.name, frame->payload);
    out.insert(out.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return out;
}

}  // namespace corvane
