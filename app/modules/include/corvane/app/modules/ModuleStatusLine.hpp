#pragma once
// The one-line status of a module (a text and the tone of the dot before it), and what the module
// pane says of each module. Pure.

#include <optional>
#include <string>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ModuleManifest.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"

namespace corvane {

// A status line's dot by what the line means; a neutral line has no dot.
inline constexpr Tone workingTone = Tone::Accent;
inline constexpr Tone needsUserTone = Tone::AmberMark;
inline constexpr Tone failingTone = Tone::Red;

struct ModuleStatusLine {
  std::string text;
  std::optional<Tone> tone;
  bool operator==(const ModuleStatusLine&) const = default;
};

// What the line of an installed, switched-on module is made from; each field is read only for
// its own module.
struct ModuleStatusInputs {
  bool installed = false;
  bool enabled = false;
  // Blocklist: the merged index's domain count, none while none is merged; whether a list is
  // downloading.
  std::optional<long long> blocklistDomains;
  bool blocklistUpdating = false;
  // Inbound: the blocks listed, expired ones included.
  std::size_t inboundBlocks = 0;
  // VPN kill switch: blocking, or the tunnel up with its default-route interfaces (none unknown).
  bool killSwitchBlocking = false;
  bool killSwitchTunnelUp = false;
  std::optional<std::string> killSwitchInterface;
  // Wi-Fi guard: the network in use as the guard sees it.
  enum class Network { none, notWifi, untrusted, trusted };
  Network wifiNetwork = Network::none;
  // Process guard: its set-up chain and mode's label, none while no guard has reported.
  std::optional<GuardHealthChain> guardChain;
  std::string guardMode;
  // Data budget: whether traffic is measured; the panel's own line once plugged in.
  bool measureTraffic = true;
  std::optional<ModuleStatusLine> dataBudgetLine;
  // Geo Location: the opened database's data date, or why it did not open.
  std::optional<std::string> geoVersion;
  std::optional<std::string> geoProblem;
  // Profiles: the name of the profile in effect.
  std::optional<std::string> profileInEffect;
  // Terminal monitor: what is at the link's place: nothing, the application's link, a file of
  // someone else's, or a link to another copy of corvanectl.
  enum class CLILink { notLinked, linked, foreign, stale };
  CLILink cliLink = CLILink::notLinked;
  std::optional<std::string> cliError;
  // DNS: the helper's registration, which everything the module changes goes through.
  enum class Helper { notRegistered, requiresApproval, enabled, unavailable };
  Helper dnsHelper = Helper::notRegistered;
  // Throttle: whether the shaper daemon is on, the cap's rate text while the cap is in force, and
  // the per-program limits in force.
  bool shaperEnabled = false;
  std::optional<std::string> throttleCap;
  std::size_t throttleLimits = 0;
  // Inspector: whether the Inspector itself is on, and how many programs it watches.
  bool inspectorOn = false;
  std::size_t inspectorApps = 0;
};

ModuleStatusLine moduleStatusLine(const ModuleManifest& manifest, const ModuleStatusInputs& in);

// The title of the install button: "Download" for modules that fetch data, else "Install".
std::string installTitle(const ModuleManifest& manifest);

// The detail pane's facts: the main-window section the module adds ("Inbound, shown in Geek while
// the module is on"), or that everything it has is on its page; and whether profiles switch it.
std::string moduleSidebarTabFact(ModuleID id);
std::string moduleProfilesFact(ModuleID id);

// What installing a module that is not installed does, as its pane says it.
std::string moduleNotInstalledText(const ModuleManifest& manifest);

// The notice of a module that is installed but off ("Blocklist is off. Its settings are kept."),
// none for the modules whose own panel shows while off (terminal monitor, Inspector).
std::optional<std::string> moduleOffNotice(const ModuleManifest& manifest);

// The removal confirmation's message: what goes with the module besides its place in the list.
std::string moduleRemovalMessage(ModuleID id);

}  // namespace corvane
