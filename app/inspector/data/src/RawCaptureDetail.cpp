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

std::string RawDetailHexSection::line(std::int64_t line) const {
  const std::int64_t at = line * 16;
  if (line < 0 || at >= static_cast<std::int64_t>(bytes.size())) return {};
  return hexDumpLine(std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(at)), at);
}

namespace {

// The section of one direction's stream, which it takes over; none for a direction without bytes.
std::optional<RawDetailHexSection> hexSection(FrameDirection direction, RawStream stream) {
  if (stream.data.empty()) return std::nullopt;
  std::string heading = direction == FrameDirection::sent ? "Client, " : "Server, ";
  heading += inspectorByteText(static_cast<std::int64_t>(stream.data.size()));
  if (!stream.isComplete) heading += ", capture stopped";
  return RawDetailHexSection{direction, std::move(heading), std::move(stream.data)};
}

}  // namespace

std::vector<RawDetailHexSection> rawDetailHex(const RawCapture& capture) {
  std::vector<RawDetailHexSection> sections;
  for (const FrameDirection direction : {FrameDirection::sent, FrameDirection::received}) {
    if (auto section = hexSection(direction, capture.stream(direction))) sections.push_back(std::move(*section));
  }
  return sections;
}

std::vector<RawDetailHexLine> rawDetailHexLines(const std::vector<RawDetailHexSection>& sections) {
  std::vector<RawDetailHexLine> lines;
  for (const RawDetailHexSection& section : sections) {
    lines.push_back({true, section.heading});
    for (std::int64_t i = 0; i < section.lineCount(); ++i) lines.push_back({false, section.line(i)});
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

  if (session.raw) {
    // Each direction is joined once: the rows decode it and the hex tab keeps it.
    RawStream sent = session.raw->stream(FrameDirection::sent);
    RawStream received = session.raw->stream(FrameDirection::received);
    if (session.raw->frames.empty()) {
      detail.messagesNotice = "No bytes were captured on this connection.";
    } else if (std::optional<std::vector<RawMessageRow>> rows = RawMessageRow::rows(sent, received, detail.protocol)) {
      detail.messages = std::move(*rows);
      if (detail.messages.empty()) detail.messagesNotice = "No messages were decoded; the bytes are on the Hex tab.";
    } else {
      detail.messagesNotice = "No decoder for this protocol; the bytes are on the Hex tab.";
    }
    if (auto section = hexSection(FrameDirection::sent, std::move(sent))) detail.hex.push_back(std::move(*section));
    if (auto section = hexSection(FrameDirection::received, std::move(received))) {
      detail.hex.push_back(std::move(*section));
    }
  } else {
    detail.messagesNotice = "No bytes were captured on this connection.";
  }

  const std::vector<StreamFrame>& frames = rawDetailFrames(session);
  detail.frames.reserve(frames.size());
  for (const StreamFrame& frame : frames) {
    detail.frames.push_back(
        {frame.index, frame.direction, frame.offset, frameSummaryText(frame), framePreviewText(frame)});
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
