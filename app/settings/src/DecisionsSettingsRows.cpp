#include "corvane/app/settings/DecisionsSettingsRows.hpp"

namespace corvane {

namespace {

SettingsRowSpec switchRow(std::string action, std::string label, std::string help, bool on) {
  SettingsRowSpec row;
  row.control = SettingsControl::toggle;
  row.action = std::move(action);
  row.label = std::move(label);
  row.help = std::move(help);
  row.on = on;
  return row;
}

template <std::size_t N>
SettingsRowSpec secondsPicker(std::string action, std::string label, std::string help, const double (&options)[N],
                              double value) {
  SettingsRowSpec row;
  row.control = SettingsControl::picker;
  row.action = std::move(action);
  row.label = label;
  row.pickerLabel = std::move(label);
  row.help = std::move(help);
  for (double option : options) {
    if (row.chosen < 0 && option == value) row.chosen = static_cast<int>(row.options.size());
    row.options.push_back(durationText(option));
  }
  return row;
}

}  // namespace

FilterSettings withDefaultVerdict(FilterSettings settings, Verdict verdict) {
  settings.defaultVerdict = verdict;
  return settings;
}

std::string outcomeSentence(const FilterSettings& settings) {
  if (settings.networkLock) return "Network Lock is on: every connection is blocked, rules included.";
  if (settings.travelMode) return "Travel Mode forces Deny for everything without an allow rule.";
  switch (settings.defaultVerdict) {
    case Verdict::allow: return "Unknown connections go through and are logged. You can still block apps afterwards.";
    case Verdict::deny: return "Unknown connections are blocked silently. Only rules let traffic through.";
    case Verdict::ask: break;
  }
  return "Corvane pauses the first connection of an unknown app and asks you. No answer in " +
         durationText(settings.promptTimeout) + " blocks it for " + durationText(settings.reAskInterval) +
         ", then it asks again.";
}

DecisionsLayout decisionsLayout(const DecisionsInputs& in) {
  DecisionsLayout layout;
  const FilterSettings& s = in.settings;
  layout.verdictEnabled = !in.restricted;
  layout.verdictLocked = in.verdictForced || in.lockSettings;
  layout.outcome = outcomeSentence(s);
  layout.outcomeAmber = in.restricted;

  if (in.geek) {
    for (Verdict verdict : verdictTileOrder) {
      VerdictTile tile{.verdict = verdict,
                       .name = "",
                       .description = "",
                       .selected = verdict == s.defaultVerdict,
                       .bar = std::nullopt};
      switch (verdict) {
        case Verdict::allow:
          tile.name = "Allow";
          tile.description = "Let it through and log it.";
          break;
        case Verdict::ask:
          tile.name = "Ask";
          tile.description = "Pause it and show a prompt.";
          break;
        case Verdict::deny:
          tile.name = "Deny";
          tile.description = "Block it without asking.";
          break;
      }
      if (tile.selected) {
        tile.bar = verdict == Verdict::allow ? Tone::Accent : verdict == Verdict::deny ? Tone::Red : Tone::Amber;
      }
      layout.tiles.push_back(std::move(tile));
    }
  } else {
    SettingsRowSpec ask =
        switchRow(DecisionsActions::askNewApps, "Ask me about new apps",
                  "Off means new apps connect freely and are only logged.", s.defaultVerdict == Verdict::ask);
    ask.tint = Tone::Amber;
    ask.large = true;
    ask.enabled = !in.restricted;
    ask.locked = layout.verdictLocked;
    layout.verdictSwitch.push_back({.title = "", .footer = "", .rows = {std::move(ask)}});
  }

  SettingsRowSpec system = switchRow(
      DecisionsActions::allowSystemServices, "Let system services connect",
      "The system's own background services (its DNS resolver, time and network services) connect without a prompt "
      "unless a rule names them. Other programs and command line tools such as curl are still asked about. Travel "
      "Mode and Network Lock still block them.",
      s.allowSystemPrograms);
  system.enabled = !in.restricted;
  layout.groups.push_back({.title = "", .footer = "", .rows = {std::move(system)}});

  if (!in.geek) return layout;

  layout.groups.push_back(
      {.title = "",
       .footer = "",
       .rows = {switchRow(DecisionsActions::answerPromptsFromCLI, "Answer prompts from corvanectl",
                          "Lets corvanectl decide answer prompts in a terminal. Off by default. While it is on, any "
                          "program on this computer can start corvanectl and answer any prompt, its own included: "
                          "Corvane only refuses an answer from the prompting app's own process tree, which a program "
                          "can get around. Turn it on only while you use it. Can only be changed here.",
                          s.answerPromptsFromCLI),
                switchRow(DecisionsActions::inspectorFromCLI, "Control Inspector from corvanectl",
                          "Lets corvanectl inspector switch Inspector on and off, edit its rules, create or reset its "
                          "certificate and release paused breakpoints, and lets corvanectl inspector watch read "
                          "captured sessions. Off by default: any program on this computer can start corvanectl, "
                          "captured sessions hold other apps' decrypted cookies and tokens, and an Inspector rule can "
                          "answer another app's requests with its own content. Reading the status works without it. "
                          "Can only be changed here.",
                          s.inspectorFromCLI)}});

  SettingsRowSpec timeout =
      secondsPicker(DecisionsActions::promptTimeout, "Prompt timeout", "How long a prompt waits for your answer.",
                    promptTimeoutOptions, s.promptTimeout);
  SettingsRowSpec reAsk =
      secondsPicker(DecisionsActions::reAskInterval, "Block, then ask again after",
                    "An unanswered prompt blocks the connection for this long.", reAskIntervalOptions, s.reAskInterval);
  timeout.locked = in.lockSettings;
  reAsk.locked = in.lockSettings;
  layout.groups.push_back({.title = "Prompt timing", .footer = "", .rows = {std::move(timeout), std::move(reAsk)}});

  SettingsRowSpec exact = switchRow(DecisionsActions::preferExactHost, "Exact host beats domain suffix",
                                    "When two rules match, a rule for a full host name such as mail.example.org wins "
                                    "over one for *.example.org. Off: the rule with more filled fields wins.",
                                    s.preferExactHost);
  exact.locked = in.lockSettings;
  layout.groups.push_back({.title = "Matching", .footer = "", .rows = {std::move(exact)}});
  return layout;
}

}  // namespace corvane
