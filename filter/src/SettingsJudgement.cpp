#include "SettingsJudgement.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace corvane {

namespace {

int verdictRestrictiveness(Verdict verdict) { return verdict == Verdict::allow ? 0 : verdict == Verdict::ask ? 1 : 2; }

}  // namespace

OwnReturns OwnReturnsReader::read(const FilterSettings& inForce, const FilterSettings& proposed) const {
  OwnReturns returns;
  {
    const std::lock_guard lock(mutex_);
    returns.tightening = tightening_;
  }
  const bool lifts = inForce.killSwitchActive && !proposed.killSwitchActive;
  const bool givesBack = returns.tightening && verdictRestrictiveness(proposed.defaultVerdict) <
                                                   verdictRestrictiveness(inForce.defaultVerdict);
  if ((!lifts && !givesBack) || !path_) return returns;
  returns.path = path_();
  if (lifts && returns.path) returns.tunnelIsTheKillSwitchs = tunnelIsTheKillSwitchs(inForce);
  return returns;
}

void OwnReturnsReader::noteApplied(Verdict before, Verdict applied) {
  const bool stricter = verdictRestrictiveness(applied) > verdictRestrictiveness(before);
  const bool overWifi = stricter && path_ && [&] {
    const std::optional<DefaultRoutePath> path = path_();
    return path && path->overWifi();
  }();
  const std::lock_guard lock(mutex_);
  tightening_ = tighteningAfter(tightening_, before, applied, overWifi);
}

// One of the kill switch's own profiles (NetworkManager's, with a server the kill switch lets
// through) is connected while the kernel puts every default route on a tunnel. Its interface is
// not compared: a plugin VPN's active connection names the device beneath it, not its tun.
// Where no profile can be told apart, the kernel's word stands.
bool OwnReturnsReader::tunnelIsTheKillSwitchs(const FilterSettings& inForce) const {
  if (inForce.vpnServerEndpoints.empty() || !profiles_) return true;
  const std::optional<VPNProfiles> read = profiles_();
  if (!read) return true;
  return std::any_of(read->profiles.begin(), read->profiles.end(), [&](const VPNProfile& profile) {
    return profile.connected && std::any_of(inForce.vpnServerEndpoints.begin(), inForce.vpnServerEndpoints.end(),
                                            [&](const std::string& endpoint) { return isServerOf(profile, endpoint); });
  });
}

std::optional<std::string> settingsUpdateWeakening(const FilterSettings& inForce, const FilterSettings& proposed,
                                                   Date now, const std::function<bool()>& updateSettled,
                                                   const VPNServerVouching& vouching, const OwnReturnsReader* returns) {
  FilterSettings judged = returns ? withoutOwnReturns(inForce, proposed, returns->read(inForce, proposed)) : proposed;
  VPNServerClaims claims;
  std::set<std::string> added;
  std::set_difference(proposed.vpnServerEndpoints.begin(), proposed.vpnServerEndpoints.end(),
                      inForce.vpnServerEndpoints.begin(), inForce.vpnServerEndpoints.end(),
                      std::inserter(added, added.end()));
  // NetworkManager is asked only when servers are added, and only with somewhere to keep consent.
  if (!added.empty() && vouching.profiles && vouching.consent) {
    if (const std::optional<VPNProfiles> read = vouching.profiles()) {
      claims = vpnServerClaims(added, read->profiles, [&](const VPNProfile& profile, std::string_view endpoint) {
        return vouching.consent->consented(profile, endpoint);
      });
    }
    for (const std::string& endpoint : claims.vouched) judged.vpnServerEndpoints.erase(endpoint);
    for (const std::string& endpoint : claims.pendingEndpoints) judged.vpnServerEndpoints.erase(endpoint);
  }
  std::optional<std::string> weakening = settingsWeakening(inForce, judged, now);
  // The package manager's records are read only when a lift is what would ask.
  if (weakening && updateSettled && inForce.updateLockUntil && updateSettled()) {
    weakening = settingsWeakening(inForce, judged, now, true);
  }
  if (!weakening && !claims.pendingProfiles.empty()) {
    std::string names;
    for (const std::string& name : claims.pendingNames) names += (names.empty() ? "" : ", ") + name;
    weakening = "the kill switch lets through the servers of a VPN profile not consented to yet (" + names + ")";
  }
  if (vouching.toConsent) *vouching.toConsent = weakening ? claims.toConsent : std::vector<VPNProfile>{};
  return weakening;
}

std::function<bool()> updateSettledCheck(const std::function<std::optional<std::string>()>& installedPackageVersion,
                                         const std::string& filterVersion) {
  if (!installedPackageVersion || filterVersion.empty()) return {};
  return [installed = installedPackageVersion, running = filterVersion] {
    const std::optional<std::string> version = installed();
    return version && *version == running;
  };
}

}  // namespace corvane
