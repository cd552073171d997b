#include "corvane/shared/records/CrashWatch.hpp"

#include <cmath>

namespace corvane {

std::string_view text(CrashResponse value) { return value == CrashResponse::block ? "block" : "keepOpen"; }

std::string_view text(CrashResponseChoice value) {
  switch (value) {
    case CrashResponseChoice::unset: return "unset";
    case CrashResponseChoice::owner: return "owner";
    case CrashResponseChoice::upgrade: return "upgrade";
  }
  return "unset";
}

std::optional<CrashResponse> parseCrashResponse(std::string_view t) {
  if (t == "keepOpen") return CrashResponse::keepOpen;
  if (t == "block") return CrashResponse::block;
  return std::nullopt;
}

std::optional<CrashResponseChoice> parseCrashResponseChoice(std::string_view t) {
  if (t == "unset") return CrashResponseChoice::unset;
  if (t == "owner") return CrashResponseChoice::owner;
  if (t == "upgrade") return CrashResponseChoice::upgrade;
  return std::nullopt;
}

std::string_view label(CrashResponse value) {
  return value == CrashResponse::block ? "Block everything until Corvane is back" : "Keep the network working";
}

std::string upgradeNoticeText(CrashResponse response) {
  std::string out =
      "Before this version, apps Corvane would ask about were let through while the Corvane app was not running. "
      "Any program could close Corvane to get that. Now they are blocked until Corvane is back.";
  out += ' ';
  if (response == CrashResponse::block) {
    out +=
        "Your setting is Block everything until Corvane is back. The block now lasts until Corvane runs again, "
        "with no time limit, also after repeated crashes. If Corvane will not start, turn protection off: run "
        "sudo /usr/libexec/corvane/corvane-filter-switch off in a terminal.";
  } else {
    out += "Your setting is Keep the network working: apps with a rule keep working as their rule says.";
  }
  out += "\n\nYou can choose between the two in Settings, General, If Corvane stops working.";
  return out;
}

std::string_view text(WatchdogIncident::Kind value) {
  switch (value) {
    case WatchdogIncident::Kind::appCrashed: return "appCrashed";
    case WatchdogIncident::Kind::appHung: return "appHung";
    case WatchdogIncident::Kind::filterCrashed: return "filterCrashed";
  }
  return "appCrashed";
}

std::optional<WatchdogIncident::Kind> parseWatchdogIncidentKind(std::string_view t) {
  if (t == "appCrashed") return WatchdogIncident::Kind::appCrashed;
  if (t == "appHung") return WatchdogIncident::Kind::appHung;
  if (t == "filterCrashed") return WatchdogIncident::Kind::filterCrashed;
  return std::nullopt;
}

std::string_view text(AppWatch::Phase value) {
  switch (value) {
    case AppWatch::Phase::absent: return "absent";
    case AppWatch::Phase::present: return "present";
    case AppWatch::Phase::gone: return "gone";
    case AppWatch::Phase::crashed: return "crashed";
    case AppWatch::Phase::hung: return "hung";
    case AppWatch::Phase::quit: return "quit";
  }
  return "absent";
}

std::optional<AppWatch::Phase> parseAppWatchPhase(std::string_view t) {
  if (t == "absent") return AppWatch::Phase::absent;
  if (t == "present") return AppWatch::Phase::present;
  if (t == "gone") return AppWatch::Phase::gone;
  if (t == "crashed") return AppWatch::Phase::crashed;
  if (t == "hung") return AppWatch::Phase::hung;
  if (t == "quit") return AppWatch::Phase::quit;
  return std::nullopt;
}

Date RunMarker::bootDate(const BootTime& boot) { return boot.bootedAt.value_or(Date::distantPast()); }

RunMarker RunMarker::make(std::string build, const BootTime& boot, Date started, bool running) {
  return RunMarker{std::move(build), bootDate(boot), started, running, boot.bootId};
}

bool RunMarker::isSameBoot(const BootTime& current) const {
  if (bootId && current.bootId) return *bootId == *current.bootId;
  return std::fabs(bootTime - bootDate(current)) < sameBootTolerance;
}

}  // namespace corvane

namespace corvane::json {
namespace {

// The watch's files and the check-in reply carry numeric dates in every deliverable.
constexpr DateForm numeric = DateForm::referenceSeconds;

}  // namespace

Value Codec<WatchdogIncident>::write(const WatchdogIncident& incident, DateForm) {
  Value v = Value::object();
  v["kind"] = text(incident.kind);
  v["date"] = date(incident.date, numeric);
  v["locked"] = incident.locked;
  return v;
}

WatchdogIncident Codec<WatchdogIncident>::read(const Reader& r, DateForm) {
  WatchdogIncident incident;
  incident.kind = r.enumeration<WatchdogIncident::Kind>("kind", parseWatchdogIncidentKind);
  incident.date = r.date("date", numeric);
  incident.locked = r.boolean("locked");
  return incident;
}

Value Codec<AppWatch>::write(const AppWatch& watch, DateForm) {
  Value v = Value::object();
  v["phase"] = text(watch.phase);
  if (watch.lastSeen) v["lastSeen"] = date(*watch.lastSeen, numeric);
  if (watch.goneSince) v["goneSince"] = date(*watch.goneSince, numeric);
  if (watch.lastTick) v["lastTick"] = date(*watch.lastTick, numeric);
  v["blocking"] = watch.blocking;
  v["restartGrace"] = watch.restartGrace;
  v["incidents"] = writeRecords(watch.incidents, numeric);
  return v;
}

AppWatch Codec<AppWatch>::read(const Reader& r, DateForm) {
  AppWatch watch;
  watch.phase = r.optionalEnumeration<AppWatch::Phase>("phase", parseAppWatchPhase).value_or(AppWatch::Phase::absent);
  watch.lastSeen = r.optionalDate("lastSeen", numeric);
  watch.goneSince = r.optionalDate("goneSince", numeric);
  watch.lastTick = r.optionalDate("lastTick", numeric);
  watch.blocking = r.optionalBoolean("blocking").value_or(false);
  watch.restartGrace = r.optionalBoolean("restartGrace").value_or(false);
  if (const Value* incidents = r.optionalArray("incidents")) {
    watch.incidents = readRecords<WatchdogIncident>(*incidents, r.describe("incidents"), numeric);
  }
  return watch;
}

Value Codec<RunMarker>::write(const RunMarker& marker, DateForm) {
  Value v = Value::object();
  v["build"] = marker.build;
  v["bootTime"] = date(marker.bootTime, numeric);
  v["started"] = date(marker.started, numeric);
  v["running"] = marker.running;
  if (marker.bootId) v["bootId"] = *marker.bootId;
  return v;
}

RunMarker Codec<RunMarker>::read(const Reader& r, DateForm) {
  RunMarker marker;
  marker.build = r.string("build");
  marker.bootTime = r.date("bootTime", numeric);
  marker.started = r.date("started", numeric);
  marker.running = r.boolean("running");
  marker.bootId = r.optionalString("bootId");
  return marker;
}

Value Codec<CrashWatchStatus>::write(const CrashWatchStatus& status, DateForm) {
  Value v = Value::object();
  v["response"] = text(status.response);
  if (status.blocking) v["blocking"] = *status.blocking;
  v["safeMode"] = status.safeMode;
  v["incidents"] = writeRecords(status.incidents, numeric);
  v["filterBuild"] = status.filterBuild;
  v["filterStarted"] = date(status.filterStarted, numeric);
  if (status.filterRunning) v["filterRunning"] = *status.filterRunning;
  if (status.lanScanPasses) v["lanScanPasses"] = *status.lanScanPasses;
  return v;
}

CrashWatchStatus Codec<CrashWatchStatus>::read(const Reader& r, DateForm) {
  CrashWatchStatus status;
  status.response = r.enumeration<CrashResponse>("response", parseCrashResponse);
  status.blocking = r.optionalBoolean("blocking");
  status.safeMode = r.boolean("safeMode");
  status.incidents = readRecords<WatchdogIncident>(r.array("incidents"), r.describe("incidents"), numeric);
  status.filterBuild = r.string("filterBuild");
  status.filterStarted = r.date("filterStarted", numeric);
  status.filterRunning = r.optionalBoolean("filterRunning");
  status.lanScanPasses = r.optionalBoolean("lanScanPasses");
  return status;
}

}  // namespace corvane::json
