#pragma once
// What the raw capture detail shows of one session: the decoded conversation of its raw capture
// (the messages tab) and its stream frames with the answer an AI model streamed (the streams tab).
// Pure: computed off the main thread from a copy of the session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/RawMessageRow.hpp"
#include "corvane/shared/inspector/StreamFrameText.hpp"

namespace corvane {

// One row of the streams tab.
struct RawDetailFrameRow {
  std::int64_t index = 0;
  FrameDirection direction = FrameDirection::sent;
  std::string offset;
  std::string summary;
  std::string preview;
  bool operator==(const RawDetailFrameRow&) const = default;
};

// One line of the hex tab: a direction's heading, or 16 bytes of its stream.
struct RawDetailHexLine {
  bool heading = false;
  std::string text;
  bool operator==(const RawDetailHexLine&) const = default;
};

struct RawCaptureDetail {
  Uuid sessionID;
  RawProtocol protocol = RawProtocol::unknown;
  // The protocol's name for a raw capture, else the server's name or address.
  std::string title;
  // The conversation's rows; empty without captured bytes or without a decoder.
  std::vector<RawMessageRow> messages;
  // Shown in place of the rows when there are none ("" when there are rows).
  std::string messagesNotice;
  // Both directions' kept bytes, the client's first.
  std::vector<RawDetailHexLine> hex;
  std::vector<RawDetailFrameRow> frames;
  std::string framesNotice;
  // The joined answer; `answerTitle` is empty when no frame carried event or WebSocket text.
  std::string answerTitle;
  std::string answerText;
  bool operator==(const RawCaptureDetail&) const = default;
};

// The frames the streams tab lists: the session's own stream frames, else its raw capture's.
const std::vector<StreamFrame>& rawDetailFrames(const InspectorSession& session);

RawCaptureDetail rawCaptureDetail(const InspectorSession& session);

// Each direction's heading ("Client, 41 B") and its lines of 16 bytes; nothing for an empty one.
std::vector<RawDetailHexLine> rawDetailHex(const RawCapture& capture);

// "Redis", "Postgres", "MySQL", "MQTT", or "Raw TCP" for a protocol without a decoder.
std::string rawDetailProtocolTitle(RawProtocol protocol);

// "Anthropic answer, 12 deltas", "Events, 3 texts".
std::string rawDetailAnswerTitle(const AssembledAIStream& answer);

}  // namespace corvane
