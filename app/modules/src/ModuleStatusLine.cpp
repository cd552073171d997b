#include "corvane/app/modules/ModuleStatusLine.hpp"

namespace corvane {
namespace {

std::string grouped(long long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

std::string installTitle(const ModuleManifest& manifest) { return manifest.downloadsData ? "Download" : "Install"; }

std::optional<std::string> pendingFeatureText(ModuleID id) {
  switch (id) {
    case ModuleID::processGuard:
      return "This module is not built yet. When it is, a guard service sees every program that starts on this "
             "computer and can stop unsigned code or anything you did not allow.";
    case ModuleID::geoLocation:
      return "Puts connections on the map by country from Debian's geoip-database package, installed with "
             "Corvane; lookups never leave this computer. Without the package the map places them by continent.";
    default: return std::nullopt;
  }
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
      if (in.cliLinked) return {"corvanectl linked", workingTone};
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
