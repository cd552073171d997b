#include "corvane/app/inspector/RawCaptureDetail.hpp"

#include <algorithm>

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
  if (session.raw) detail.protocol = rawMessageProtocol(session.raw->detected, session.remote.port);

  if (!session.raw || session.raw->frames.empty()) {
    detail.messagesNotice = "No bytes were captured on this connection.";
  } else if (std::optional<std::vector<RawMessageRow>> rows = RawMessageRow::rows(*session.raw, detail.protocol)) {
    detail.messages = std::move(*rows);
    if (detail.messages.empty()) detail.messagesNotice = "No messages were decoded; the bytes are on the Hex tab.";
  } else {
    detail.messagesNotice = "No decoder for this protocol; the bytes are on the Hex tab.";
  }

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
