#include "corvane/app/devicesview/DeviceUsageTexts.hpp"

#include <QDateTime>
#include <QLocale>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "corvane/app/kit/TimeTexts.hpp"

namespace corvane::devicetexts {

std::string deviceTitle(CaptureDevice device) { return device == CaptureDevice::camera ? "Camera" : "Microphone"; }

std::string deviceWord(CaptureDevice device) { return device == CaptureDevice::camera ? "camera" : "microphone"; }

std::string programName(const DeviceUsage& usage) { return usage.app ? label(*usage.app) : "Unknown app"; }

std::string namedProgram(const DeviceUsage& usage) {
  return usage.app && usage.attribution != AttributionConfidence::unknown ? programName(usage) : "Unknown app";
}

std::string appPhrase(const DeviceUsage& usage) {
  switch (usage.attribution) {
    case AttributionConfidence::exact: return programName(usage);
    case AttributionConfidence::inferred: return "probably " + programName(usage);
    case AttributionConfidence::unknown: return "an unknown app";
  }
  return "an unknown app";
}

std::string capitalizedPhrase(const DeviceUsage& usage) {
  std::string phrase = appPhrase(usage);
  if (!phrase.empty() && std::islower(static_cast<unsigned char>(phrase.front())) != 0) {
    phrase.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(phrase.front())));
  }
  return phrase;
}

std::string usageDurationText(double seconds) {
  const auto n = static_cast<std::int64_t>(std::round(seconds));
  if (n < 60) return std::to_string(n) + " s";
  if (n < 3600) return std::to_string(n / 60) + " min";
  const std::int64_t h = n / 3600;
  const std::int64_t m = (n / 60) % 60;
  if (m == 0) return std::to_string(h) + " h";
  return std::to_string(h) + " h " + std::to_string(m) + " min";
}

std::string shortTimeText(Date moment) {
  const QLocale locale = QLocale::system();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(moment.unixTime() * 1000)));
  return local.time().toString(hourMinuteFormat(locale)).toStdString();
}

std::string usageSinceText(Date start, Date now) {
  return "since " + shortTimeText(start) + ", " + usageDurationText(now - start);
}

std::optional<Date> startDate(const std::vector<DeviceSession>& sessions, const DeviceUsage& usage) {
  const std::string key = usageKey(usage);
  std::optional<Date> latest;
  for (const DeviceSession& session : sessions) {
    if (usageKey(session.usage) != key) continue;
    if (!latest || session.start > *latest) latest = session.start;
  }
  return latest;
}

std::string usageSummaryText(const std::vector<DeviceUsage>& usages, Date at,
                             const std::vector<DeviceSession>& sessions) {
  if (usages.empty()) return "not in use";
  if (usages.size() == 1) {
    std::string text = appPhrase(usages.front());
    if (const auto start = startDate(sessions, usages.front())) text += ", " + usageDurationText(at - *start);
    return text;
  }
  if (usages.size() == 2) return appPhrase(usages[0]) + " and " + appPhrase(usages[1]);
  return appPhrase(usages[0]) + " and " + std::to_string(usages.size() - 1) + " more";
}

std::string deviceLine(const DeviceUsage& usage) {
  if (usage.deviceName && usage.deviceUID) return *usage.deviceName + ", " + *usage.deviceUID;
  if (usage.deviceName) return *usage.deviceName;
  if (usage.deviceUID) return *usage.deviceUID;
  return "device not named";
}

std::string processLine(const DeviceUsage& usage) {
  std::string line;
  if (usage.app && usage.app->pid) line = "pid " + std::to_string(*usage.app->pid);
  if (usage.app && usage.app->bundleIdentifier) line += (line.empty() ? "" : ", ") + *usage.app->bundleIdentifier;
  return line.empty() ? "no process attributed" : line;
}

std::string elapsedText(const DeviceUsage& usage, Date now, const std::vector<DeviceSession>& sessions) {
  const auto start = startDate(sessions, usage);
  return start ? usageSinceText(*start, now) : "in use now";
}

bool isNameable(const DeviceUsage& usage) {
  return usage.app && usage.app->pid && usage.attribution != AttributionConfidence::unknown;
}

std::string forceQuitTooltip(const DeviceUsage& usage) {
  if (!isNameable(usage)) return "No process identified. Corvane cannot force quit what it cannot name.";
  return "Kill " + programName(usage) + " (SIGKILL). The only way Corvane can stop the " + deviceWord(usage.device) +
         ".";
}

std::string confirmationTitle(const DeviceUsage& usage) { return "Force quit " + namedProgram(usage) + "?"; }

std::string confirmationMessage(const DeviceUsage& usage) {
  const std::string name = programName(usage);
  switch (usage.attribution) {
    case AttributionConfidence::exact:
      // The desktop decides who may open the device; Corvane can only end the program.
      return name + " stops immediately and unsaved work in it is lost. Force quitting is the only way Corvane " +
             "can stop the " + deviceWord(usage.device) + "; this computer decides who may use it.";
    case AttributionConfidence::inferred:
      // The sound server names a stream's program as the program told it: nothing vouches for that.
      return "Corvane thinks this is probably " + name + ": the name is what the program told the sound server " +
             "about itself, which the kernel does not vouch for. " + name +
             " stops immediately and unsaved work in it is lost.";
    case AttributionConfidence::unknown: return "No app could be attributed.";
  }
  return "No app could be attributed.";
}

std::string confirmationAction(const DeviceUsage& usage) { return "Force Quit " + namedProgram(usage); }

std::string terminateMessage(const TerminateError& error, const std::string& appName) {
  switch (error.kind) {
    case TerminateError::Kind::failed: return std::string("This computer refused: ") + std::strerror(error.error) + ".";
    case TerminateError::Kind::missingProcess: return "The process is already gone. Nothing was quit.";
    case TerminateError::Kind::protectedProcess:
      return appName + " is a system process. Corvane does not force quit system processes.";
    case TerminateError::Kind::processChanged:
      return "The process id now belongs to a different program. Nothing was quit.";
  }
  return "The process is already gone. Nothing was quit.";
}

std::string cardStatus(std::size_t usages) {
  if (usages == 0) return "Not in use";
  if (usages == 1) return "In use";
  return "In use by " + std::to_string(usages) + " apps";
}

std::string idleText(CaptureDevice device) {
  return device == CaptureDevice::camera ? "Nothing is using your camera." : "Nothing is listening.";
}

std::string cameraHint(bool dense) {
  return dense ? "The camera's holders cannot be read. Camera apps show as unknown."
               : "Corvane cannot tell which app uses the camera right now.";
}

ConfidenceLook confidenceLook(AttributionConfidence confidence) {
  switch (confidence) {
    case AttributionConfidence::exact:
      return {"checkmark.seal", "Exact", "The kernel shows this process holding the device open.", false};
    case AttributionConfidence::inferred:
      return {"questionmark.circle", "Inferred",
              "What the program told the sound server about itself. The app is probable, not certain.", false};
    case AttributionConfidence::unknown:
      return {"questionmark.app.dashed", "Unknown", "A device is running but no app could be attributed.", true};
  }
  return {"questionmark.app.dashed", "Unknown", "A device is running but no app could be attributed.", true};
}

}  // namespace corvane::devicetexts
