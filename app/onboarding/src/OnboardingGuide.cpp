#include "corvane/app/onboarding/OnboardingGuide.hpp"

#include "corvane/app/kit/StatusTexts.hpp"

namespace corvane {
namespace {

using Extension = SystemUnitState::Case;
using Phase = OnboardingPhase::Case;

bool working(const OnboardingSnapshot& s) {
  const Extension kind = s.unitState.kind;
  if (kind == Extension::unknown || kind == Extension::activating) return true;
  return kind == Extension::active && !s.filterError && (!s.isFilterEnabled || !s.isConnected);
}

GuideButton checkAgain(ButtonKind kind, std::string tooltip) {
  return {"retry", "Check Again", kind, std::move(tooltip), false};
}

constexpr const char* alreadyStarted = "Already started it? Ask systemd for the current state.";

std::optional<std::string> adviceFor(std::optional<int> code) {
  if (!code) return std::nullopt;
  const std::optional<QString> advice = unitErrorAdvice(*code);
  if (!advice) return std::nullopt;
  return advice->toStdString();
}

}  // namespace

std::string railTitle(OnboardingStep step) {
  switch (step) {
    case OnboardingStep::install: return "Install the filter";
    case OnboardingStep::approve: return "Start it";
    case OnboardingStep::allow: return "Allow filtering";
    case OnboardingStep::failMode: return "If Corvane stops";
    case OnboardingStep::done: return "Protected";
  }
  return {};
}

RailState railState(OnboardingStep step, const OnboardingSnapshot& snapshot) {
  const OnboardingStep current = snapshot.step();
  if (step < current) return RailState::done;
  return step == current ? RailState::current : RailState::upcoming;
}

std::string railDetail(OnboardingStep step, const OnboardingSnapshot& snapshot) {
  switch (railState(step, snapshot)) {
    case RailState::done: return "Done";
    case RailState::upcoming:
      switch (step) {
        case OnboardingStep::approve: return "With your password";
        case OnboardingStep::allow: return "One confirmation";
        case OnboardingStep::failMode: return "In Corvane";
        case OnboardingStep::install:
        case OnboardingStep::done: return {};
      }
      return {};
    case RailState::current: break;
  }
  switch (snapshot.unitState.kind) {
    case Extension::notInstalled:
    case Extension::needsApproval:
    case Extension::willActivateAfterReboot: return "Your turn";
    case Extension::unknown:
    case Extension::activating: return "Working...";
    case Extension::error: return "Needs attention";
    case Extension::active: break;
  }
  if (snapshot.filterError) return "Needs attention";
  if (!snapshot.isFilterEnabled || !snapshot.isConnected) return "Working...";
  return "Your turn";
}

Tone railMarkerTone(const RailRowContent& row) {
  switch (row.state) {
    case RailState::done: return Tone::Accent;
    case RailState::current: return row.problem ? Tone::Red : Tone::AmberMark;
    case RailState::upcoming: break;
  }
  return Tone::Clear;
}

Tone railTitleTone(const RailRowContent& row) {
  return row.state == RailState::upcoming ? Tone::Secondary : Tone::Primary;
}

Tone railNumberTone(const RailRowContent& row) {
  if (row.state == RailState::upcoming) return Tone::Secondary;
  return row.problem ? Tone::White : Tone::DarkInk;
}

std::vector<RailRowContent> railRows(const OnboardingSnapshot& snapshot) {
  std::vector<RailRowContent> rows;
  for (const OnboardingStep step : allOnboardingSteps) {
    RailRowContent row;
    row.step = step;
    row.title = railTitle(step);
    row.detail = railDetail(step, snapshot);
    row.state = railState(step, snapshot);
    row.problem = row.state == RailState::current && snapshot.hasProblem();
    row.accessibleLabel = "Step " + std::to_string(rawValue(step) + 1) + ", " + row.title + ", " + row.detail;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string cardStepLine(const OnboardingSnapshot& snapshot) {
  const OnboardingStep step = snapshot.step();
  if (step == OnboardingStep::done) return "Every step done";
  return stepCaptionText(step) + ", " + railTitle(step);
}

StatusIndicator statusIndicator(const OnboardingSnapshot& snapshot) {
  if (working(snapshot)) return StatusIndicator::spinner;
  if (snapshot.isComplete()) return StatusIndicator::allow;
  if (snapshot.hasProblem()) return StatusIndicator::deny;
  return StatusIndicator::ask;
}

std::string statusLine(const OnboardingSnapshot& snapshot) {
  if (snapshot.isComplete()) return "Protected";
  const OnboardingPhase phase = snapshot.phase();
  switch (phase.kind) {
    case Phase::checking: return "Checking the current state";
    case Phase::action:
      switch (snapshot.unitState.kind) {
        case Extension::notInstalled: return "Filter not installed";
        case Extension::needsApproval: return "Filter installed, not started";
        default: return "Filter running, waiting for your choice";
      }
    case Phase::waiting: return "Waiting for systemd to start the filter";
    case Phase::allow: return "Filter running, turning filtering on";
    case Phase::connecting: return "Filter running, waiting for its connection";
    case Phase::restart: return "Restart needed to start the filter";
    case Phase::failed: return "The system reported a problem";
  }
  return {};
}

StepContent stepContent(const OnboardingSnapshot& snapshot, bool isDemo, bool runsElsewhere) {
  StepContent c;
  c.step = snapshot.step();
  const OnboardingPhase phase = snapshot.phase();
  const bool failed = phase.kind == Phase::failed;
  switch (c.step) {
    case OnboardingStep::install:
      if (runsElsewhere && !isDemo) {
        c.variant = StepVariant::elsewhere;
        c.title = "Open the installed Corvane";
        c.lead =
            "This copy of Corvane runs from outside the folders packages install programs in. The filter works only "
            "with the Corvane that the corvane package installed.";
        c.figureCaption = "One click";
        c.lines = {"Corvane opens its installed copy.",
                   "This window closes and the setup continues in the installed one."};
        c.buttons = {{"openInstalled", "Open Installed Corvane", ButtonKind::primary, {}, true}};
        c.smallPrint = "Or install the corvane package yourself, then open Corvane from the applications menu.";
        return c;
      }
      c.variant = StepVariant::install;
      c.title = "Install the filter";
      c.lead =
          "Corvane checks outbound connections through a filter that runs as a system service. It comes with the "
          "corvane package; one password starts it, one confirmation switches filtering on.";
      if (failed) {
        c.problem = phase.message;
        c.problemAdvice = adviceFor(phase.code);
        c.buttons = {{"act", "Try Again", ButtonKind::primary, {}, true}};
      } else {
        c.figureCaption = "What to do";
        c.lines = {
            "Install the corvane package, with the software centre or with sudo apt install ./corvane_*.deb in a "
            "terminal.",
            "Come back here: the guide moves on by itself once the filter's service is installed.",
            "Nothing is filtered until you switch filtering on at the end, so you can stop at any point."};
        switch (phase.kind) {
          case Phase::checking: c.waiting = "Checking whether the filter is already installed"; break;
          case Phase::waiting:
            c.waiting = "Waiting for systemd to start the filter";
            c.buttons = {checkAgain(ButtonKind::normal, {})};
            break;
          default:
            c.buttons = {{"retry", "Check Again", ButtonKind::primary,
                          "Installed it? Ask systemd for the current state.", true}};
            break;
        }
      }
      c.smallPrint =
          "The filter runs as the system service quillot.corvane.filter. Removing the corvane package removes it "
          "as well.";
      return c;
    case OnboardingStep::approve:
      if (phase.kind == Phase::restart) {
        c.variant = StepVariant::restart;
        c.title = "Restart to start the filter";
        c.lead =
            "systemd does not run this computer right now, so the filter was enabled and starts at the next boot. "
            "After the restart, open Corvane and the guide continues here.";
        c.figureCaption = "After the restart";
        c.lines = {"Open Corvane from the applications menu or from the shield in the tray.",
                   "The guide picks up here and turns filtering on by itself."};
        c.buttons = {checkAgain(ButtonKind::wide, {})};
        return c;
      }
      c.variant = StepVariant::start;
      c.title = "Start Corvane's filter";
      c.lead =
          "The filter is installed, but its service does not run yet. Starting it takes an administrator's password "
          "once. The guide moves on by itself as soon as it runs.";
      c.figureCaption = "What this computer asks";
      c.figureNote =
          "You can leave this window where it is. If this computer asks for a restart instead, restart; the guide "
          "picks up here afterwards.";
      c.buttons = {{"act", "Start Filter", ButtonKind::primary, {}, true},
                   checkAgain(ButtonKind::wide, alreadyStarted)};
      return c;
    case OnboardingStep::allow:
      c.variant = StepVariant::allow;
      c.title = "Allow Corvane to filter";
      c.lead =
          "The filter runs. One last question: switching filtering on takes your password, unless you gave it a "
          "moment ago. Nothing is filtered until then. Connections that are already open stay open; new ones are "
          "checked from then on.";
      if (failed) {
        c.problem = phase.message;
        c.problemAdvice = adviceFor(phase.code);
        c.buttons = {{"enableRetry", "Try Again", ButtonKind::primary, {}, true}};
        return c;
      }
      c.figureCaption = "The dialog this computer shows";
      c.waiting = phase.kind == Phase::connecting
                      ? "Waiting for the filter to answer."
                      : "Turning filtering on. Enter your password when this computer asks.";
      c.buttons = {checkAgain(ButtonKind::normal, "Ask systemd for the current state.")};
      return c;
    case OnboardingStep::failMode:
      c.variant = StepVariant::failMode;
      c.title = "Choose what happens if Corvane stops";
      c.lead =
          "Corvane asks you about apps it has not seen before. If the Corvane app is not running, for example after "
          "a crash or because another program closed it, nobody can answer. Choose what the filter does until "
          "Corvane is back.";
      c.figureNote =
          "In both cases, an app Corvane would ask about is blocked while Corvane is away. It is never let through "
          "just because Corvane is not running.";
      c.smallPrint = "You can change this later in Settings, General, If Corvane stops working.";
      return c;
    case OnboardingStep::done:
      c.variant = StepVariant::done;
      c.title = "Protected";
      c.lead = "Corvane checks every outbound connection from now on.";
      c.figureCaption = "How much do you want to see";
      c.figureNote =
          "The first time an app reaches out, Corvane asks you. Your answers become rules you can change any time.";
      c.smallPrint = "Switch any time from the toolbar or the tray menu.";
      return c;
  }
  return c;
}

const std::vector<ChoiceCard>& failModeCards() {
  static const std::vector<ChoiceCard> cards{
      {"keepOpen", "Keep the network working",
       "Apps with a rule keep working as their rule says. Apps without a rule are blocked instead of being asked. "
       "Everything else follows your settings as usual.",
       "The catch: an app you have not decided on yet cannot connect until Corvane is back. A program that closes "
       "Corvane on purpose gains nothing by it."},
      {"block", "Block everything until Corvane is back",
       "Only connections an allow rule names go through. Everything else is blocked, including apps without a rule "
       "and parts of the system. This holds until Corvane runs again, also after repeated crashes. Quitting Corvane "
       "yourself does not count.",
       "The catch: if a Corvane bug keeps it from running, this computer has almost no network until Corvane is "
       "back. To get online again, open Corvane. If it will not start, turn protection off: run sudo "
       "/usr/libexec/corvane/corvane-filter-switch off in a terminal."},
  };
  return cards;
}

const std::vector<ChoiceCard>& interfaceModeCards() {
  static const std::vector<ChoiceCard> cards{
      {"simple", "Simple", "Essentials only: state, apps, allow or block.", {}},
      {"geek", "Geek", "Live table, full rule editor, precedence, interfaces.", {}},
  };
  return cards;
}

}  // namespace corvane
