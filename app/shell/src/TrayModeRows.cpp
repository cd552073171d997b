#include "corvane/app/shell/TrayModeRows.hpp"

namespace corvane {

bool modeRowsDisabled(const TrayModeInputs& inputs) { return !inputs.filterEnabled || setupUnfinished(inputs.status); }

bool protectionOn(const TrayModeInputs& inputs) { return inputs.filterEnabled && !setupUnfinished(inputs.status); }

bool modeOn(RestrictionMode mode, const NetworkRestrictions& restrictions) {
  return mode == RestrictionMode::travel ? restrictions.travelMode : restrictions.networkLock;
}

bool updateLockNoticeShown(const NetworkRestrictions& restrictions, Date now) {
  return restrictions.updateLockUntil && *restrictions.updateLockUntil > now;
}

TrayModeRow protectionRow(const TrayModeInputs& inputs) {
  TrayModeRow row;
  row.symbol = "shield.lefthalf.filled";
  row.title = "Protection";
  row.tone = Tone::Accent;
  row.highlighted = protectionOn(inputs);
  row.switchOn = protectionOn(inputs);
  const bool unfinished = setupUnfinished(inputs.status);
  row.switchEnabled = !unfinished && !inputs.managedFilter;
  if (unfinished) {
    row.subtitle = "Finish setup to turn the filter on.";
  } else if (inputs.managedFilter) {
    row.subtitle = "Managed by your organization.";
  } else if (inputs.filterEnabled) {
    row.subtitle = "Every outbound connection is checked.";
  } else {
    row.subtitle = "Nothing is filtered. Rules are not applied. Turning it on closes connections already open.";
  }
  return row;
}

TrayModeRow modeRow(RestrictionMode mode, const TrayModeInputs& inputs) {
  TrayModeRow row;
  const bool travel = mode == RestrictionMode::travel;
  row.symbol = travel ? "airplane" : "lock.fill";
  row.title = travel ? "Travel Mode" : "Network Lock";
  row.keyCap = travel ? "Ctrl+Shift+T" : "Ctrl+Shift+L";
  row.tone = travel ? Tone::Amber : Tone::Red;
  if (travel) {
    row.subtitle = inputs.restrictions.travelMode && inputs.restrictions.networkLock
                       ? "Overridden while Network Lock is on."
                       : "Only what a rule allows. Nothing is asked.";
  } else {
    row.subtitle = "Full cutoff, like unplugging the network.";
  }
  const bool disabled = modeRowsDisabled(inputs);
  row.switchOn = modeOn(mode, inputs.restrictions);
  row.highlighted = row.switchOn && !disabled;
  row.accentBar = row.highlighted;
  row.switchEnabled = !disabled;
  row.opacity = disabled ? 0.45 : 1;
  return row;
}

TrayModeCard modeCard(RestrictionMode mode) {
  if (mode == RestrictionMode::travel) {
    return {"Turn on Travel Mode?",
            "Only connections a rule allows get through. Everything else is blocked without asking, the system's "
            "own services included.",
            "Turn On Travel Mode", Tone::Amber, true};
  }
  return {"Lock the network?",
          "Every connection is dropped right now, including apps your rules allow and connections already open.",
          "Lock Network", Tone::Red, false};
}

NetworkRestrictions withMode(NetworkRestrictions restrictions, RestrictionMode mode, bool on) {
  (mode == RestrictionMode::travel ? restrictions.travelMode : restrictions.networkLock) = on;
  return restrictions;
}

std::optional<NetworkRestrictions> TrayModeConfirmation::requestChange(RestrictionMode mode, bool on,
                                                                       const NetworkRestrictions& current) {
  if (on) {
    confirming_ = mode;
    return std::nullopt;
  }
  if (confirming_ == mode) confirming_.reset();
  return withMode(current, mode, false);
}

std::optional<NetworkRestrictions> TrayModeConfirmation::confirm(const NetworkRestrictions& current) {
  if (!confirming_) return std::nullopt;
  const RestrictionMode mode = *confirming_;
  confirming_.reset();
  return withMode(current, mode, true);
}

void TrayModeConfirmation::protectionSwitched(bool on) {
  if (!on) confirming_.reset();
}

std::optional<NetworkRestrictions> TrayModeConfirmation::shortcut(RestrictionMode mode, const TrayModeInputs& inputs) {
  if (modeRowsDisabled(inputs)) return std::nullopt;
  return requestChange(mode, !modeOn(mode, inputs.restrictions), inputs.restrictions);
}

}  // namespace corvane
