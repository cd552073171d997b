#include "corvane/app/inspector/data/RawCaptureDetail.hpp"

#include <algorithm>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/shared/inspector/SessionText.hpp"
#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane {
namespace {

constexpr std::string_view noDecoderNote =
    "No decoder for this port; the bytes show as hex. Decoders: Redis, Postgres, MySQL, MQTT.";

std::string host(const InspectorSession& session) {
  if (session.serverName) return *session.serverName;
  if (session.remote.hostname) return *session.remote.hostname;
  return session.remote.address;
}

}  // namespace

std::string rawDetailDecoderNote(const InspectorSession& session) {
  std::optional<RawProtocol> protocol;
  std::string_view source;
  if (session.raw && session.raw->detected) {
    if (*session.raw->detected == RawProtocol::unknown) return std::string(noDecoderNote);
    protocol = session.raw->detected;
    source = "recognised from the first bytes";
  } else {
    const RawProtocol implied = InspectorRawPorts::protocol(session.remote.port);
    if (implied == RawProtocol::unknown) return std::string(noDecoderNote);
    protocol = implied;
    source = "picked from the port";
  }
  return "Decoder: " + std::string(InspectorRawPorts::title(*protocol)) + ", " + std::string(source) + ".";
}

std::string rawDetailSummary(const InspectorSession& session) {
  std::string text = "sent " + inspectorByteText(session.bytesSent) + ", received " +
                     inspectorByteText(session.bytesReceived) + ", " + std::to_string(session.frameCount) + " chunks";
  if (session.raw && (session.raw->truncatedSent || session.raw->truncatedReceived)) {
    char kept[32];
    formatWithDecimalPoint(kept, sizeof kept, "%.1f MB", 1.0);
    text += ", first " + std::string(kept) + " each way kept";
  }
  return text;
}

RawDetailHeader rawDetailHeader(const InspectorSession& session) {
  RawDetailHeader header;
  header.badge = "TCP " + std::to_string(session.remote.port);
  header.title = InspectorFormat::appName(session.app) + " to " +
                 std::string(InspectorRawPorts::title(InspectorRawPorts::protocol(session))) + ", " + host(session);
  header.statusText = InspectorFormat::statusText(session);
  header.statusTone = InspectorFormat::statusTone(session);
  header.decoderNote = rawDetailDecoderNote(session);
  if (session.disposition.kind == SessionDisposition::Case::sealed) {
    header.sealedLine = "Sealed: " + passThroughLabel(session.disposition.reason) +
                        ". The bytes before the switch to TLS are kept; the rest passed through encrypted.";
  }
  if (session.failure) header.failureLine = *session.failure;
  header.summary = rawDetailSummary(session);
  return header;
}

std::string rawDetailTaskKey(const InspectorSession& session) {
  const std::size_t frames = session.raw ? session.raw->frames.size() : 0;
  const std::int64_t captured = session.raw ? session.raw->capturedSent + session.raw->capturedReceived : 0;
  const bool inspected = session.disposition.kind == SessionDisposition::Case::inspected;
  return session.id.text() + " " + std::to_string(frames) + " " + std::to_string(captured) + " " +
         (inspected ? "true" : "false");
}

bool rawDetailDecoderApplies(const InspectorSession& session) {
  return InspectorRawPorts::protocol(session) != RawProtocol::unknown;
}

std::span<const StreamFrame> rawDetailFrames(const InspectorSession& session) {
  if (!session.raw) return {};
  return session.raw->frames;
}

std::string rawDetailEmptyText(const InspectorSession& session, bool loading) {
  if (loading) return {};
  return session.bytesSent + session.bytesReceived > 0 ? "Bytes not loaded." : "No bytes yet.";
}

RawDetailRows rawDetailRows(const InspectorSession& session) {
  RawDetailRows rows;
  const std::span<const StreamFrame> frames = rawDetailFrames(session);
  if (frames.empty()) return rows;
  const RawProtocol protocol =
      session.raw->detected ? *session.raw->detected : InspectorRawPorts::protocol(session.remote.port);
  if (protocol != RawProtocol::unknown) rows.decoded = RawMessageRow::rows(*session.raw, protocol);
  rows.hexRows = InspectorRawPorts::hexRows(frames);
  return rows;
}

std::string rawDetailClock(Date started, double offset) { return InspectorFormat::clockTime(started + offset); }

std::string rawDetailSizeText(std::int64_t size) { return size >= 1 ? inspectorByteText(size) : std::string(); }

std::string rawDetailChunkText(const StreamFrame& frame) {
  const auto kept = static_cast<std::int64_t>(frame.payload.size());
  std::string text = std::to_string(frame.size) + " bytes";
  if (kept < frame.size) text += ", first " + std::to_string(kept) + " kept";
  return text;
}

std::string rawDetailHexLineText(const StreamFrame& frame, const InspectorRawPorts::HexRow& row) {
  if (!row.lineStart || *row.lineStart < 0) return {};
  const auto start = static_cast<std::size_t>(*row.lineStart);
  if (start >= frame.payload.size()) return {};
  const std::size_t count = std::min<std::size_t>(16, frame.payload.size() - start);
  return hexDumpLine(std::span<const std::uint8_t>(frame.payload).subspan(start, count), row.streamOffset);
}

std::optional<int> rawDetailHexTarget(std::span<const InspectorRawPorts::HexRow> rows,
                                      std::span<const StreamFrame> frames, const RawMessageRow& message) {
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (!row->lineStart || row->frame < 0 || static_cast<std::size_t>(row->frame) >= frames.size()) continue;
    if (frames[static_cast<std::size_t>(row->frame)].direction != message.direction) continue;
    if (row->streamOffset <= message.position) return row->id;
  }
  return std::nullopt;
}

}  // namespace corvane
