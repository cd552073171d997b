#pragma once
// What the Requests tab writes: the request table's cells and their colours, its empty states, the
// filter bar's count, the status bar's sums, certificate and exclusion texts, the capture
// indicator and the banners. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"

namespace corvane::RequestsTexts {

// The table's columns, left to right.
enum class Column : std::uint8_t { sequence, time, app, method, status, host, path, type, size, duration };
inline constexpr int columnCount = 10;
std::string_view title(Column column);

// A cell's text and the kit tone it is drawn in.
struct Cell {
  std::string text;
  Tone tone = Tone::Primary;
  bool operator==(const Cell&) const = default;
};
Cell cell(const InspectorSession& session, Column column);

// "TCP" for an inspected session without a request, "-" denied, "TLS" sealed.
std::string methodText(const InspectorSession& session);
// The response body's size once there is a response, else the bytes both ways.
std::string sizeText(const InspectorSession& session);
// The completion time, else "open", "" or "failed" by phase.
std::string durationText(const InspectorSession& session);

struct EmptyState {
  std::string title;
  std::string description;
  bool operator==(const EmptyState&) const = default;
};
// Shown over an empty table; none while it has rows.
std::optional<EmptyState> emptyState(bool rowsEmpty, bool isEmptyCapture, bool capturing);

// "12 of 40".
std::string filterCount(std::int64_t shown, std::int64_t total);

// "<count> request(s) · <bytes>", the count already written for the user's locale.
std::string requestSummary(std::int64_t count, std::string_view countText, std::int64_t bytes);
std::string certificateText(const std::optional<CAStatus>& ca);
// Secondary only for a known, trusted authority; amber otherwise.
bool certificateMuted(const std::optional<CAStatus>& ca);
// The built-in list (none while `unsecure`) and the user's valid host patterns.
std::int64_t exclusionCount(const InspectorSettings& settings);
std::string exclusionText(std::int64_t count);

// "Capturing 2 apps" or "Off".
std::string captureLabel(bool capturing, std::int64_t watched);
// "" unless paused; "Paused" or "Paused, 3 new".
std::string pausedText(bool paused, std::int64_t pending);

enum class Banner : std::uint8_t { none, unreachable, missed };
// The unreachable filter outranks missed sessions.
Banner banner(bool reachable, bool missedSome);
std::string_view bannerText(Banner banner);
// An unreachable filter warns in amber; a note that some sessions were missed is neutral.
Tone bannerTone(Banner banner);

}  // namespace corvane::RequestsTexts
