#pragma once
// The tray panel's switches as values: the Protection row, Travel Mode and Network Lock, each mode
// with the card that asks before it is switched on, and the update-lock notice above them. A mode
// is switched off at once; switched on only from its card's confirm button. At most one card is
// open. The shortcuts Ctrl+Shift+T and Ctrl+Shift+L ask for the opposite of the mode's setting.
// Pure.

#include <optional>
#include <string>

#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/rules/RulesLists.hpp"
#include "corvane/app/shell/PanelStatusLine.hpp"

namespace corvane {

struct TrayModeInputs {
  ProtectionStatus::Case status = ProtectionStatus::Case::connecting;
  // In demo mode the demo switch, else the filter controller's.
  bool filterEnabled = false;
  // Outside demo mode, an organisation owns the filter's configuration.
  bool managedFilter = false;
  NetworkRestrictions restrictions;
};

// Not enabled, or set-up unfinished: the mode rows are dimmed and inert.
bool modeRowsDisabled(const TrayModeInputs& inputs);
bool protectionOn(const TrayModeInputs& inputs);
bool modeOn(RestrictionMode mode, const NetworkRestrictions& restrictions);
// While the update lock runs: the notice and its hairline stand above the rows.
bool updateLockNoticeShown(const NetworkRestrictions& restrictions, Date now);

struct TrayModeRow {
  std::string symbol;
  std::string title;
  std::string keyCap;  // empty for the Protection row
  std::string subtitle;
  Tone tone = Tone::Accent;
  bool highlighted = false;
  bool accentBar = false;
  bool switchOn = false;
  bool switchEnabled = true;
  double opacity = 1;
  bool operator==(const TrayModeRow&) const = default;
};

TrayModeRow protectionRow(const TrayModeInputs& inputs);
TrayModeRow modeRow(RestrictionMode mode, const TrayModeInputs& inputs);

struct TrayModeCard {
  std::string title;
  std::string text;
  std::string confirmTitle;
  Tone fill = Tone::Amber;
  // The confirm button's label: dark on the amber, white on the red.
  bool darkInk = true;
  Tone confirmInk() const { return darkInk ? Tone::DarkInk : Tone::White; }
  bool operator==(const TrayModeCard&) const = default;
};

TrayModeCard modeCard(RestrictionMode mode);

// Which card is open, and what each switch, button and shortcut turns into: none, or the whole
// restrictions to send.
class TrayModeConfirmation {
 public:
  std::optional<RestrictionMode> confirming() const { return confirming_; }

  // A mode's switch: on opens its card (replacing the other's), off applies at once.
  std::optional<NetworkRestrictions> requestChange(RestrictionMode mode, bool on, const NetworkRestrictions& current);
  // The open card's confirm button: switches its mode on and closes it.
  std::optional<NetworkRestrictions> confirm(const NetworkRestrictions& current);
  void cancel() { confirming_.reset(); }
  // The Protection switch: switching it off closes any card unapplied.
  void protectionSwitched(bool on);
  // Ctrl+Shift+T / Ctrl+Shift+L: nothing while the rows are disabled.
  std::optional<NetworkRestrictions> shortcut(RestrictionMode mode, const TrayModeInputs& inputs);

 private:
  std::optional<RestrictionMode> confirming_;
};

NetworkRestrictions withMode(NetworkRestrictions restrictions, RestrictionMode mode, bool on);

}  // namespace corvane
