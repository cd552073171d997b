#pragma once
// The twelve optional modules and the fixed catalogue that describes them. The identifiers are
// what modules.json and scene-profiles.json store; the catalogue order is the Modules pane's.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Declared order is allModuleIDs' order (throttle comes after geo location here, unlike the
// catalogue).
enum class ModuleID {
  trackerBlocker,
  inboundFirewall,
  vpnKillSwitch,
  wifiGuard,
  dataBudget,
  sceneProfiles,
  terminalMonitor,
  processGuard,
  dnsControl,
  throttle,
  geoLocation,
  inspector,
};

inline constexpr std::array<ModuleID, 12> allModuleIDs{
    ModuleID::trackerBlocker, ModuleID::inboundFirewall, ModuleID::vpnKillSwitch,   ModuleID::wifiGuard,
    ModuleID::dataBudget,     ModuleID::sceneProfiles,   ModuleID::terminalMonitor, ModuleID::processGuard,
    ModuleID::dnsControl,     ModuleID::throttle,        ModuleID::geoLocation,     ModuleID::inspector,
};

// The raw identifier, the case's own name ("trackerBlocker").
std::string_view rawValue(ModuleID id);
// None for a string that names no module (a later version's module, a typo).
std::optional<ModuleID> moduleIDFromRaw(std::string_view raw);

struct ModuleManifest {
  enum class Availability { available, comingSoon };

  ModuleID id = ModuleID::trackerBlocker;
  std::string name;
  std::string summary;
  // A symbol name of the kit's table.
  std::string symbol;
  bool downloadsData = false;
  Availability availability = Availability::available;

  bool operator==(const ModuleManifest&) const = default;

  // The catalogue, in the Modules pane's order.
  static const std::array<ModuleManifest, 12>& all();
  static const ModuleManifest& manifest(ModuleID id);
};

}  // namespace corvane
