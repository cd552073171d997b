#include "corvane/app/updates/UpdateScreens.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane {

std::string appVersionText(const std::string& shortVersion, const std::string& build) {
  if (shortVersion.empty()) return build.empty() ? "an unknown version" : build;
  // A build that says nothing more than the version is left out, as a missing one is.
  if (build.empty() || build == shortVersion) return shortVersion;
  return shortVersion + " (" + build + ")";
}

std::string megabytesProgressText(std::uint64_t received, std::uint64_t expected) {
  char text[64];
  formatWithDecimalPoint(text, sizeof text, "%.1f of %.1f MB", static_cast<double>(received) / 1e6,
                         static_cast<double>(expected) / 1e6);
  return text;
}

std::string percentText(double progress) {
  const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
  return std::to_string(static_cast<int>(std::floor(clamped * 100.0 + 1e-9))) + "%";
}

namespace updatescreens {

UpdateCardContent checking() {
  UpdateCardContent card;
  card.title = "Checking for updates";
  return card;
}

UpdateCardContent offer(const std::string& version, const std::string& installedVersionText) {
  UpdateCardContent card;
  card.title = "Corvane " + version + " is available";
  card.detail = "You have " + installedVersionText;
  card.note = "Installing pauses the network for a moment so nothing passes unfiltered. It comes back on its own.";
  card.hasActions = true;
  return card;
}

std::string downloadTitle(const std::optional<std::string>& pendingVersion) {
  return pendingVersion ? "Downloading Corvane " + *pendingVersion : "Downloading update";
}

UpdateCardContent downloading(const std::optional<std::string>& pendingVersion) {
  UpdateCardContent card;
  card.title = downloadTitle(pendingVersion);
  card.progress = 0.0;
  return card;
}

UpdateCardContent installing() {
  UpdateCardContent card;
  card.title = "Installing update";
  card.detail = "Corvane will relaunch";
  return card;
}

UpdateCardContent upToDate(const std::string& installedVersionText) {
  UpdateCardContent card;
  card.title = "Corvane is up to date";
  card.detail = installedVersionText;
  card.dismissable = true;
  return card;
}

UpdateCardContent error(const std::string& message) {
  UpdateCardContent card;
  card.title = "Update failed";
  card.detail = message;
  card.isError = true;
  card.dismissable = true;
  return card;
}

std::optional<UpdateCardContent> lockPhase(UpdateLockHUDPhase phase, const std::string& runningShortVersion) {
  UpdateCardContent card;
  switch (phase) {
    case UpdateLockHUDPhase::finishing:
      card.title = "Finishing update";
      card.detail = "Network paused";
      card.note = "The network comes back as soon as the new filter runs.";
      return card;
    case UpdateLockHUDPhase::restartNeeded:
      card.title = "Restart to finish update";
      card.note = "The system replaces the filter at restart. The network stays paused until then.";
      card.hasActions = true;
      card.primaryTitle = "Restart Now";
      card.secondaryTitle = "Unlock Now";
      return card;
    case UpdateLockHUDPhase::finished:
      card.title = "Corvane is updated";
      if (!runningShortVersion.empty()) card.detail = runningShortVersion;
      card.note = "The network is back on.";
      card.dismissable = true;
      return card;
    case UpdateLockHUDPhase::hidden: return std::nullopt;
  }
  return std::nullopt;
}

bool hiddenTakesDown(const std::string& title) {
  return title == "Finishing update" || title == "Restart to finish update";
}

}  // namespace updatescreens

}  // namespace corvane
