#include "corvane/app/inspector/requests/RequestsTexts.hpp"

#include <array>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/requests/InspectorScope.hpp"
#include "corvane/shared/inspector/SessionText.hpp"
#include "corvane/shared/records/ExclusionEntry.hpp"

namespace corvane::RequestsTexts {

using Disposition = SessionDisposition::Case;

std::string_view title(Column column) {
  static constexpr std::array<std::string_view, columnCount> titles{"#",    "Time", "App",  "Method", "Status",
                                                                    "Host", "Path", "Type", "Size",   "Duration"};
  return titles[static_cast<std::size_t>(column)];
}

std::string methodText(const InspectorSession& session) {
  switch (session.disposition.kind) {
    case Disposition::denied: return "-";
    case Disposition::sealed: return "TLS";
    case Disposition::inspected: break;
  }
  return session.request ? session.request->method : std::string("TCP");
}

std::string sizeText(const InspectorSession& session) {
  if (session.response) return inspectorByteText(session.response->body.size);
  return inspectorByteText(session.bytesSent + session.bytesReceived);
}

std::string durationText(const InspectorSession& session) {
  if (session.timing.completed) return InspectorFormat::duration(session.timing.completed);
  switch (session.phase) {
    case SessionPhase::connecting:
    case SessionPhase::open: return "open";
    case SessionPhase::complete: return "";
    case SessionPhase::failed: return "failed";
  }
  return "";
}

namespace {

bool inspected(const InspectorSession& session) { return session.disposition.kind == Disposition::inspected; }

}  // namespace

Cell cell(const InspectorSession& session, Column column) {
  switch (column) {
    case Column::sequence: return {std::to_string(session.sequence), Tone::Secondary};
    case Column::time: return {InspectorFormat::clockTime(session.started), Tone::Secondary};
    case Column::app: return {InspectorFormat::appName(session.app), Tone::Primary};
    case Column::method: return {methodText(session), inspected(session) ? Tone::Primary : Tone::Accent};
    case Column::status: return {InspectorFormat::statusText(session), InspectorFormat::statusTone(session)};
    case Column::host: return {std::string(hostText(session)), Tone::Primary};
    case Column::path:
      return {InspectorFormat::pathText(session), inspected(session) ? Tone::Primary : Tone::Secondary};
    case Column::type: return {InspectorFormat::kind(session), Tone::Secondary};
    case Column::size: return {sizeText(session), Tone::Secondary};
    case Column::duration: return {durationText(session), Tone::Secondary};
  }
  return {};
}

std::optional<EmptyState> emptyState(bool rowsEmpty, bool isEmptyCapture, bool capturing) {
  if (!rowsEmpty) return std::nullopt;
  if (!isEmptyCapture) return EmptyState{"No matches", "Try another filter or pick All traffic."};
  if (capturing)
    return EmptyState{"Waiting for requests", "Requests from the watched apps appear here as they happen."};
  return EmptyState{"Nothing captured", "Open Set Up, pick the apps to watch and start capturing."};
}

std::string filterCount(std::int64_t shown, std::int64_t total) {
  return std::to_string(shown) + " of " + std::to_string(total);
}

std::string requestSummary(std::int64_t count, std::string_view countText, std::int64_t bytes) {
  std::string text(countText);
  text += count == 1 ? " request" : " requests";
  text += " \u00b7 ";
  text += inspectorByteText(bytes);
  return text;
}

std::string certificateText(const std::optional<CAStatus>& ca) {
  if (!ca) return "Corvane CA state unknown";
  switch (ca->state) {
    case CAStatus::State::missing:
    case CAStatus::State::keyMissing: return "Corvane CA missing";
    case CAStatus::State::expired: return "Corvane CA expired";
    case CAStatus::State::ready:
    case CAStatus::State::renewSoon: break;
  }
  return ca->isTrusted.value_or(false) ? "Corvane CA trusted" : "Corvane CA not trusted, HTTPS stays sealed";
}

bool certificateMuted(const std::optional<CAStatus>& ca) { return ca && ca->isTrusted.value_or(false); }

std::int64_t exclusionCount(const InspectorSettings& settings) {
  const std::span<const ExclusionEntry> builtIn = settings.unsecure
                                                      ? std::span<const ExclusionEntry>()
                                                      : std::span<const ExclusionEntry>(ExclusionEntry::builtIn());
  return static_cast<std::int64_t>(ExclusionEntry::withUserPatterns(settings.userExclusions, builtIn).size());
}

std::string exclusionText(std::int64_t count) { return "Excluded: " + std::to_string(count) + " servers"; }

std::string captureLabel(bool capturing, std::int64_t watched) {
  if (!capturing) return "Off";
  return "Capturing " + std::to_string(watched) + (watched == 1 ? " app" : " apps");
}

std::string pausedText(bool paused, std::int64_t pending) {
  if (!paused) return "";
  if (pending < 1) return "Paused";
  return "Paused, " + std::to_string(pending) + " new";
}

Banner banner(bool reachable, bool missedSome) {
  if (!reachable) return Banner::unreachable;
  if (missedSome) return Banner::missed;
  return Banner::none;
}

Tone bannerTone(Banner banner) { return banner == Banner::unreachable ? Tone::AmberMark : Tone::Secondary; }

std::string_view bannerText(Banner banner) {
  switch (banner) {
    case Banner::unreachable: return "The filter does not answer. Inspector shows sessions again once it is back.";
    case Banner::missed: return "Some sessions left the filter's buffer before they could be shown.";
    case Banner::none: break;
  }
  return "";
}

}  // namespace corvane::RequestsTexts
