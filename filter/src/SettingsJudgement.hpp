#pragma once
// How a settings update of the application's is judged for weakening, with what the filter reads
// for itself on top of settingsWeakening's comparison (ProtectionWeakening.hpp): a return to what
// the owner set asks nothing (OwnReturnsReader); a server added for the kill switch that a
// NetworkManager profile consented to once vouches for passes unasked, while one of a profile met
// for the first time asks, its consent kept once the change applies; and an update lock's lift
// weakens nothing once the installed package's build is the one running.
//
// Run on the service's request queue; OwnReturnsReader locks all the same, as the answers of the
// authorization check are applied there too.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/filter/ProtectionWeakening.hpp"
#include "corvane/filter/VPNProfileConsent.hpp"

namespace corvane {

// Reads what makes a change a return to what the owner set, only when a change could be one, and
// remembers the Wi-Fi tightening of the default verdict in force.
class OwnReturnsReader {
 public:
  OwnReturnsReader(std::function<std::optional<DefaultRoutePath>()> path,
                   std::function<std::optional<VPNProfiles>()> profiles)
      : path_(std::move(path)), profiles_(std::move(profiles)) {}

  OwnReturns read(const FilterSettings& inForce, const FilterSettings& proposed) const;
  // After a change applied: `before` and `applied` are the default verdicts around it.
  void noteApplied(Verdict before, Verdict applied);

 private:
  bool tunnelIsTheKillSwitchs(const FilterSettings& inForce) const;

  std::function<std::optional<DefaultRoutePath>()> path_;
  std::function<std::optional<VPNProfiles>()> profiles_;
  mutable std::mutex mutex_;
  std::optional<DefaultVerdictTightening> tightening_;
};

// Servers added for the kill switch that NetworkManager's profiles vouch for are judged as no
// weakening once their profile was consented to; the profiles met for the first time go into
// `toConsent`, kept once the change applies.
struct VPNServerVouching {
  std::function<std::optional<VPNProfiles>()> profiles;
  VPNProfileConsentPtr consent;
  std::shared_ptr<std::vector<VPNProfile>> toConsent;
};

// How `proposed` weakens protection against `inForce`, none when it does not. `updateSettled`, when
// given, is asked only when lifting the update lock is what would weaken; `returns`, when given,
// takes the owner's own returns out of what is judged.
std::optional<std::string> settingsUpdateWeakening(const FilterSettings& inForce, const FilterSettings& proposed,
                                                   Date now, const std::function<bool()>& updateSettled,
                                                   const VPNServerVouching& vouching,
                                                   const OwnReturnsReader* returns = nullptr);

// Whether the running filter, of build `filterVersion`, is the installed package's build; empty
// when either version is unknown.
std::function<bool()> updateSettledCheck(const std::function<std::optional<std::string>()>& installedPackageVersion,
                                         const std::string& filterVersion);

}  // namespace corvane
