#include "corvane/app/modules/VPNKillSwitchPanel.hpp"

#include "corvane/app/modules/VPNKillSwitchCenter.hpp"

namespace corvane {

using Phase = VPNKillSwitchPhase;

VPNKillSwitchPhase killSwitchPhase(const VPNKillSwitchCenter& centre) {
  if (centre.isBlocking()) return Phase::blocking;
  if (centre.isActive() && centre.tunnel() == VPNTunnelState::up) return Phase::up;
  return Phase::watching;
}

VPNRouteDiagram::Node VPNRouteDiagram::computer() const {
  // While blocking, the interface the default route fell back to.
  return {std::string(killswitch_texts::thisComputer),
          phase == Phase::blocking ? interface.value_or("") : "",
          true,
          std::nullopt,
          Tone::Primary,
          Tone::PlateHairline};
}

VPNRouteDiagram::Node VPNRouteDiagram::tunnel() const {
  switch (phase) {
    case Phase::up:
      return {"VPN tunnel", interface.value_or("tunnel"), true, "lock", Tone::Primary, Tone::PlateHairline};
    case Phase::blocking: return {"Tunnel down", "dropped", true, "xmark", Tone::Red, Tone::Red};
    case Phase::watching: break;
  }
  return {"No tunnel yet", "waiting", true, "lock", Tone::Tertiary, Tone::PlateHairline};
}

VPNRouteDiagram::Node VPNRouteDiagram::internet() const {
  const char* detail = phase == Phase::up ? "through the tunnel" : phase == Phase::blocking ? "cut off" : "direct";
  return {std::string(killswitch_texts::internet), detail, false, std::nullopt, Tone::Primary, Tone::PlateHairline};
}

VPNRouteDiagram::Link VPNRouteDiagram::link() const {
  switch (phase) {
    case Phase::up: return {Tone::Accent, 0, 0};
    case Phase::blocking: return {Tone::Red, 6, 4};
    case Phase::watching: break;
  }
  return {Tone::Secondary, 2, 4};
}

std::string VPNRouteDiagram::accessibilitySummary() const {
  switch (phase) {
    case Phase::up:
      return "This computer reaches the Internet through the VPN tunnel" + (interface ? " " + *interface : "") + ".";
    case Phase::blocking: return "The VPN tunnel is down; the Internet is cut off for this computer.";
    case Phase::watching: break;
  }
  return "No VPN tunnel yet; this computer reaches the Internet directly.";
}

VPNKillSwitchPanel VPNKillSwitchPanel::of(const VPNKillSwitchCenter& centre) {
  const std::set<std::string> servers = centre.serverEndpoints();
  return {killSwitchPhase(centre),     centre.interfaceName(),
          centre.isNetworkSatisfied(), std::vector<std::string>(servers.begin(), servers.end()),
          centre.isTurningOff(),       centre.keptNotice()};
}

std::optional<std::string> VPNKillSwitchPanel::notice() const {
  if (turningOff) return std::string(killswitch_texts::turningOff);
  return kept;
}

std::string VPNKillSwitchPanel::title() const {
  switch (phase) {
    case Phase::up: return std::string(killswitch_texts::tunnelUp);
    case Phase::blocking: return std::string(killswitch_texts::blocking);
    case Phase::watching: break;
  }
  return std::string(killswitch_texts::watching);
}

std::string VPNKillSwitchPanel::symbol() const { return phase == Phase::blocking ? "shield.slash" : "lock.shield"; }

Tone VPNKillSwitchPanel::symbolTone() const {
  switch (phase) {
    case Phase::up: return Tone::Accent;
    case Phase::blocking: return Tone::Red;
    case Phase::watching: break;
  }
  return Tone::Secondary;
}

std::optional<std::string> VPNKillSwitchPanel::via() const {
  if (phase != Phase::up || !interface) return std::nullopt;
  return "via " + *interface;
}

std::string VPNKillSwitchPanel::status() const {
  switch (phase) {
    case Phase::up: return std::string(killswitch_texts::upStatus);
    case Phase::blocking: return std::string(killswitch_texts::blockingStatus);
    case Phase::watching: break;
  }
  return std::string(networkSatisfied ? killswitch_texts::watchingStatus : killswitch_texts::noNetworkStatus);
}

std::vector<KillSwitchAllowance> VPNKillSwitchPanel::allowances() {
  // No program on this computer counts as the VPN's own (a program's team comes only from the
  // identity manifest), so the VPN reconnects through its servers and the resolvers in use.
  const std::string allowed(killswitch_texts::allowed);
  return {
      {"DNS lookups", allowed, Tone::Accent,
       "to the resolvers this computer uses, so the VPN can find its server and reconnect"},
      {"VPN servers", allowed, Tone::Accent, "those of the VPN profiles seen connected, so the tunnel can come back"},
      {"Loopback", allowed, Tone::Accent, "local tools on this computer keep working"},
      {"Everything else outbound", std::string(killswitch_texts::blocked), Tone::Red, "until the tunnel is back"},
  };
}

std::string VPNKillSwitchPanel::noServersText() const {
  return std::string(phase == Phase::watching ? killswitch_texts::noServersYet : killswitch_texts::noServersKnown);
}

}  // namespace corvane
