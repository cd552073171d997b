#pragma once
// The events of an AI service's server-sent-event answer, read from a whole response body or from
// the frames the Inspector captured. Pure functions: nothing carries from one call, or one frame,
// to the next. The header names no JSON or record type, so the fuzz targets build the parser alone.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct StreamFrame;

struct AgentSSEEvent {
  // "message" when the stream named none.
  std::string name;
  // The event's data lines joined with a line feed.
  std::string data;

  // The events of an event-stream text, in stream order.
  static std::vector<AgentSSEEvent> parse(std::string_view text);
  // The events of the received event frames, in frame order; each frame is read by itself.
  static std::vector<AgentSSEEvent> events(const std::vector<StreamFrame>& frames);
  // One captured event frame's events: raw event-stream text when it holds "data:", otherwise
  // the whole payload as one event under the frame's name.
  static std::vector<AgentSSEEvent> frameEvents(std::string_view frameName, std::span<const std::uint8_t> payload);

  bool operator==(const AgentSSEEvent&) const = default;
};

}  // namespace corvane
