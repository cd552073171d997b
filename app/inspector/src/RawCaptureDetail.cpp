#include "corvane/app/inspector/RawCaptureDetail.hpp"

#include <algorithm>

#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {
namespace {

std::string plural(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool carriesText(const StreamFrame& frame) {
  return frame.kind.kind == FrameKind::Case::sseEvent || frame.kind.kind == FrameKind::Case::webSocketText;
}

}  // namespace

const std::vector<StreamFrame>& rawDetailFrames(const InspectorSession& session) {
  static const std::vector<StreamFrame> none;
  if (session.frames && !session.frames->empty()) return *session.frames;
  if (session.raw) return session.raw->frames;
  return none;
}

std::vector<RawDetailHexLine> rawDetailHex(const RawCapture& capture) {
  std::vector<RawDetailHexLine> lines;
  for (const FrameDirection direction : {FrameDirection::sent, FrameDirection::received}) {
    const RawStream stream = capture.stream(direction);
    if (stream.data.empty()) continue;
    const auto size = static_cast<std::int64_t>(stream.data.size());
    std::string heading = direction == FrameDirection::sent ? "Client, " : "Server, ";
    heading += inspectorByteText(size);
    if (!stream.isComplete) heading += ", capture stopped";
    lines.push_back({true, std::move(heading)});
    const std::span<const std::uint8_t> bytes(stream.data);
    for (std::int64_t at = 0; at < size; at += 16) {
      lines.push_back({false, hexDumpLine(bytes.subspan(static_cast<std::size_t>(at)), at)});
    }
  }
  return lines;
}

std::string rawDetailProtocolTitle(RawProtocol protocol) {
  const std::string_view name = rawProtocolName(protocol);
  return name.empty() ? std::string("Raw TCP") : std::string(name);
}

std::string rawDetailAnswerTitle(const AssembledAIStream& answer) {
  switch (answer.format) {
    case AIStreamFormat::anthropic: return "Anthropic answer, " + plural(answer.count, "delta", "deltas");
    case AIStreamFormat::openAI: return "OpenAI answer, " + plural(answer.count, "delta", "deltas");
    case AIStreamFormat::gemini: return "Gemini answer, " + plural(answer.count, "delta", "deltas");
    case AIStreamFormat::textDelta: return "Streamed text, " + plural(answer.count, "delta", "deltas");
    case AIStreamFormat::plain: break;
  }
  return "Events, " + plural(answer.count, "text", "texts");
}

RawCaptureDetail rawCaptureDetail(const InspectorSession& session) {
  RawCaptureDetail detail;
  detail.sessionID = session.id;
  if (session.raw) {
    detail.protocol = rawMessageProtocol(session.raw->detected, session.remote.port);
    detail.title = rawDetailProtocolTitle(detail.protocol);
  } else {
    detail.title = session.serverName.value_or(session.remote.hostname.value_or(session.remote.address));
  }

  if (!session.raw || session.raw->frames.empty()) {
    detail.messagesNotice = "No bytes were captured on this connection.";
  } else if (std::optional<std::vector<RawMessageRow>> rows = RawMessageRow::rows(*session.raw, detail.protocol)) {
    detail.messages = std::move(*rows);
    if (detail.messages.empty()) detail.messagesNotice = "No messages were decoded; the bytes are on the Hex tab.";
  } else {
    detail.messagesNotice = "No decoder for this protocol; the bytes are on the Hex tab.";
  }

  if (session.raw) detail.hex = rawDetailHex(*session.raw);

  const std::vector<StreamFrame>& frames = rawDetailFrames(session);
  detail.frames.reserve(frames.size());
  for (const StreamFrame& frame : frames) {
    detail.frames.push_back({frame.index, frame.direction, frameOffsetText(frame.offset), frameSummaryText(frame),
                             framePreviewText(frame)});
  }
  if (frames.empty()) detail.framesNotice = "No stream frames were captured.";
  if (std::ranges::any_of(frames, [](const StreamFrame& f) { return carriesText(f) && f.inflated != false; })) {
    const AssembledAIStream answer = assembledAIStream(frames);
    if (answer.count > 0) {
      detail.answerTitle = rawDetailAnswerTitle(answer);
      detail.answerText = answer.text;
    }
  }
  return detail;
}

}  // namespace corvane
