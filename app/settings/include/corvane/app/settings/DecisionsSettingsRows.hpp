#pragma once
// The Decisions pane: what happens to a program without a rule (three verdict tiles in geek mode,
// an "Ask me" switch in simple mode, and the sentence saying what happens now), whether the
// system's own services pass, and in geek mode the command-line permissions, the prompt timing and
// the matching order. Pure values.

#include <string>
#include <vector>

#include "corvane/app/settings/SettingsRows.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

struct DecisionsInputs {
  FilterSettings settings;
  // Network Lock, Travel Mode or an update lock in force.
  bool restricted = false;
  // The organisation fixes the default verdict, and whether it locks the settings.
  bool verdictForced = false;
  bool lockSettings = false;
  bool geek = false;
};

namespace DecisionsActions {
inline constexpr const char* verdict = "verdict";  // the tile's index
inline constexpr const char* askNewApps = "askNewApps";
inline constexpr const char* allowSystemServices = "allowSystemServices";
inline constexpr const char* answerPromptsFromCLI = "answerPromptsFromCLI";
inline constexpr const char* inspectorFromCLI = "inspectorFromCLI";
inline constexpr const char* promptTimeout = "promptTimeout";
inline constexpr const char* reAskInterval = "reAskInterval";
inline constexpr const char* preferExactHost = "preferExactHost";
}  // namespace DecisionsActions

inline constexpr Verdict verdictTileOrder[] = {Verdict::allow, Verdict::ask, Verdict::deny};
inline constexpr double promptTimeoutOptions[] = {10, 20, 30, 60};
inline constexpr double reAskIntervalOptions[] = {60, 300, 900, 1800};

struct VerdictTile {
  Verdict verdict = Verdict::ask;
  std::string name;
  std::string description;
  bool selected = false;
  // The bar along its top: the verdict's tone when selected, none (the hairline) otherwise.
  std::optional<Tone> bar;
  bool operator==(const VerdictTile&) const = default;
};

struct DecisionsLayout {
  std::string verdictCaption = "When an app without a rule connects";
  // Geek mode: the tiles; simple mode: the "Ask me" switch's group.
  std::vector<VerdictTile> tiles;
  std::vector<SettingsGroupSpec> verdictSwitch;
  bool verdictEnabled = true;
  bool verdictLocked = false;
  std::string outcome;
  bool outcomeAmber = false;
  // The groups after the verdict block.
  std::vector<SettingsGroupSpec> groups;
};

std::string outcomeSentence(const FilterSettings& settings);
DecisionsLayout decisionsLayout(const DecisionsInputs& inputs);
// The settings with only the default verdict changed: what a tile or the switch sends.
FilterSettings withDefaultVerdict(FilterSettings settings, Verdict verdict);

}  // namespace corvane
