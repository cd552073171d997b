#include "corvane/app/modules/ModuleManifest.hpp"

namespace corvane {

std::string_view rawValue(ModuleID id) {
  switch (id) {
    case ModuleID::trackerBlocker: return "trackerBlocker";
    case ModuleID::inboundFirewall: return "inboundFirewall";
    case ModuleID::vpnKillSwitch: return "vpnKillSwitch";
    case ModuleID::wifiGuard: return "wifiGuard";
    case ModuleID::dataBudget: return "dataBudget";
    case ModuleID::sceneProfiles: return "sceneProfiles";
    case ModuleID::terminalMonitor: return "terminalMonitor";
    case ModuleID::processGuard: return "processGuard";
    case ModuleID::dnsControl: return "dnsControl";
    case ModuleID::throttle: return "throttle";
    case ModuleID::geoLocation: return "geoLocation";
    case ModuleID::inspector: return "inspector";
  }
  return "trackerBlocker";
}

std::optional<ModuleID> moduleIDFromRaw(std::string_view raw) {
  for (ModuleID id : allModuleIDs) {
    if (rawValue(id) == raw) return id;
  }
  return std::nullopt;
}

const std::array<ModuleManifest, 12>& ModuleManifest::all() {
  using enum ModuleID;
  static const std::array<ModuleManifest, 12> catalogue{{
      {trackerBlocker, "Blocklist",
       "Blocks tracker, telemetry, malware and P2P domains before they leave this computer. Turn lists on or off, "
       "search them, and add your own.",
       "hand.raised.slash", true, Availability::available},
      {inboundFirewall, "Inbound Firewall",
       "Shows what is listening on this computer and lets you block connections coming in, not just going out.",
       "arrow.down.left.circle", false, Availability::available},
      {vpnKillSwitch, "VPN Kill Switch",
       "When your VPN tunnel drops, blocks every connection that is not going through it.", "shield.lefthalf.filled",
       false, Availability::available},
      {wifiGuard, "Public Wi-Fi Guard",
       "On a Wi-Fi network you have not trusted, makes connections without a rule ask first and warns about "
       "unencrypted traffic.",
       "wifi.exclamationmark", false, Availability::available},
      {dataBudget, "Data Budget",
       "Monthly data budgets per app on metered networks, with an alert when an app runs over.",
       "gauge.with.dots.needle.33percent", false, Availability::available},
      {throttle, "Throttle",
       "Caps your bandwidth. Set one global limit for everything, free and on its own, or limit a single app by "
       "name once Corvane knows which app a connection belongs to.",
       "speedometer", false, Availability::available},
      {sceneProfiles, "Profiles",
       "Saved firewall setups such as Home, Work, Travel and Lockdown. Switch between them in one click, or save "
       "your own.",
       "square.stack.3d.up", false, Availability::available},
      {terminalMonitor, "Terminal Monitor",
       "Adds the corvanectl command: a live, top style view of every connection in a terminal, where you can allow "
       "or deny prompts from the keyboard.",
       "terminal", false, Availability::available},
      {processGuard, "Process Guard",
       "Sees every program that starts on this computer, who signed it and what launched it, and can stop unsigned "
       "code from the internet or anything you did not allow.",
       "cpu", false, Availability::available},
      {dnsControl, "DNS",
       "Shows which app looked up what, flags apps that skip your resolver, and lets you edit the hosts file and "
       "choose your DNS servers through a small helper you approve.",
       "server.rack", false, Availability::available},
      {geoLocation, "Geo Location",
       "Puts connections on the map by city instead of continent, using an offline GeoIP database you download "
       "once. Lookups never leave this computer.",
       "mappin.and.ellipse", true, Availability::available},
      {inspector, "Inspector",
       "See the requests and responses of the apps you pick, HTTPS included, in a window of their own.",
       "doc.text.magnifyingglass", false, Availability::available},
  }};
  return catalogue;
}

const ModuleManifest& ModuleManifest::manifest(ModuleID id) {
  for (const ModuleManifest& entry : all()) {
    if (entry.id == id) return entry;
  }
  return all().front();
}

}  // namespace corvane
