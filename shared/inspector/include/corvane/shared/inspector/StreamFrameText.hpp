#pragma once
// What the stream views show of captured frames: the kind's label, the text, a one-line preview,
// the time offset, a hex dump, and the joined text of an AI model's streamed answer. Pure
// functions that keep no state; they run wherever the views are built.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/shared/inspector/AIStreamDelta.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"

namespace corvane {

// Short label of the frame's kind ("text", "close 1000", "ping", the event's name, ...).
std::string frameSummaryText(const StreamFrame& frame);
// The frame's text, when it has one: none for binary data and payloads that failed to inflate.
std::optional<std::string> framePayloadText(const StreamFrame& frame);
// One line for the frame list: the start of the text, or the size and the first bytes in hex.
std::string framePreviewText(const StreamFrame& frame);
// "+1.25 s", "+1:01.50", or "+?" for an offset that cannot be shown.
std::string frameOffsetText(double offset);
// Rows of 16 bytes (offset, hex, printable text) of at most the first `limit` bytes.
std::string hexDump(std::span<const std::uint8_t> bytes, std::int64_t limit);

struct AssembledAIStream {
  std::string text;
  AIStreamFormat format = AIStreamFormat::plain;
  // Deltas joined, or with `plain` the event texts shown one per line.
  std::int64_t count = 0;

  bool operator==(const AssembledAIStream&) const = default;
};

// A session's event and WebSocket text frames, in their stored order, joined into one answer.
AssembledAIStream assembledAIStream(const std::vector<StreamFrame>& frames);

}  // namespace corvane
