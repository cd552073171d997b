#include "corvane/filter/inspector/capture/StreamCaptures.hpp"

namespace corvane {
namespace {

FrameKind kindOf(std::uint8_t opcode) {
  if (opcode == 1) return FrameKind::webSocketText();
  if (opcode == 2) return FrameKind::webSocketBinary();
  return FrameKind::webSocketControl(opcode);
}

std::int64_t clamped(std::uint64_t n) {
  return n > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(n);
}

}  // namespace

WebSocketCapture::WebSocketCapture(Uuid sessionID, std::span<const HTTPHeader> answerHeaders)
    : sessionID_(sessionID),
      deflate_(WebSocketDeflate::negotiated(answerHeaders)),
      client_(payloadLimit, deflate_.has_value(), deflate_ && deflate_->clientNoContextTakeover),
      server_(payloadLimit, deflate_.has_value(), deflate_ && deflate_->serverNoContextTakeover) {}

bool WebSocketCapture::ingest(std::span<const std::uint8_t> bytes, FrameDirection direction, InspectorSession& session,
                              Date at) {
  const bool sent = direction == FrameDirection::sent;
  std::vector<WebSocketMessage> messages = (sent ? client_ : server_).feed(bytes);
  (sent ? session.bytesSent : session.bytesReceived) += static_cast<std::int64_t>(bytes.size());
  const double offset = at - session.started;
  for (WebSocketMessage& message : messages) {
    if (message.opcode == 8) closeSeen_ = true;
    StreamFrame frame;
    frame.id = Uuid::random();
    frame.sessionID = sessionID_;
    frame.offset = offset;
    frame.direction = direction;
    frame.kind = kindOf(message.opcode);
    frame.size = clamped(message.size);
    frame.payload = std::move(message.payload);
    frame.closeCode = message.closeCode;
    frame.closeReason = std::move(message.closeReason);
    if (message.fragments >= 2) frame.fragments = clamped(message.fragments);
    frame.inflated = message.inflated;
    buffer_.append(std::move(frame));
  }
  if (!messages.empty()) buffer_.flush(session);
  std::optional<std::string> note = streamNote();
  const bool noteChanged = note != session.streamNote;
  session.streamNote = std::move(note);
  return !messages.empty() || noteChanged;
}

std::optional<std::string> WebSocketCapture::streamNote() const {
  std::string note;
  const auto add = [&](const std::string& part) {
    if (!note.empty()) note += "; ";
    note += part;
  };
  if (deflate_) {
    const bool fresh = deflate_->serverNoContextTakeover || deflate_->clientNoContextTakeover;
    add(std::string("permessage-deflate") + (fresh ? " without context takeover" : "") + ", messages inflated");
  }
  if (const auto& failure = client_.parser().failure()) {
    add("frame parsing stopped: " + *failure);
  } else if (const auto& serverFailure = server_.parser().failure()) {
    add("frame parsing stopped: " + *serverFailure);
  }
  if (deflate_ && (client_.inflateBroken() || server_.inflateBroken())) {
    add("some messages could not be inflated and are shown compressed");
  }
  if (note.empty()) return std::nullopt;
  return note;
}

bool SSECapture::ingest(std::span<const std::uint8_t> bytes, InspectorSession& session, Date at) {
  std::vector<SSEEvent> events = parser_.feed(bytes);
  if (events.empty()) return false;
  const double offset = at - session.started;
  for (SSEEvent& event : events) {
    StreamFrame frame;
    frame.id = Uuid::random();
    frame.sessionID = sessionID_;
    frame.offset = offset;
    frame.direction = FrameDirection::received;
    frame.kind = FrameKind::sseEvent(std::move(event.name));
    frame.payload.assign(event.data.begin(), event.data.end());
    frame.size = static_cast<std::int64_t>(frame.payload.size());
    frame.eventID = std::move(event.id);
    frame.retry = event.retry;
    buffer_.append(std::move(frame));
  }
  buffer_.flush(session);
  return true;
}

}  // namespace corvane
