#pragma once
// The programs and destinations the flow gate treats apart from the rules: what passes an
// active kill switch, the product's own components, and the system's own network services.
// None keeps state; the gate passes in what it knows of the flow and the settings.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

// The team and signing identifier that the product's install gives its own components.
inline constexpr std::string_view productTeamIdentifier = "QJ2HV6TW3Z";
inline constexpr std::string_view productSigningIdentifier = "quillot.corvane";

// Whether a flow may pass while the kill switch is active: a VPN client's flow; a flow to
// 127.0.0.0/8 or ::1; DNS (port 53) from the system's DNS responder or to one of
// `resolverAddresses` (canonical texts, given by the gate only for port 53); a flow to one of
// `vpnServerEndpoints`, compared as the exact text and, for entries that are addresses, by
// canonical address (so ::ffff:a.b.c.d and a.b.c.d meet).
bool isKillSwitchExempt(std::uint16_t remotePort, std::string_view remoteAddress,
                        const std::set<std::string>& vpnServerEndpoints, const std::set<std::string>& resolverAddresses,
                        bool programIsDNSResponder, bool programIsVPNClient);

// The product's own signed components: team "QJ2HV6TW3Z" and signing identifier
// "quillot.corvane" or one under it after a ".". The path plays no part.
bool isOwnProduct(const AppIdentity& app);

// The product's helper daemons, whose traffic the product needs to pass unasked: team
// "QJ2HV6TW3Z" and signing identifier quillot.corvane.dnshelper, quillot.corvane.throttle or
// quillot.corvane.guard exactly. The application, corvanectl and the filter are none of them.
// The identity alone vouches for nothing: the gate also asks whether the process is one it can
// vouch for.
bool isProductHelperDaemon(const AppIdentity& app);

// The systemd unit a helper daemon of the product runs as: quillot.corvane.dnshelper.service for
// the DNS helper, quillot.corvane.throttle.service for the throttle helper; none for any other
// program (the guard has no unit of its own).
std::optional<std::string_view> productHelperUnit(const AppIdentity& app);

// The unit the update's install program runs the package manager in (systemd-run's transient
// unit, or a cgroup of that name at the hierarchy's root where systemd does not run): its
// connections, apt's downloads as the _apt user among them, pass while the update lock holds.
inline constexpr std::string_view updateInstallUnit = "quillot.corvane.update-install.service";

// Whether a cgroup v2 path (the "0::" line of /proc/PID/cgroup) is the cgroup systemd gives
// `unit` itself: "/system.slice/<unit>", or "/<unit>" directly under the root. Nothing else, not
// a folder of that name below a user's own (delegated) cgroup, nor one below the unit's.
bool isUnitCgroup(std::string_view cgroup, std::string_view unit);

// A program of the system's own that the user may let through where the rules would ask: the
// identity manifest flags it `system` (the resolver gives the flag with the identity), it carries
// a signing identifier but no team, and its lexically normalised path lies in a system program
// folder (/usr/libexec/, /usr/sbin/, /sbin/, /usr/lib/systemd/, /lib/systemd/) and has no "/bin/"
// in it, so command-line tools never count.
bool isPlatformSystemProgram(const AppIdentity& app, bool systemFlagFromManifest);

}  // namespace corvane
