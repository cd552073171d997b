#include "corvane/shared/inspector/StreamFrame.hpp"

#include "InspectorJson.hpp"

namespace corvane {

std::string_view text(FrameDirection direction) { return direction == FrameDirection::sent ? "sent" : "received"; }

std::optional<FrameDirection> parseFrameDirection(std::string_view text) {
  if (text == "sent") return FrameDirection::sent;
  if (text == "received") return FrameDirection::received;
  return std::nullopt;
}

bool FrameKind::operator==(const FrameKind& other) const {
  if (kind != other.kind) return false;
  if (kind == Case::sseEvent) return name == other.name;
  if (kind == Case::webSocketControl) return opcode == other.opcode;
  return true;
}

std::int64_t StreamFrame::contentSize() const {
  std::int64_t total = static_cast<std::int64_t>(payload.size());
  if (eventID) total += static_cast<std::int64_t>(eventID->size());
  if (closeReason) total += static_cast<std::int64_t>(closeReason->size());
  if (kind.kind == FrameKind::Case::sseEvent) total += static_cast<std::int64_t>(kind.name.size());
  return total;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<FrameKind>::write(const FrameKind& kind, DateForm) {
  Value payload = Value::object();
  Value v = Value::object();
  switch (kind.kind) {
    case FrameKind::Case::sseEvent:
      payload["name"] = kind.name;
      v["sseEvent"] = payload;
      break;
    case FrameKind::Case::webSocketText: v["webSocketText"] = payload; break;
    case FrameKind::Case::webSocketBinary: v["webSocketBinary"] = payload; break;
    case FrameKind::Case::webSocketControl:
      payload["opcode"] = kind.opcode;
      v["webSocketControl"] = payload;
      break;
    case FrameKind::Case::grpcMessage: v["grpcMessage"] = payload; break;
    case FrameKind::Case::raw: v["raw"] = payload; break;
  }
  return v;
}

FrameKind Codec<FrameKind>::read(const Reader& r, DateForm) {
  const auto [name, payload] =
      r.oneOf({"sseEvent", "webSocketText", "webSocketBinary", "webSocketControl", "grpcMessage", "raw"});
  if (name == "sseEvent") return FrameKind::sseEvent(payload.string("name"));
  if (name == "webSocketText") return FrameKind::webSocketText();
  if (name == "webSocketBinary") return FrameKind::webSocketBinary();
  if (name == "webSocketControl") return FrameKind::webSocketControl(payload.integer<std::uint8_t>("opcode"));
  if (name == "grpcMessage") return FrameKind::grpcMessage();
  return FrameKind::raw();
}

Value Codec<StreamFrame>::write(const StreamFrame& f, DateForm form) {
  Value v = Value::object();
  v["id"] = f.id.text();
  v["sessionID"] = f.sessionID.text();
  v["index"] = f.index;
  v["offset"] = inspectorjson::duration(f.offset);
  v["direction"] = text(f.direction);
  v["kind"] = to(f.kind, form);
  v["size"] = f.size;
  v["payload"] = inspectorjson::bytes(f.payload);
  if (f.eventID) v["eventID"] = *f.eventID;
  if (f.retry) v["retry"] = *f.retry;
  if (f.closeCode) v["closeCode"] = *f.closeCode;
  if (f.closeReason) v["closeReason"] = *f.closeReason;
  if (f.fragments) v["fragments"] = *f.fragments;
  if (f.inflated) v["inflated"] = *f.inflated;
  return v;
}

StreamFrame Codec<StreamFrame>::read(const Reader& r, DateForm form) {
  StreamFrame f;
  f.id = r.uuid("id");
  f.sessionID = r.uuid("sessionID");
  f.index = r.integer<std::int64_t>("index");
  f.offset = inspectorjson::duration(r, "offset");
  f.direction = r.enumeration<FrameDirection>("direction", parseFrameDirection);
  f.kind = Codec<FrameKind>::read(r.object("kind"), form);
  f.size = r.integer<std::int64_t>("size");
  f.payload = inspectorjson::bytes(r, "payload");
  f.eventID = r.optionalString("eventID");
  f.retry = r.optionalInteger<std::int64_t>("retry");
  f.closeCode = r.optionalInteger<std::int64_t>("closeCode");
  f.closeReason = r.optionalString("closeReason");
  f.fragments = r.optionalInteger<std::int64_t>("fragments");
  f.inflated = r.optionalBoolean("inflated");
  return f;
}

}  // namespace corvane::json
