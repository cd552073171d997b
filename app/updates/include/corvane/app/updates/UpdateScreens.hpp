#pragma once
// What the update card shows on each of its screens, as plain values: the texts, the buttons and
// the look. The driver fills the card's model from these; tests read them without a screen.

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/app/updates/UpdateLockCoordinator.hpp"

namespace corvane {

struct UpdateCardContent {
  std::string title = "Corvane";
  std::optional<std::string> detail;
  std::optional<double> progress;
  bool dismissable = false;
  std::optional<std::string> note;
  bool hasActions = false;
  std::string primaryTitle = "Install";
  std::string secondaryTitle = "Later";
  bool isError = false;

  bool operator==(const UpdateCardContent&) const = default;
};

// "2.4.1 (417)"; "2.4.1" without a build number (or one that repeats the version); "an unknown
// version" when neither is known.
std::string appVersionText(const std::string& shortVersion, const std::string& build);
// "12.3 of 45.6 MB": megabytes of a million bytes, one decimal.
std::string megabytesProgressText(std::uint64_t received, std::uint64_t expected);
// "99%": clamped to 0..1, rounded down.
std::string percentText(double progress);

namespace updatescreens {

UpdateCardContent checking();
UpdateCardContent offer(const std::string& version, const std::string& installedVersionText);
// The title while downloading: the offered version when there is one.
std::string downloadTitle(const std::optional<std::string>& pendingVersion);
UpdateCardContent downloading(const std::optional<std::string>& pendingVersion);
UpdateCardContent installing();
UpdateCardContent upToDate(const std::string& installedVersionText);
UpdateCardContent error(const std::string& message);
// The lock phases; hidden has no screen of its own.
std::optional<UpdateCardContent> lockPhase(UpdateLockHUDPhase phase, const std::string& runningShortVersion);
// Whether the lock phase `hidden` takes this screen down: only the lock's own screens.
bool hiddenTakesDown(const std::string& title);

}  // namespace updatescreens

}  // namespace corvane
