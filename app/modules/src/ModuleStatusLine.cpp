#include "corvane/app/modules/ModuleStatusLine.hpp"

#include <string_view>
#include <utility>

#include "corvane/app/modules/SceneProfile.hpp"

namespace corvane {
namespace {

std::string grouped(long long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

std::string installTitle(const ModuleManifest& manifest) { return manifest.downloadsData ? "Download" : "Install"; }

std::string moduleSidebarTabFact(ModuleID id) {
  // The main window's sections in their order, each with the module that adds it.
  static constexpr std::pair<ModuleID, std::string_view> tabs[] = {
      {ModuleID::inboundFirewall, "Inbound"}, {ModuleID::dataBudget, "Data Budget"},
      {ModuleID::sceneProfiles, "Profiles"},  {ModuleID::processGuard, "Processes"},
      {ModuleID::dnsControl, "DNS"},          {ModuleID::inspector, "Inspector"},
  };
  for (const auto& [module, title] : tabs) {
    if (module == id) return std::string(title) + ", shown in Geek while the module is on";
  }
  return "None. Everything it has is on this page.";
}

std::string moduleProfilesFact(ModuleID id) {
  return SceneProfile::isSwitched(id) ? "Switched on and off by profiles" : "Not touched when you switch profiles";
}

std::string moduleNotInstalledText(const ModuleManifest& manifest) {
  // Geo Location reads the country data Debian's package installs: nothing to download first.
  if (manifest.id == ModuleID::geoLocation) {
    return "Installing turns the module on. It places connections by country from Debian's geoip-database "
           "package, installed with Corvane; nothing is fetched and lookups never leave this computer.";
  }
  if (manifest.downloadsData) return "Installing downloads the lists and turns the module on.";
  switch (manifest.id) {
    case ModuleID::processGuard:
      return "The code already ships inside Corvane. Installing turns it on and starts the Corvane Guard service, "
             "which asks for an administrator's password.";
    case ModuleID::throttle:
      return "The code already ships inside Corvane. Installing turns it on and asks before it adds the shaper "
             "daemon.";
    case ModuleID::dnsControl:
      return "The code already ships inside Corvane. Installing turns it on and asks before it adds the DNS helper.";
    default: return "The code already ships inside Corvane. Installing turns it on.";
  }
}

std::optional<std::string> moduleOffNotice(const ModuleManifest& manifest) {
  switch (manifest.id) {
    case ModuleID::terminalMonitor:
    case ModuleID::inspector: return std::nullopt;
    case ModuleID::vpnKillSwitch:
      return manifest.name +
             " is off. Turn it on to arm the kill switch. It blocks outbound traffic the moment a live VPN tunnel "
             "drops.";
    case ModuleID::inboundFirewall: return manifest.name + " is off. Port blocks are saved but not enforced.";
    default: return manifest.name + " is off. Its settings are kept.";
  }
}

std::string moduleRemovalMessage(ModuleID id) {
  std::string message = "It turns off and leaves the list of installed modules. You can install it again at any time.";
  if (id == ModuleID::processGuard) message += " The Corvane Guard service is stopped and taken out.";
  if (id == ModuleID::terminalMonitor) message += " The corvanectl link is removed.";
  return message;
}

ModuleStatusLine moduleStatusLine(const ModuleManifest& manifest, const ModuleStatusInputs& in) {
  if (manifest.availability != ModuleManifest::Availability::available) return {"Coming soon", std::nullopt};
  if (!in.installed) return {"Not installed", std::nullopt};
  if (!in.enabled) return {"Installed, off", std::nullopt};
  switch (manifest.id) {
    case ModuleID::trackerBlocker:
      if (in.blocklistUpdating) return {"Updating lists", workingTone};
      if (!in.blocklistDomains || *in.blocklistDomains < 1) return {"No blocklist yet", needsUserTone};
      return {grouped(*in.blocklistDomains) + " domains", workingTone};
    case ModuleID::inboundFirewall:
      return {
          in.inboundBlocks == 1 ? std::string("1 port blocked") : std::to_string(in.inboundBlocks) + " ports blocked",
          workingTone};
    case ModuleID::vpnKillSwitch:
      if (in.killSwitchBlocking) return {"Blocking, tunnel dropped", failingTone};
      if (in.killSwitchTunnelUp)
        return {in.killSwitchInterface ? "Tunnel up via " + *in.killSwitchInterface : "Tunnel up", workingTone};
      return {"Watching for tunnel", std::nullopt};
    case ModuleID::wifiGuard:
      switch (in.wifiNetwork) {
        case ModuleStatusInputs::Network::none: return {"No network", std::nullopt};
        case ModuleStatusInputs::Network::notWifi: return {"Wired, trusted by default", workingTone};
        case ModuleStatusInputs::Network::untrusted: return {"Untrusted network, guard is on", needsUserTone};
        case ModuleStatusInputs::Network::trusted: return {"Trusted network", workingTone};
      }
      return {"No network", std::nullopt};
    case ModuleID::dataBudget:
      if (!in.measureTraffic) return {"Needs Measure traffic volume", needsUserTone};
      if (in.dataBudgetLine) return *in.dataBudgetLine;
      return {"No budgets set yet", std::nullopt};
    case ModuleID::sceneProfiles:
      if (in.profileInEffect) return {*in.profileInEffect + " in effect", workingTone};
      return {"Custom setup", std::nullopt};
    case ModuleID::terminalMonitor:
      switch (in.cliLink) {
        case ModuleStatusInputs::CLILink::linked: return {"corvanectl linked", workingTone};
        case ModuleStatusInputs::CLILink::foreign: return {"Another corvanectl is in the way", needsUserTone};
        case ModuleStatusInputs::CLILink::stale: return {"Linked to another copy", needsUserTone};
        case ModuleStatusInputs::CLILink::notLinked: break;
      }
      return {"corvanectl is not linked", needsUserTone};
    case ModuleID::processGuard: {
      if (!in.guardChain) return {"Guard not available yet", needsUserTone};
      const GuardHealthChain& chain = *in.guardChain;
      if (!chain.current) return {"Watching, " + in.guardMode, workingTone};
      if (chain.stalled) return {"Guard failed to start", failingTone};
      switch (*chain.current) {
        case GuardHealthStep::install: return {"Installing the guard service", needsUserTone};
        case GuardHealthStep::approve: return {"Needs administrator approval", needsUserTone};
        case GuardHealthStep::fullDiskAccess: return {std::string(guardUnwatchedFilesystems), needsUserTone};
        case GuardHealthStep::watching: return {"Starting", std::nullopt};
      }
      return {"Starting", std::nullopt};
    }
    case ModuleID::dnsControl:
      switch (in.dnsHelper) {
        case ModuleStatusInputs::Helper::enabled: return {"Helper: Installed", workingTone};
        case ModuleStatusInputs::Helper::requiresApproval: return {"Helper: Waiting for approval", needsUserTone};
        case ModuleStatusInputs::Helper::unavailable: return {"Helper: Unavailable", needsUserTone};
        case ModuleStatusInputs::Helper::notRegistered: return {"Helper: Not installed", needsUserTone};
      }
      return {"Helper: Not installed", needsUserTone};
    // Without the shaper daemon the cap and the limits are kept but slow nothing.
    case ModuleID::throttle: {
      if (!in.shaperEnabled) return {"Shaper not installed", needsUserTone};
      const std::string limits =
          std::to_string(in.throttleLimits) + (in.throttleLimits == 1 ? " app limit" : " app limits");
      if (in.throttleCap) {
        return {"Cap " + *in.throttleCap + (in.throttleLimits > 0 ? ", " + limits : std::string()), workingTone};
      }
      if (in.throttleLimits > 0) return {limits, workingTone};
      return {"No limits set", std::nullopt};
    }
    case ModuleID::geoLocation:
      if (in.geoVersion) return {"Countries, data of " + *in.geoVersion, workingTone};
      if (in.geoProblem) return {"Database missing", needsUserTone};
      return {"No database yet", needsUserTone};
    case ModuleID::inspector:
      if (!in.inspectorOn) return {"Inspector off", std::nullopt};
      if (in.inspectorApps == 0) return {"Inspector on, no apps picked", needsUserTone};
      return {"Inspecting " + std::to_string(in.inspectorApps) + (in.inspectorApps == 1 ? " app" : " apps"),
              workingTone};
  }
  return {};
}

}  // namespace corvane
