#pragma once
// What the stream views compute from a session and its frames: which frames the list shows under
// its direction and text filter, the list's note and empty state, a frame's facts and payload, the
// title of a stream's joined text, and the Streams tab's rows, title and status line. Pure
// functions of their arguments; counts are grouped as QLocale's default locale groups digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/StreamFrameText.hpp"

namespace corvane {

// A count with the locale's digit grouping ("1,200" in English).
std::string groupedCount(std::int64_t count);

// The protocol chip: "WEBSOCKET" for a WebSocket, "SSE" for everything else.
std::string streamKindChipText(SessionProtocol proto);

// The frame list's direction buttons, in their order.
enum class StreamDirectionFilter : std::uint8_t { all, sent, received };
std::string_view text(StreamDirectionFilter direction);

// The filter text trimmed of blanks (line breaks kept) and lower-cased.
std::string streamFilterNeedle(std::string_view filter);
// Whether a frame passes the direction and the needle: a substring of its kind or preview text.
bool streamFrameMatches(const StreamFrame& frame, StreamDirectionFilter direction, std::string_view needle);
// The session's frames that pass, in their order; none while the frames are not loaded.
std::vector<const StreamFrame*> visibleStreamFrames(const InspectorSession& session, StreamDirectionFilter direction,
                                                    std::string_view filter);

// The line above the rows: the dropped frames and the capture's note; none without either.
std::optional<std::string> streamFrameListNote(const InspectorSession& session);

// What the frame list shows in place of rows.
enum class StreamListContent : std::uint8_t { spinner, message, rows };
struct StreamListState {
  StreamListContent content = StreamListContent::message;
  // The message for `message`.
  std::string text;
  bool operator==(const StreamListState&) const = default;
};
StreamListState streamFrameListState(const InspectorSession& session, bool loading, std::size_t visibleCount);

// The placeholder of the filter field, by protocol.
std::string streamFilterPlaceholder(SessionProtocol proto);

// A frame opened under its row: the facts line and how its payload reads.
struct StreamFrameDetailText {
  // The facts joined with " · ".
  std::string facts;
  std::string payload;
  // The payload is "(empty)" for a frame without bytes or text: shown in the secondary colour.
  bool payloadSecondary = false;
  // The payload is pretty-printed JSON.
  bool payloadJson = false;
  bool operator==(const StreamFrameDetailText&) const = default;
};
std::vector<std::string> streamFrameFacts(const StreamFrame& frame);
StreamFrameDetailText streamFrameDetail(const StreamFrame& frame);
// The hex dump shows at most this many bytes of a payload without text.
inline constexpr std::int64_t streamFrameHexLimit = 4096;

// The joined text's header: "Data of 3 events, one per line", "Joined 12 Anthropic text deltas".
std::string streamAssembledTitle(const AssembledAIStream& assembly);
// "1,200 earlier frames dropped, the start is missing", none without dropped frames.
std::optional<std::string> streamAssembledDroppedText(const InspectorSession& session);

// The Streams tab: the decrypted WebSocket and server-sent-event sessions, newest first.
bool isListedStream(const InspectorSession& session);
std::vector<const InspectorSession*> listedStreams(const std::vector<InspectorSession>& rows);
// The host a stream row and title name: the server name, else the host name, else the address.
std::string streamHost(const InspectorSession& session);
// The row's address line: host and request path.
std::string streamAddressLine(const InspectorSession& session);
// "12 frames · 1.20 s", "3 events · open".
std::string streamRowSummary(const InspectorSession& session);
// "claude, wss://api.example.com/v1/stream".
std::string streamHeaderTitle(const InspectorSession& session);
// "12.3 s", "4 min 12 s", "2 h 5 min".
std::string streamDurationText(double seconds);
// "Open 1 min 15 s · 12 frames · up 1.0 KB · down 3.4 KB".
std::string streamHeaderStatusLine(const InspectorSession& session, Date now);

}  // namespace corvane
