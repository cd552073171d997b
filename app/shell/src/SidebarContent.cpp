#include "corvane/app/shell/SidebarContent.hpp"

#include <algorithm>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {
namespace {

using Case = ProtectionStatus::Case;

struct StatusLook {
  std::string_view title;
  std::string_view symbol;
  Tone symbolTone;
  Tone titleTone;
};

StatusLook look(const ProtectionStatus& status) {
  switch (status.kind) {
    case Case::notInstalled:
    case Case::off: return {"Off", "shield.slash", Tone::Secondary, Tone::Secondary};
    case Case::needsApproval:
      return {"Needs approval", "shield.lefthalf.filled.badge.checkmark", Tone::Amber, Tone::Amber};
    case Case::restartRequired: return {"Restart needed", "shield.lefthalf.filled", Tone::Amber, Tone::Amber};
    case Case::connecting: return {"Connecting", "shield.lefthalf.filled", Tone::Secondary, Tone::Secondary};
    case Case::protected_: return {"Protected", "shield.lefthalf.filled", Tone::Accent, Tone::Primary};
    case Case::travel: return {"Travel Mode", "airplane", Tone::Amber, Tone::Primary};
    case Case::locked: return {"Network Lock", "lock.shield.fill", Tone::Red, Tone::Primary};
    case Case::problem: return {"Problem", "exclamationmark.shield.fill", Tone::Red, Tone::Red};
  }
  return {"Problem", "exclamationmark.shield.fill", Tone::Red, Tone::Red};
}

SidebarAccessory pill(std::size_t count, std::string_view after) {
  SidebarAccessory accessory;
  accessory.kind = SidebarAccessory::Kind::pill;
  accessory.text = std::to_string(count);
  accessory.tone = Tone::Amber;
  accessory.accessibilityLabel = accessory.text + std::string(after);
  return accessory;
}

SidebarAccessory accessoryFor(AppSection section, const SidebarInputs& in) {
  SidebarAccessory accessory;
  switch (section) {
    case AppSection::overview:
      if (in.pendingPrompts > 0) return pill(in.pendingPrompts, " waiting for a decision");
      break;
    case AppSection::rules: {
      const bool updateLock = in.settings.updateLockUntil && *in.settings.updateLockUntil > in.now;
      if (!(in.settings.networkLock || in.settings.travelMode || updateLock)) break;
      accessory.kind = SidebarAccessory::Kind::symbols;
      const bool red = in.settings.networkLock || updateLock;
      accessory.symbols = {red ? "lock.fill" : "airplane"};
      accessory.tone = red ? Tone::Red : Tone::Amber;
      accessory.accessibilityLabel = updateLock                ? "Network paused for the update"
                                     : in.settings.networkLock ? "Network Lock on"
                                                               : "Travel Mode on";
      break;
    }
    case AppSection::devices:
      if (!in.cameraInUse && !in.microphoneInUse) break;
      accessory.kind = SidebarAccessory::Kind::symbols;
      if (in.cameraInUse) accessory.symbols.push_back("camera.fill");
      if (in.microphoneInUse) accessory.symbols.push_back("mic.fill");
      accessory.tone = Tone::Amber;
      accessory.accessibilityLabel = deviceUseLabel(in.cameraInUse, in.microphoneInUse);
      break;
    case AppSection::network:
      if (in.hasNewDeviceIDs) return pill(in.newDeviceCount, " new on the network");
      break;
    case AppSection::inspector:
      if (!in.inspectorActive) break;
      accessory.kind = SidebarAccessory::Kind::square;
      accessory.tone = Tone::Amber;
      accessory.accessibilityLabel = "Inspector is capturing";
      break;
    default: break;
  }
  return accessory;
}

}  // namespace

std::optional<std::string_view> header(SidebarGroup group) {
  if (group == SidebarGroup::modules) return "Modules";
  if (group == SidebarGroup::developer) return "Developer";
  return std::nullopt;
}

std::string_view rawValue(SidebarGroup group) {
  switch (group) {
    case SidebarGroup::first: return "first";
    case SidebarGroup::modules: return "modules";
    case SidebarGroup::developer: return "developer";
    case SidebarGroup::last: return "last";
  }
  return "first";
}

SidebarGroup sidebarGroup(AppSection section) {
  switch (section) {
    case AppSection::inbound:
    case AppSection::dataBudget:
    case AppSection::sceneProfiles:
    case AppSection::processGuard:
    case AppSection::dns: return SidebarGroup::modules;
    case AppSection::inspector: return SidebarGroup::developer;
    case AppSection::settings: return SidebarGroup::last;
    default: return SidebarGroup::first;
  }
}

std::vector<SidebarRow> sidebarRows(const SidebarInputs& in) {
  std::vector<AppSection> listed = visibleSections(in.mode, in.enabledModules, true);
  // The network row belongs to the first group, before the modules.
  std::stable_partition(listed.begin(), listed.end(),
                        [](AppSection section) { return sidebarGroup(section) == SidebarGroup::first; });
  std::vector<SidebarRow> rows;
  for (AppSection section : listed) {
    SidebarRow row{section, sidebarGroup(section), std::string(title(section)), std::string(symbol(section))};
    row.iconTone = section == AppSection::overview ? look(in.status).symbolTone : Tone::Accent;
    row.accessory = accessoryFor(section, in);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string deviceUseLabel(bool camera, bool microphone) {
  std::string words;
  if (camera) words = "camera";
  if (microphone) words += std::string(words.empty() ? "" : " and ") + "microphone";
  return words + " in use";
}

SidebarStatusContent sidebarStatus(const SidebarStatusInputs& in) {
  const StatusLook shown = look(in.status);
  SidebarStatusContent content;
  content.title = shown.title;
  content.symbol = shown.symbol;
  content.symbolTone = shown.symbolTone;
  content.titleTone = shown.titleTone;
  if (!in.isDemo && in.hasClient && in.refusedByFilter) {
    content.detail = "Filter does not recognise this app";
    content.detailTone = Tone::Amber;
  } else if (in.isFilterOn) {
    content.detail = "Filter connected";
  } else {
    content.detail = "Filter not connected";
  }
  if (in.status.kind == ProtectionStatus::Case::problem) content.reason = in.status.message;
  content.accessibilityLabel = content.title + ", " + asciiLowercased(content.detail) + ". " +
                               (content.reason.empty() ? "" : content.reason + " ") + "Opens the setup guide.";
  return content;
}

}  // namespace corvane
