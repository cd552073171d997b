#pragma once
// What the sidebar shows, as pure values: its rows in their groups with each row's icon colour and
// live indicator, and the protection-status button at its foot.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/ProtectionInputs.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

enum class SidebarGroup : std::uint8_t { first, modules, developer, last };

// "Modules", "Developer"; none for the first and last groups.
std::optional<std::string_view> header(SidebarGroup group);
std::string_view rawValue(SidebarGroup group);
SidebarGroup sidebarGroup(AppSection section);

struct SidebarAccessory {
  enum class Kind : std::uint8_t { none, pill, symbols, square };
  Kind kind = Kind::none;
  // The pill's number.
  std::string text;
  // Side by side, for symbols.
  std::vector<std::string> symbols;
  Tone tone = Tone::Primary;
  std::string accessibilityLabel;
  bool operator==(const SidebarAccessory&) const = default;
};

struct SidebarRow {
  AppSection section;
  SidebarGroup group;
  std::string title;
  std::string symbol;
  Tone iconTone = Tone::Accent;
  SidebarAccessory accessory;
  bool operator==(const SidebarRow&) const = default;
};

struct SidebarInputs {
  UIMode mode = UIMode::simple;
  std::set<std::string> enabledModules;
  std::size_t pendingPrompts = 0;
  FilterSettings settings;
  Date now;
  bool cameraInUse = false;
  bool microphoneInUse = false;
  // The set of new device ids is not empty; the pill counts the listed new devices.
  bool hasNewDeviceIDs = false;
  std::size_t newDeviceCount = 0;
  bool inspectorActive = false;
  ProtectionStatus status;
};

struct SidebarStatusInputs {
  ProtectionStatus status;
  bool isDemo = false;
  bool hasClient = false;
  bool refusedByFilter = false;
  bool isFilterOn = false;
};

struct SidebarStatusContent {
  std::string title;
  std::string symbol;
  Tone symbolTone = Tone::Secondary;
  Tone titleTone = Tone::Secondary;
  std::string detail;
  Tone detailTone = Tone::Secondary;
  // For a problem: the whole sentence saying what is wrong or what could not be learnt.
  std::string reason;
  std::string accessibilityLabel;
  bool operator==(const SidebarStatusContent&) const = default;
};

inline constexpr std::string_view sidebarStatusTooltip = "Open the setup guide";

// The listed rows in section order (which keeps the groups together).
std::vector<SidebarRow> sidebarRows(const SidebarInputs& inputs);
// "camera in use", "microphone in use", "camera and microphone in use".
std::string deviceUseLabel(bool camera, bool microphone);
SidebarStatusContent sidebarStatus(const SidebarStatusInputs& inputs);

}  // namespace corvane
