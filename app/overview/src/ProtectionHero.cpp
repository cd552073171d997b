#include "corvane/app/overview/ProtectionHero.hpp"

#include <QLocale>

namespace corvane {

using Case = ProtectionStatus::Case;

HeroFace heroFace(Case state) {
  switch (state) {
    case Case::notInstalled: return {"shield.slash", "Off", Tone::Secondary, HeroControl::setUp};
    case Case::needsApproval:
      return {"shield.lefthalf.filled.badge.checkmark", "Needs approval", Tone::Amber, HeroControl::approve};
    case Case::restartRequired:
      return {"shield.lefthalf.filled", "Restart needed", Tone::Amber, HeroControl::setupGuide};
    case Case::off: return {"shield.slash", "Off", Tone::Secondary, HeroControl::protectionSwitch};
    case Case::connecting:
      return {"shield.lefthalf.filled", "Connecting", Tone::Secondary, HeroControl::protectionSwitch};
    case Case::protected_: return {"shield.lefthalf.filled", "Protected", Tone::Accent, HeroControl::protectionSwitch};
    case Case::travel: return {"airplane", "Travel Mode", Tone::Amber, HeroControl::protectionSwitch};
    case Case::locked: return {"lock.shield.fill", "Network Lock", Tone::Red, HeroControl::protectionSwitch};
    case Case::problem: return {"exclamationmark.shield.fill", "Problem", Tone::Red, HeroControl::tryAgain};
  }
  return {};
}

namespace {

std::string count(std::size_t value) { return QLocale{}.toString(static_cast<qlonglong>(value)).toStdString(); }

std::size_t deniedIn(std::span<const FlowEvent> events) {
  std::size_t denied = 0;
  for (const FlowEvent& event : events) denied += event.verdict == Verdict::deny ? 1 : 0;
  return denied;
}

}  // namespace

std::string protectionDetail(const ProtectionStatus& state, std::span<const FlowEvent> events,
                             const std::function<std::string(Date)>& clockTime) {
  switch (state.kind) {
    case Case::notInstalled: return "Install the filter's service to start watching outbound connections.";
    case Case::needsApproval: return "Approve Corvane's filter with an administrator's password.";
    case Case::restartRequired: return "Restart this computer to finish installing the filter.";
    case Case::off: return "Nothing is checked while protection is off.";
    case Case::connecting: return "Waiting for the filter.";
    case Case::protected_:
      if (events.empty()) return "Every outbound connection is checked against your rules.";
      // The log is newest first: its last event is the oldest one still counted.
      return count(events.size()) + " connections checked since " + clockTime(events.back().date) + ", " +
             count(deniedIn(events)) + " blocked.";
    case Case::travel:
      return "Only connections a rule allows go through. Corvane asks nothing. " + count(deniedIn(events)) +
             " blocked so far.";
    case Case::locked:
      return "This computer is cut off from the network, as if unplugged. Every connection is blocked.";
    case Case::problem: return state.message;
  }
  return {};
}

HeroButtons heroButtons(HeroControl control) {
  HeroButtons buttons;
  buttons.setUp = control == HeroControl::setUp;
  buttons.approve = control == HeroControl::approve;
  buttons.tryAgain = control == HeroControl::tryAgain;
  buttons.guide =
      control == HeroControl::approve || control == HeroControl::setupGuide || control == HeroControl::tryAgain;
  buttons.protectionSwitch = control == HeroControl::protectionSwitch;
  return buttons;
}

}  // namespace corvane
