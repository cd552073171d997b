#include "corvane/app/inspector/streams/StreamTexts.hpp"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {

namespace {

constexpr std::string_view separator = " \u00b7 ";

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

QString lowered(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
}

bool isLineBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85) || c == QChar(0x0b) ||
         c == QChar(0x0c);
}

std::string frameWord(const InspectorSession& session) {
  return session.proto == SessionProtocol::webSocket ? "frames" : "events";
}

}  // namespace

std::string groupedCount(std::int64_t count) { return QLocale().toString(static_cast<qlonglong>(count)).toStdString(); }

std::string streamKindChipText(SessionProtocol proto) {
  return proto == SessionProtocol::webSocket ? "WEBSOCKET" : "SSE";
}

std::string_view text(StreamDirectionFilter direction) {
  switch (direction) {
    case StreamDirectionFilter::sent: return "Sent";
    case StreamDirectionFilter::received: return "Received";
    case StreamDirectionFilter::all: break;
  }
  return "All";
}

std::string streamFilterNeedle(std::string_view filter) {
  const QString text = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size()));
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].isSpace() && !isLineBreak(text[first])) ++first;
  while (last > first && text[last - 1].isSpace() && !isLineBreak(text[last - 1])) --last;
  return text.mid(first, last - first).toLower().toStdString();
}

bool streamFrameMatches(const StreamFrame& frame, StreamDirectionFilter direction, std::string_view needle) {
  if (direction == StreamDirectionFilter::sent && frame.direction != FrameDirection::sent) return false;
  if (direction == StreamDirectionFilter::received && frame.direction != FrameDirection::received) return false;
  if (needle.empty()) return true;
  const QString wanted = QString::fromUtf8(needle.data(), static_cast<qsizetype>(needle.size()));
  if (lowered(frameSummaryText(frame)).contains(wanted)) return true;
  return lowered(framePreviewText(frame)).contains(wanted);
}

std::vector<const StreamFrame*> visibleStreamFrames(const InspectorSession& session, StreamDirectionFilter direction,
                                                    std::string_view filter) {
  std::vector<const StreamFrame*> out;
  if (!session.frames) return out;
  const std::string needle = streamFilterNeedle(filter);
  for (const StreamFrame& frame : *session.frames) {
    if (streamFrameMatches(frame, direction, needle)) out.push_back(&frame);
  }
  return out;
}

std::optional<std::string> streamFrameListNote(const InspectorSession& session) {
  std::vector<std::string> parts;
  if (session.droppedFrames && *session.droppedFrames >= 1) {
    parts.push_back(groupedCount(*session.droppedFrames) + " earlier frames were dropped to keep memory bounded");
  }
  if (session.streamNote) parts.push_back(*session.streamNote);
  if (parts.empty()) return std::nullopt;
  return joined(parts);
}

StreamListState streamFrameListState(const InspectorSession& session, bool loading, std::size_t visibleCount) {
  if (!session.frames) {
    if (loading) return {StreamListContent::spinner, {}};
    return {StreamListContent::message, "Frames are loading."};
  }
  if (visibleCount > 0) return {StreamListContent::rows, {}};
  if (session.frameCount != 0) return {StreamListContent::message, "No frames match."};
  if (session.phase == SessionPhase::open) return {StreamListContent::message, "Waiting for the first frame"};
  return {StreamListContent::message, "No frames."};
}

std::string streamFilterPlaceholder(SessionProtocol proto) {
  return proto == SessionProtocol::webSocket ? "text in frames or ping, close" : "event name or data";
}

std::vector<std::string> streamFrameFacts(const StreamFrame& frame) {
  std::vector<std::string> facts;
  facts.push_back("#" + std::to_string(frame.index + 1));
  facts.push_back(inspectorByteText(frame.size));
  const auto kept = static_cast<std::int64_t>(frame.payload.size());
  if (kept < frame.size) facts.push_back("first " + inspectorByteText(kept) + " kept");
  if (frame.eventID) facts.push_back("id " + *frame.eventID);
  if (frame.retry) facts.push_back("retry " + std::to_string(*frame.retry) + " ms");
  if (frame.fragments) facts.push_back(std::to_string(*frame.fragments) + " fragments");
  if (frame.inflated) facts.push_back(*frame.inflated ? "inflated" : "compressed, not inflated");
  if (frame.closeCode) facts.push_back("close code " + std::to_string(*frame.closeCode));
  return facts;
}

StreamFrameDetailText streamFrameDetail(const StreamFrame& frame) {
  StreamFrameDetailText out;
  out.facts = joined(streamFrameFacts(frame));
  if (const std::optional<std::string> text = framePayloadText(frame)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    if (auto pretty = InspectorFormat::prettyBody(std::span<const std::uint8_t>(bytes, text->size()), "  ")) {
      out.payload = std::move(*pretty);
      out.payloadJson = true;
    } else {
      out.payload = text->empty() ? "(empty)" : *text;
    }
    return out;
  }
  if (frame.payload.empty()) {
    out.payload = "(empty)";
    out.payloadSecondary = true;
    return out;
  }
  out.payload = hexDump(frame.payload, streamFrameHexLimit);
  return out;
}

std::string streamAssembledTitle(const AssembledAIStream& assembly) {
  const std::string count = groupedCount(assembly.count);
  switch (assembly.format) {
    case AIStreamFormat::plain: return "Data of " + count + " events, one per line";
    case AIStreamFormat::anthropic: return "Joined " + count + " Anthropic text deltas";
    case AIStreamFormat::openAI: return "Joined " + count + " OpenAI text deltas";
    case AIStreamFormat::gemini: return "Joined " + count + " Gemini text deltas";
    case AIStreamFormat::textDelta: break;
  }
  return "Joined " + count + " text deltas";
}

std::optional<std::string> streamAssembledDroppedText(const InspectorSession& session) {
  if (!session.droppedFrames || *session.droppedFrames <= 0) return std::nullopt;
  return groupedCount(*session.droppedFrames) + " earlier frames dropped, the start is missing";
}

bool isListedStream(const InspectorSession& session) {
  return session.disposition.kind == SessionDisposition::Case::inspected &&
         (session.proto == SessionProtocol::webSocket || session.proto == SessionProtocol::serverSentEvents);
}

std::vector<const InspectorSession*> listedStreams(const std::vector<InspectorSession>& rows) {
  std::vector<const InspectorSession*> out;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (isListedStream(*it)) out.push_back(&*it);
  }
  return out;
}

std::string streamHost(const InspectorSession& session) {
  if (session.serverName) return *session.serverName;
  if (session.remote.hostname) return *session.remote.hostname;
  return session.remote.address;
}

std::string streamAddressLine(const InspectorSession& session) {
  std::string line = streamHost(session);
  if (session.request) line += session.request->path;
  return line;
}

std::string streamRowSummary(const InspectorSession& session) {
  std::string out = groupedCount(session.frameCount) + " " + frameWord(session) + std::string(separator);
  if (session.timing.completed) return out + InspectorFormat::duration(session.timing.completed);
  switch (session.phase) {
    case SessionPhase::connecting:
    case SessionPhase::open: return out + "open";
    case SessionPhase::failed: return out + "failed";
    case SessionPhase::complete: break;
  }
  return out;
}

std::string streamHeaderTitle(const InspectorSession& session) {
  std::string title = InspectorFormat::appName(session.app) + ", ";
  if (!session.request) return title + streamHost(session);
  std::string url = originText(session, *session.request);
  if (session.proto == SessionProtocol::webSocket) {
    if (url.starts_with("https://")) {
      url = "wss://" + url.substr(8);
    } else if (url.starts_with("http://")) {
      url = "ws://" + url.substr(7);
    }
  }
  return title + url;
}

std::string streamDurationText(double seconds) {
  char out[64];
  if (!(seconds >= 60)) {
    // NaN lands here too and reads as 0.0 s, as a negative span does.
    formatWithDecimalPoint(out, sizeof out, "%.1f s", seconds > 0 ? seconds : 0.0);
    return out;
  }
  const auto whole = static_cast<long long>(std::min(seconds, 9.2e18));
  if (whole >= 3600) {
    std::snprintf(out, sizeof out, "%lld h %lld min", whole / 3600, (whole % 3600) / 60);
  } else {
    std::snprintf(out, sizeof out, "%lld min %lld s", whole / 60, whole % 60);
  }
  return out;
}

std::string streamHeaderStatusLine(const InspectorSession& session, Date now) {
  std::vector<std::string> parts;
  switch (session.phase) {
    case SessionPhase::complete:
      parts.push_back("Closed after " + streamDurationText(session.timing.completed.value_or(0)));
      break;
    case SessionPhase::failed:
      parts.push_back("Failed after " + streamDurationText(session.timing.completed.value_or(0)));
      break;
    case SessionPhase::connecting:
    case SessionPhase::open: parts.push_back("Open " + streamDurationText(now - session.started)); break;
  }
  parts.push_back(groupedCount(session.frameCount) + " " + frameWord(session));
  parts.push_back("up " + inspectorByteText(session.bytesSent));
  parts.push_back("down " + inspectorByteText(session.bytesReceived));
  return joined(parts);
}

}  // namespace corvane
