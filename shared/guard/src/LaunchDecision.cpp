#include "corvane/shared/guard/LaunchDecision.hpp"

#include <algorithm>

namespace corvane {

SigningCategory signingCategory(ProgramOrigin origin) {
  switch (origin) {
    case ProgramOrigin::invalid: return SigningCategory::invalid;
    case ProgramOrigin::distribution: return SigningCategory::platform;
    case ProgramOrigin::storeProgram: return SigningCategory::appStore;
    // A signed repository or the identity list names who made it.
    case ProgramOrigin::signedRepository:
    case ProgramOrigin::namedInIdentityList: return SigningCategory::developerID;
    case ProgramOrigin::unlistedPackage: return SigningCategory::development;
    case ProgramOrigin::userChangeable: return SigningCategory::localSigning;
    // A source apt takes on trust vouches for nothing.
    case ProgramOrigin::unsignedRepository:
    case ProgramOrigin::unsignedProgram: return SigningCategory::none;
  }
  return SigningCategory::unknown;
}

bool RiskyPlaces::contains(std::string_view path) const {
  return std::ranges::any_of(folders, [path](std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty() || !path.starts_with(folder)) return false;
    return folder == "/" || (path.size() > folder.size() && path[folder.size()] == '/');
  });
}

GuardDecision decideLaunch(GuardMode mode, const ExecInfo& exec, std::span<const GuardRule> rules, bool riskyPlace) {
  using Reason = GuardDecision::Reason;
  if (exec.isPlatform) return {true, Reason::platform};
  if (exec.teamID == guardOwnTeamID) return {true, Reason::ownTeam};
  auto ruled = [&](GuardRule::Action action) {
    return std::ranges::any_of(rules, [&](const GuardRule& r) { return r.action == action && r.matches(exec); });
  };
  if (ruled(GuardRule::Action::allow)) return {true, Reason::allowRule};
  // Monitor blocks nothing: a block rule's match is logged under its reason and let through.
  const bool recordsOnly = mode == GuardMode::off || mode == GuardMode::monitor;
  if (ruled(GuardRule::Action::block)) return {recordsOnly, Reason::blockRule};
  if (recordsOnly) return {true, Reason::monitorOnly};
  if (isUntrusted(exec.category) && exec.quarantined) return {false, Reason::untrustedFromInternet};
  if (isUntrusted(exec.category) && riskyPlace) return {false, Reason::untrustedFromRiskyPath};
  if (exec.category == SigningCategory::appStore) return {true, Reason::trustedSigner};
  if (mode == GuardMode::lockdown) return {false, Reason::notAllowlisted};
  return {true, Reason::allowedByMode};
}

}  // namespace corvane
