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
    case ModuleID::vpnKillSwitch:
      return "This module is not built yet. When it is, it watches your VPN tunnel and blocks every connection "
             "outside it while the tunnel is down. Switching it on now only keeps the filter's kill switch off.";
    case ModuleID::wifiGuard:
      return "This module is not built yet. When it is, it recognises untrusted Wi-Fi networks, holds background "
             "sync there and warns about unencrypted traffic.";
    case ModuleID::processGuard:
      return "This module is not built yet. When it is, a guard service sees every program that starts on this "
             "computer and can stop unsigned code or anything you did not allow.";
    case ModuleID::geoLocation:
      return "This module is not built yet. When it is, it downloads an offline GeoIP database once and puts "
             "connections on the map by city; lookups never leave this computer.";
    default: return std::nullopt;
  }
}

ModuleStatusLine moduleStatusLine(const ModuleManifest& manifest, const ModuleStatusInputs& in) {
  if (manifest.availability != ModuleManifest::Availability::available) return {"Coming soon", StatusTone::none};
  if (!in.installed) return {"Not installed", StatusTone::none};
  if (!in.enabled) return {"Installed, off", StatusTone::none};
  switch (manifest.id) {
    case ModuleID::trackerBlocker:
      if (!in.blocklistDomains || *in.blocklistDomains < 1) return {"No blocklist yet", StatusTone::amber};
      return {grouped(*in.blocklistDomains) + " domains", StatusTone::accent};
    case ModuleID::inboundFirewall:
      return {
          in.inboundBlocks == 1 ? std::string("1 port blocked") : std::to_string(in.inboundBlocks) + " ports blocked",
          StatusTone::accent};
    case ModuleID::vpnKillSwitch:
      if (in.killSwitchBlocking) return {"Blocking, tunnel dropped", StatusTone::red};
      return {"Watching for tunnel", StatusTone::none};
    case ModuleID::wifiGuard:
      switch (in.wifiNetwork) {
        case ModuleStatusInputs::Network::none: return {"No network", StatusTone::none};
        case ModuleStatusInputs::Network::notWifi: return {"Wired, trusted by default", StatusTone::accent};
        case ModuleStatusInputs::Network::untrusted: return {"Untrusted network, guard is on", StatusTone::amber};
        case ModuleStatusInputs::Network::trusted: return {"Trusted network", StatusTone::accent};
      }
      return {"No network", StatusTone::none};
    case ModuleID::dataBudget:
      if (!in.measureTraffic) return {"Needs Measure traffic volume", StatusTone::amber};
      if (in.dataBudgetLine) return *in.dataBudgetLine;
      return {"No budgets set yet", StatusTone::none};
    case ModuleID::sceneProfiles:
      if (in.profileInEffect) return {*in.profileInEffect + " in effect", StatusTone::accent};
      return {"Custom setup", StatusTone::none};
    case ModuleID::terminalMonitor:
      if (in.cliLinked) return {"corvanectl linked", StatusTone::accent};
      return {"corvanectl is not linked", StatusTone::amber};
    case ModuleID::processGuard: {
      if (!in.guardChain) return {"Guard not available yet", StatusTone::amber};
      const GuardHealthChain& chain = *in.guardChain;
      if (!chain.current) return {"Watching, " + in.guardMode, StatusTone::accent};
      if (chain.stalled) return {"Guard failed to start", StatusTone::red};
      switch (*chain.current) {
        case GuardHealthStep::install: return {"Installing the guard service", StatusTone::amber};
        case GuardHealthStep::approve: return {"Needs administrator approval", StatusTone::amber};
        case GuardHealthStep::fullDiskAccess: return {"Needs permission to watch programs", StatusTone::amber};
        case GuardHealthStep::watching: return {"Starting", StatusTone::none};
      }
      return {"Starting", StatusTone::none};
    }
    case ModuleID::dnsControl:
    case ModuleID::throttle:
      return in.centreActive ? ModuleStatusLine{"Watching", StatusTone::accent}
                             : ModuleStatusLine{"Starting", StatusTone::none};
    case ModuleID::geoLocation: return {"No database yet", StatusTone::amber};
    case ModuleID::inspector:
      if (!in.inspectorOn) return {"Inspector off", StatusTone::none};
      if (in.inspectorApps == 0) return {"Inspector on, no apps picked", StatusTone::amber};
      return {"Inspecting " + std::to_string(in.inspectorApps) + (in.inspectorApps == 1 ? " app" : " apps"),
              StatusTone::accent};
  }
  return {};
}

}  // namespace corvane
