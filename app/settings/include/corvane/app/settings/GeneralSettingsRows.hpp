#pragma once
// The General pane's rows: protection and its status, the login item, the fail mode with its
// explanation and the problem report, the interface mode and style, and uninstalling. Computed
// from a snapshot of what the application holds (the environment fills it). Pure values.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/settings/SettingsRows.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {

// The application's protection status, as the pane tells its cases apart.
enum class ProtectionState : std::uint8_t {
  problem,
  notInstalled,
  needsApproval,
  restartRequired,
  off,
  connecting,
  protected_,
  travel,
  locked
};

enum class LoginRegistration : std::uint8_t { notRegistered, enabled, requiresApproval, notFound };

struct GeneralInputs {
  bool isDemo = false;
  bool geek = false;
  ProtectionState status = ProtectionState::connecting;
  // The application's short title of the status ("Protected", "Updating").
  std::string statusLabel;
  // The demo switch in demo mode; otherwise whether the filter's configuration is on.
  bool switchOn = false;
  // The content filter's configuration is an organisation's (never in demo mode).
  bool managedFilter = false;
  // The status detail line's parts: the controller's sentence, whether the filter refused this
  // application, whether a filter client exists and whether it is connected.
  std::string filterErrorText;
  bool hasClient = false;
  bool refusedByFilter = false;
  bool isFilterOn = false;
  // What the organisation forces.
  bool filterAlwaysOn = false;
  bool lockSettings = false;
  bool crashResponseForced = false;
  bool modeForced = false;
  LoginRegistration registration = LoginRegistration::notRegistered;
  std::optional<std::string> loginError;
  bool installedPlace = true;
  CrashResponse crashResponse = CrashResponse::keepOpen;
  std::optional<CrashWatchStatus> crashStatus;
  bool geekStored = false;
  bool glowStored = false;
  bool uninstalling = false;
  std::optional<std::string> uninstallError;
};

// The actions the pane's controls run.
namespace GeneralActions {
inline constexpr const char* protection = "protection";
inline constexpr const char* openSetupGuide = "openSetupGuide";
inline constexpr const char* launchAtLogin = "launchAtLogin";
inline constexpr const char* crashResponse = "crashResponse";
inline constexpr const char* createReport = "createReport";
inline constexpr const char* mode = "mode";
inline constexpr const char* style = "style";
inline constexpr const char* uninstall = "uninstall";
}  // namespace GeneralActions

inline constexpr const char* failModeText =
    "Corvane asks you about apps it has not seen before. If the Corvane app is not running, for example after a "
    "crash or because another program closed it, nobody can answer. Choose what the filter does until Corvane is "
    "back. In both cases, an app Corvane would ask about is blocked while Corvane is away. It is never let through "
    "just because Corvane is not running.";
inline constexpr const char* uninstallConfirmTitle = "Uninstall Corvane?";
inline constexpr const char* uninstallConfirmMessage =
    "The network stays open. Rules and Network Lock stop applying once the filter is removed.";
inline constexpr const char* uninstallConfirmButton = "Uninstall";

// The crash responses in the picker's order, and their titles.
inline constexpr CrashResponse crashResponseOrder[] = {CrashResponse::keepOpen, CrashResponse::block};
std::string_view crashResponseOptionTitle(CrashResponse response);

// The geek-mode detail line under the status.
std::string statusDetailLine(const GeneralInputs& inputs);
// Whether the Protection switch can be flipped, before any lock of the organisation's.
bool protectionSwitchEnabled(const GeneralInputs& inputs);
std::string startupFooter(const GeneralInputs& inputs);
std::string failModeFooter(const std::optional<CrashWatchStatus>& status);

std::vector<SettingsGroupSpec> generalGroups(const GeneralInputs& inputs);

}  // namespace corvane
