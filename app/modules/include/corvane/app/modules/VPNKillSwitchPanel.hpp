#pragma once
// What the VPN kill switch's panel shows, computed without a screen: the phase (tunnel up,
// blocking, watching) from the centre, the header, the status sentence, what passes while it
// blocks, the servers it keeps letting through so the tunnel can come back, the route diagram
// from this computer through the tunnel to the Internet, and while turning it off waits for the
// filter or did not go through, the sentence saying that the filter still blocks and why. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class VPNKillSwitchCenter;

namespace killswitch_texts {
inline constexpr std::string_view tunnelUp = "Tunnel up";
inline constexpr std::string_view blocking = "Kill switch blocking";
inline constexpr std::string_view watching = "Watching for tunnel";
inline constexpr std::string_view blockingTag = "Blocking";
inline constexpr std::string_view upStatus =
    "The default route runs through the VPN tunnel. If it drops, outbound traffic is blocked until it returns.";
inline constexpr std::string_view blockingStatus =
    "The VPN tunnel dropped. Outbound traffic is blocked, except DNS, loopback and the VPN servers below, until the "
    "tunnel is back.";
inline constexpr std::string_view watchingStatus =
    "No VPN tunnel seen yet. Nothing is blocked until a tunnel has been up and then drops.";
inline constexpr std::string_view noNetworkStatus =
    "No usable network. Nothing is blocked until a tunnel has been up and then drops.";
inline constexpr std::string_view whileBlocking = "While the kill switch is blocking";
inline constexpr std::string_view allowed = "Allowed";
inline constexpr std::string_view blocked = "Blocked";
inline constexpr std::string_view serversTitle = "VPN servers let through";
inline constexpr std::string_view noServersYet =
    "None yet. The servers of NetworkManager's VPN and WireGuard profiles are kept here once their tunnel has "
    "been up.";
inline constexpr std::string_view noServersKnown =
    "None. No VPN or WireGuard profile of NetworkManager is connected with this tunnel, so it cannot reconnect "
    "while the kill switch blocks.";
inline constexpr std::string_view wireGuardNote =
    "WireGuard's handshakes are sent by the kernel, not by a program, so a dropped WireGuard tunnel can come back "
    "only through these servers.";
inline constexpr std::string_view stuck =
    "Stuck without the VPN? Turning the module off lifts the block once you give your password.";
inline constexpr std::string_view turningOff =
    "The filter still blocks: turning the kill switch off waits for your password. The module stays on until the "
    "filter takes the change.";
inline constexpr std::string_view turnOff = "Turn Off Kill Switch";
inline constexpr std::string_view thisComputer = "This computer";
inline constexpr std::string_view internet = "Internet";
}  // namespace killswitch_texts

enum class VPNKillSwitchPhase { up, blocking, watching };

// Blocking while the centre blocks; up while it is on and the tunnel is up; watching otherwise,
// which covers a centre that is off and a tunnel not seen yet.
VPNKillSwitchPhase killSwitchPhase(const VPNKillSwitchCenter& centre);

// One line of what passes while the kill switch blocks.
struct KillSwitchAllowance {
  std::string label;
  std::string tag;  // "Allowed" or "Blocked"
  Tone tagTone = Tone::Accent;
  std::string explanation;
  bool operator==(const KillSwitchAllowance&) const = default;
};

struct VPNRouteDiagram {
  // A box of the diagram: "This computer", the tunnel, "Internet".
  struct Node {
    std::string title;
    // Shown as a space when empty, so the three boxes keep one height.
    std::string detail;
    bool monospaced = false;
    // The tunnel's lock or cross; none for the two ends.
    std::optional<std::string> symbol;
    Tone tone = Tone::Primary;
    // The outline: the hairline unless the node is marked.
    Tone border = Tone::PlateHairline;
    bool operator==(const Node&) const = default;
  };
  // The line between two boxes: solid without a gap; both links are drawn alike.
  struct Link {
    Tone tone = Tone::Secondary;
    int dashOn = 0;
    int dashOff = 0;
    bool operator==(const Link&) const = default;
  };

  VPNKillSwitchPhase phase = VPNKillSwitchPhase::watching;
  std::optional<std::string> interface;

  Node computer() const;
  Node tunnel() const;
  Node internet() const;
  Link link() const;
  // The spoken description of the whole diagram.
  std::string accessibilitySummary() const;
};

struct VPNKillSwitchPanel {
  VPNKillSwitchPhase phase = VPNKillSwitchPhase::watching;
  // The centre's default-route interfaces ("wg0", or "wlan0" while the tunnel is down).
  std::optional<std::string> interface;
  bool networkSatisfied = true;
  // The servers the filter lets through, in order.
  std::vector<std::string> servers;
  // Turning it off waits for the filter's answer.
  bool turningOff = false;
  // Why turning it off did not go through.
  std::optional<std::string> kept;

  static VPNKillSwitchPanel of(const VPNKillSwitchCenter& centre);

  std::string title() const;
  std::string symbol() const;
  Tone symbolTone() const;
  // "via wg0" while the tunnel is up over a known interface.
  std::optional<std::string> via() const;
  bool showsBlockingTag() const { return phase == VPNKillSwitchPhase::blocking; }
  std::string status() const;
  // The plate's leading stripe: red while blocking, none otherwise.
  Tone edge() const { return phase == VPNKillSwitchPhase::blocking ? Tone::Red : Tone::Clear; }
  static std::vector<KillSwitchAllowance> allowances();
  // Under the servers' caption when there is none: not yet, or none for this tunnel.
  std::string noServersText() const;
  // The turn-off row: only while blocking; its button waits while the filter is asked.
  bool offersTurnOff() const { return phase == VPNKillSwitchPhase::blocking; }
  bool canTurnOff() const { return !turningOff; }
  // The filter still blocks: turning off waits for the password, or did not go through and why.
  std::optional<std::string> notice() const;
  VPNRouteDiagram diagram() const { return {phase, interface}; }

  bool operator==(const VPNKillSwitchPanel&) const = default;
};

}  // namespace corvane
