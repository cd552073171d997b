#pragma once
// One row of the raw capture's messages tab: a decoded message placed in the conversation.

#include <cstdint>
#include <string>

#include "corvane/shared/inspector/StreamFrame.hpp"
#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane {

// One row of the messages tab.
struct RawMessageRow {
  std::int64_t id = 0;
  FrameDirection direction = FrameDirection::sent;
  // Capture time of the frame the message begins in, in seconds from the session's start.
  double offset = 0;
  std::string text;
  WireMessage::Tone tone = WireMessage::Tone::info;
  std::int64_t size = 0;
  // Start within the direction's stream, for the jump to the hex dump.
  std::int64_t position = 0;

  bool operator==(const RawMessageRow&) const = default;
};

}  // namespace corvane
