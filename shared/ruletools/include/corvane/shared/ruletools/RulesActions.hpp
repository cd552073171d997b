#pragma once
// What the "Presets" and "File" menus of the rules views do and say: the preset entries, export,
// and the notices that report them. Imports run through a RulesImportFlow. Main thread only; the
// view draws the menus and the alert.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/rules/RulesNotice.hpp"
#include "corvane/shared/ruletools/RuleListClient.hpp"
#include "corvane/shared/ruletools/RulePreset.hpp"

namespace corvane {

// One entry of the "Presets" menu: add the preset, or take it back once all its rules are there.
struct PresetMenuEntry {
  const RulePreset* preset = nullptr;
  bool withdraws = false;
  std::string label;
  std::string symbol;
  std::string help;
  bool operator==(const PresetMenuEntry&) const = default;
};

inline constexpr std::string_view presetsMenuTitle = "Presets";
inline constexpr std::string_view presetsMenuSymbol = "wand.and.stars";
inline constexpr std::string_view presetsMenuHelp =
    "Add a common set of rules in one click, or take it back to be asked again. Presets never duplicate existing "
    "rules.";
inline constexpr std::string_view fileMenuTitle = "File";
inline constexpr std::string_view fileMenuSymbol = "doc";
inline constexpr std::string_view fileMenuHelp = "Export all rules to a .json file, or import rules from one.";
inline constexpr std::string_view exportRulesItemTitle = "Export Rules...";
inline constexpr std::string_view importRulesItemTitle = "Import Rules...";

// The notice messages of the preset actions.
std::string presetAppliedMessage(std::int64_t added);
std::string presetWithdrawnMessage(std::int64_t removed, const RuleToolSettings& settings, Date now);

class RulesActions {
 public:
  explicit RulesActions(RuleListClient& client) : client_(client) {}

  // One entry per preset, in order, decided from the client's list as it is now.
  std::vector<PresetMenuEntry> presetMenu() const;
  // Adds the preset's missing rules; always reports, under the preset's title.
  void applyPreset(const RulePreset& preset, Date now);
  // Takes the preset's rules back; reports under its ask-again title only when a rule was removed.
  void withdrawPreset(const RulePreset& preset, Date now);

  // "Export Rules..." is offered only while the list has rules.
  bool canExport() const { return !client_.rules().empty(); }
  // Writes the user's list to the file the save panel chose (none: cancelled, nothing shown).
  void exportAll(const std::optional<std::filesystem::path>& destination);

  const std::optional<RulesNotice>& notice() const { return notice_; }
  // "OK", or any other dismissal of the alert.
  void dismissNotice() { notice_.reset(); }

 private:
  RuleListClient& client_;
  std::optional<RulesNotice> notice_;
};

}  // namespace corvane
