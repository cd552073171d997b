#include "corvane/app/settings/ModesSettingsRows.hpp"

namespace corvane {

std::array<ModeRowSpec, 2> modeRows() {
  return {{{false, "airplane", Tone::Amber, "Travel Mode",
            "For hotel and airport networks. Minimal traffic, and Corvane does not ask."},
           {true, "lock", Tone::Red, "Network Lock", "For incident response. As if the network were unplugged."}}};
}

ModesColumn activeColumn(const FilterSettings& settings) {
  if (settings.networkLock) return ModesColumn::lock;
  if (settings.travelMode) return ModesColumn::travel;
  return ModesColumn::normal;
}

ModesTable modesTable(const FilterSettings& settings) {
  ModesTable table;
  table.active = activeColumn(settings);
  table.header = {{{"Normal", "", std::nullopt}, {"Travel Mode", "", Tone::Amber}, {"Network Lock", "", Tone::Red}}};

  ModesCell defaultWord;
  switch (settings.defaultVerdict) {
    case Verdict::allow: defaultWord = {"Pass", "your default", Tone::Accent}; break;
    case Verdict::deny: defaultWord = {"Blocked", "your default", Tone::Red}; break;
    case Verdict::ask: defaultWord = {"Asked", "your default", Tone::Amber}; break;
  }
  const ModesCell dropped{"Dropped", "", Tone::Red};
  table.rows = {
      {"Apps with an allow rule", {{{"Pass", "", Tone::Accent}, {"Pass", "", Tone::Accent}, dropped}}},
      {"Apps without a rule", {{defaultWord, {"Blocked", "system services included", Tone::Red}, dropped}}},
      {"Connections already open",
       {{{"Stay open", "", std::nullopt}, {"Not cut by the mode itself", "", Tone::Secondary}, dropped}}},
      {"Prompts",
       {{{settings.defaultVerdict == Verdict::ask ? "Shown" : "None", "", std::nullopt},
         {"None", "", std::nullopt},
         {"None", "", std::nullopt}}}},
  };
  return table;
}

}  // namespace corvane
