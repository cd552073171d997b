#pragma once
// The words of the camera and microphone views: who a use is, how long it runs, the one-line
// summary of a device, the technical lines and the force quit's dialogs. Pure, apart from the
// time of day, which follows the user's locale.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/devices/DeviceUsage.hpp"
#include "corvane/app/devices/HeldProcess.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane::devicetexts {

// "Camera", "Microphone"; in sentences "camera", "microphone".
std::string deviceTitle(CaptureDevice device);
std::string deviceWord(CaptureDevice device);

// The app's label (label(AttributedApp)); "Unknown app" without an app.
std::string programName(const DeviceUsage& usage);
// The program name, except "Unknown app" for a use whose attribution is unknown.
std::string namedProgram(const DeviceUsage& usage);
// "Zoom", "probably Zoom", "an unknown app".
std::string appPhrase(const DeviceUsage& usage);
// The phrase with a capital first letter, the title of a row that is not dense.
std::string capitalizedPhrase(const DeviceUsage& usage);

// Rounded to whole seconds (halves away from zero): "42 s", "3 min", "2 h", "2 h 5 min".
std::string usageDurationText(double seconds);
// The time of day in the locale's short style, without the date.
std::string shortTimeText(Date moment);
// "since 10:42, 3 min".
std::string usageSinceText(Date start, Date now);

// When the latest recorded session of `usage`'s key began; none when it has no session.
std::optional<Date> startDate(const std::vector<DeviceSession>& sessions, const DeviceUsage& usage);

// "not in use"; "Zoom, 2 min"; "Zoom and probably Discord"; "Zoom and 3 more".
std::string usageSummaryText(const std::vector<DeviceUsage>& usages, Date at,
                             const std::vector<DeviceSession>& sessions);

// "Integrated Camera, usb-…"; one of them; "device not named".
std::string deviceLine(const DeviceUsage& usage);
// "pid 884, google-chrome"; "no process attributed".
std::string processLine(const DeviceUsage& usage);
// "since 10:42, 3 min"; "in use now" when its start is not known.
std::string elapsedText(const DeviceUsage& usage, Date now, const std::vector<DeviceSession>& sessions);

// A use can be force quit when it names a program with a process id and is not unknown.
bool isNameable(const DeviceUsage& usage);
std::string forceQuitTooltip(const DeviceUsage& usage);
std::string confirmationTitle(const DeviceUsage& usage);
std::string confirmationMessage(const DeviceUsage& usage);
std::string confirmationAction(const DeviceUsage& usage);
// The failure alert's message for `error`, naming `appName`.
std::string terminateMessage(const TerminateError& error, const std::string& appName);

// "Not in use", "In use", "In use by 3 apps".
std::string cardStatus(std::size_t usages);
// What a card says while nothing uses its device.
std::string idleText(CaptureDevice device);
// The camera card's hint while attribution is unavailable, technical when dense.
std::string cameraHint(bool dense);

// How sure an attribution is, as the confidence tag shows it.
struct ConfidenceLook {
  std::string symbol;
  std::string label;
  std::string help;
  bool amber = false;
};
ConfidenceLook confidenceLook(AttributionConfidence confidence);

inline constexpr const char* forceQuitTitle = "Force Quit...";
inline constexpr const char* cancelTitle = "Cancel";
inline constexpr const char* failureTitle = "Could not force quit";
inline constexpr const char* forceAnywayTitle = "Force Quit Anyway";
inline constexpr const char* okTitle = "OK";
inline constexpr const char* monitoringOffText = "Camera and microphone monitoring is off.";

}  // namespace corvane::devicetexts
