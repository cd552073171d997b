#pragma once
// Whether a change a client asks for weakens the machine's protection, judged against what is in
// force. A weakening change passes the system's authorization check before it applies, so code
// that gets past the service's role checks still cannot make it silently.
//
// Each function gives what the change weakens, as a phrase for the log ("an allow rule is added or
// widened"), or nothing when it weakens nothing. "Weakens" is judged so that a change said not to
// weaken can never let a flow through that was blocked, or held for a prompt, before: a rule list
// weakens nothing when every allow or ask rule it has was already in force with the same program,
// host, port and transport, no less restrictive and lasting no longer, and every deny or ask rule
// in force is kept with the same conditions, no less restrictive and lasting no shorter.
// Reordering, new identifiers and creation dates, and rules that are off or expired do not count.
// A changed allow counts as new even when it names less: a narrower rule outranks broader denies.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/blocklist/TrackerList.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// The action the filter asks the authorization service about for every weakening change.
inline constexpr std::string_view weakenProtectionAction = "quillot.corvane.filter.weaken-protection";

// The user's rules, or the organization's (whose matching rule wins outright, so the same test holds).
std::optional<std::string> rulesWeakening(const std::vector<Rule>& inForce, const std::vector<Rule>& proposed,
                                          Date now);

// A session rule joins the rules in force: any allow or ask can outrank a deny.
std::optional<std::string> sessionRuleWeakening(const Rule& rule, Date now);

// A more permissive default verdict, a lock, kill switch, block or crash block turned off, more
// exemptions, the Inspector turned on or watching, decrypting or changing more. An update lock
// lifted while `updateSettled` holds (the running filter is the build the package installed, so no
// update is midway) weakens nothing: the lock only ever bridges an install, and once the new
// filter judges every flow, or the install never started, nothing is left for it to hold back.
std::optional<std::string> settingsWeakening(const FilterSettings& inForce, const FilterSettings& proposed, Date now,
                                             bool updateSettled = false);

// Where the default routes run now, as the filter reads them itself (the kernel's route lookups
// and its word for each link), never as a client says.
struct DefaultRoutePath {
  struct Hop {
    std::string interface;
    bool tunnel = false;
    bool wifi = false;
    bool operator==(const Hop&) const = default;
  };
  // Each default route's interface once, IPv4 first; empty: no default route.
  std::vector<Hop> hops;

  // Some default route, and every one over a tunnel.
  bool throughTunnel() const;
  // Some default route over a Wi-Fi radio.
  bool overWifi() const;
  bool operator==(const DefaultRoutePath&) const = default;
};

// A stricter default verdict set while a Wi-Fi network carried the default route (what the Wi-Fi
// guard does on a network not trusted): the verdict it replaced and the one it set.
struct DefaultVerdictTightening {
  Verdict replaced = Verdict::ask;
  Verdict set = Verdict::ask;
  bool operator==(const DefaultVerdictTightening&) const = default;
};

// The tightening remembered once `applied` replaced `before`: one still in force stays with what
// it replaced; a stricter verdict set over Wi-Fi starts one; any other verdict ends it.
std::optional<DefaultVerdictTightening> tighteningAfter(const std::optional<DefaultVerdictTightening>& kept,
                                                        Verdict before, Verdict applied, bool overWifi);

// What lets a change return to what the owner set without asking, each fact read by the filter.
struct OwnReturns {
  // None: the path could not be read, and nothing counts as a return.
  std::optional<DefaultRoutePath> path;
  // One of the kill switch's own VPN profiles (a server it lets through) is connected now, or no
  // profile can be told apart (NetworkManager unread, or the kill switch lets no server through).
  bool tunnelIsTheKillSwitchs = false;
  std::optional<DefaultVerdictTightening> tightening;
};

// `proposed` with what only returns to the owner's settings put back to what is in force, for
// settingsWeakening to judge the rest: the kill switch lifting its own block once a tunnel of
// its own carries every default route again (the kill switch's end, not its switching off: while
// the tunnel is down, lifting the block is switching protection off, and asks), and the default
// verdict given back, no looser than the one a Wi-Fi tightening replaced, while that tightening is
// what is in force and no Wi-Fi network carries the default route any more (the guard leaving the
// network; trusting it, or switching the guard off while on it, still asks).
FilterSettings withoutOwnReturns(const FilterSettings& inForce, const FilterSettings& proposed,
                                 const OwnReturns& returns);

// While inbound blocking is on (`blockInbound`), a port and transport blocked at `now` that the
// proposed list blocks no longer, or until an earlier end. Off, the list blocks nothing, so no list
// weakens it; turning blocking off is the settings' weakening.
std::optional<std::string> inboundBlocksWeakening(bool blockInbound, const InboundBlockList& inForce,
                                                  const InboundBlockList& proposed, Date now);

// While tracker blocking is on, a name the trackers in force block that the proposed ones do not:
// what answers is the index while it holds hashes, else the plain list, on either side. Compared
// by the names' hashes, so a proposed list blocks no less only when it holds every one in force.
std::optional<std::string> trackerListWeakening(bool blockTrackers, const TrackerBlocklist& inForce,
                                                const TrackerBlocklist& proposed);

// The index file behind `fd` (read from its start, not closed), as an install of it would put it
// in force beside the plain list in force, judged as trackerListWeakening does. Its bytes are
// judged only when they are those `sha256` names: an install checks the same digest on its own
// copy, so what is installed is what was judged.
struct ProposedIndexJudgement {
  // The bytes are not an index, or not those the digest names, or cannot be read: the install
  // would refuse them anyway.
  bool unusable = false;
  std::optional<std::string> weakening;
};
ProposedIndexJudgement blocklistIndexWeakening(bool blockTrackers, const TrackerBlocklist& inForce, int fd,
                                               std::string_view sha256);

// "create" makes a root that signs a certificate for any host and "export" hands it out to be
// trusted; "reset" and "status" give nothing away.
std::optional<std::string> authorityActionWeakening(std::string_view action);

}  // namespace corvane
