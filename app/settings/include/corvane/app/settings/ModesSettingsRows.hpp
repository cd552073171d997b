#pragma once
// The Travel and Lock pane: its two restriction rows and the "What gets through" table, with the
// user's default verdict folded into the normal column and the column in force highlighted.
// Pure values.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

inline constexpr const char* modesPaneTitle = "Travel Mode and Network Lock";
inline constexpr const char* modesFooter =
    "Both ask for confirmation when turned on from the tray menu or a shortcut. Network Lock wins when both are on.";
inline constexpr const char* modesTableCaption = "What gets through";

struct ModeRowSpec {
  bool isLock = false;
  std::string symbol;
  Tone tone = Tone::Amber;
  std::string name;
  std::string help;
  bool operator==(const ModeRowSpec&) const = default;
};
// Travel Mode, then Network Lock.
std::array<ModeRowSpec, 2> modeRows();

struct ModesCell {
  std::string value;
  std::string note;
  // None: the text colour.
  std::optional<Tone> tone;
  bool operator==(const ModesCell&) const = default;
};

struct ModesTableRow {
  std::string label;
  std::array<ModesCell, 3> cells;
  bool operator==(const ModesTableRow&) const = default;
};

enum class ModesColumn : std::uint8_t { normal, travel, lock };

struct ModesTable {
  std::array<ModesCell, 3> header;
  std::vector<ModesTableRow> rows;
  ModesColumn active = ModesColumn::normal;
};

// Network Lock wins over Travel Mode; an update lock moves nothing.
ModesColumn activeColumn(const FilterSettings& settings);
ModesTable modesTable(const FilterSettings& settings);

}  // namespace corvane
