#pragma once
// The filter's watch over the application: what the owner wants when the application stops, the
// watchdog's state ("watchdog.json"), the filter's run marker ("filter-run.json") and the status
// answered to a check-in. Shared by the filter and the application; dates are always written as
// seconds since 2001, whatever document carries them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

// Listed in the order the application offers them.
enum class CrashResponse : std::uint8_t { keepOpen, block };

enum class CrashResponseChoice : std::uint8_t { unset, owner, upgrade };

std::string_view text(CrashResponse value);
std::string_view text(CrashResponseChoice value);
// Case-sensitive, like every case text.
std::optional<CrashResponse> parseCrashResponse(std::string_view text);
std::optional<CrashResponseChoice> parseCrashResponseChoice(std::string_view text);

// The application's wording: the label of each choice and the title above them.
std::string_view label(CrashResponse value);
inline constexpr std::string_view crashResponseTitle = "If Corvane stops working";

// The text of the one-time notice that apps are no longer let through while the application is
// away, ending with where to change `response`.
std::string upgradeNoticeText(CrashResponse response);

struct WatchdogIncident {
  enum class Kind : std::uint8_t { appCrashed, appHung, filterCrashed };

  Kind kind = Kind::appCrashed;
  Date date;
  // The incident engaged the crash block.
  bool locked = false;

  bool operator==(const WatchdogIncident&) const = default;
};

std::string_view text(WatchdogIncident::Kind value);
std::optional<WatchdogIncident::Kind> parseWatchdogIncidentKind(std::string_view text);

struct AppWatch {
  enum class Phase : std::uint8_t { absent, present, gone, crashed, hung, quit };

  Phase phase = Phase::absent;
  std::optional<Date> lastSeen;
  // Start of the current absence, in the phases gone and crashed.
  std::optional<Date> goneSince;
  std::optional<Date> lastTick;
  bool blocking = false;
  // Gone only because the filter process restarted: no block for that absence.
  bool restartGrace = false;
  // Oldest first.
  std::vector<WatchdogIncident> incidents;

  bool operator==(const AppWatch&) const = default;
};

std::string_view text(AppWatch::Phase value);
std::optional<AppWatch::Phase> parseAppWatchPhase(std::string_view text);

struct RunMarker {
  // Two boot times at least this far apart belong to different boots of the machine.
  static constexpr double sameBootTolerance = 2.0;

  std::string build;
  // The distant past when the boot time could not be read.
  Date bootTime;
  Date started;
  bool running = false;
  // The kernel's id of the boot the marker was written in, when it could be read. It tells two
  // boots apart even when the boot moment, which follows wall-clock corrections, has drifted.
  std::optional<std::string> bootId;

  // A marker for the boot `boot` describes.
  static RunMarker make(std::string build, const BootTime& boot, Date started, bool running);

  // The boot moment a marker records for `boot`.
  static Date bootDate(const BootTime& boot);

  // Whether the marker was written in the boot `current` describes: by the boot ids when both are
  // known, otherwise by boot times less than two seconds apart.
  bool isSameBoot(const BootTime& current) const;

  bool operator==(const RunMarker&) const = default;
};

// The reply to the application's check-in.
struct CrashWatchStatus {
  CrashResponse response = CrashResponse::keepOpen;
  // Absent only from a filter that did not report it.
  std::optional<bool> blocking;
  // A crash loop: three or more recent incidents.
  bool safeMode = false;
  std::vector<WatchdogIncident> incidents;
  std::string filterBuild;
  Date filterStarted;
  std::optional<bool> filterRunning;
  // Whether the filter lets the application's local-network scan (its probes and name queries,
  // sent holding the client group) pass unasked: only where the kernel's connect record runs and
  // covers the application's process, so the filter sees that group on each send. Absent from a
  // filter that did not report it, which the application takes as no.
  std::optional<bool> lanScanPasses;

  bool operator==(const CrashWatchStatus&) const = default;
};

}  // namespace corvane

// Every key required.
template <>
struct corvane::json::Codec<corvane::WatchdogIncident> {
  static Value write(const WatchdogIncident& incident, DateForm form);
  static WatchdogIncident read(const Reader& reader, DateForm form);
};

// Every key optional when reading; present values must be readable.
template <>
struct corvane::json::Codec<corvane::AppWatch> {
  static Value write(const AppWatch& watch, DateForm form);
  static AppWatch read(const Reader& reader, DateForm form);
};

// Every key required but "bootId", which is written only when known.
template <>
struct corvane::json::Codec<corvane::RunMarker> {
  static Value write(const RunMarker& marker, DateForm form);
  static RunMarker read(const Reader& reader, DateForm form);
};

// "blocking", "filterRunning" and "lanScanPasses" optional, every other key required.
template <>
struct corvane::json::Codec<corvane::CrashWatchStatus> {
  static Value write(const CrashWatchStatus& status, DateForm form);
  static CrashWatchStatus read(const Reader& reader, DateForm form);
};
