#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/guard/LaunchDecision.hpp"

namespace corvane {
namespace {

using Reason = GuardDecision::Reason;
constexpr GuardMode off = GuardMode::off;
constexpr GuardMode monitor = GuardMode::monitor;
constexpr GuardMode protect = GuardMode::protect;
constexpr GuardMode lockdown = GuardMode::lockdown;

enum class Program { debian, ownTool, store, vendor, userFile, unsigned_, broken };
enum class Place { system, risky };
enum class Rules { none, allowIt, blockIt, both, blockOther, disabledBlock };

ExecInfo program(Program kind, bool downloaded) {
  ExecInfo exec;
  exec.path = "/home/ann/bin/tool";
  exec.cdhash = "0123abcd";
  exec.quarantined = downloaded;
  switch (kind) {
    case Program::debian:
      exec.path = "/usr/bin/tool";
      exec.signingID = "deb.tool.tool";
      exec.category = SigningCategory::platform;
      exec.isPlatform = true;
      break;
    case Program::ownTool:
      exec.path = "/usr/bin/corvanectl";
      exec.signingID = "corvanectl";
      exec.teamID = std::string(guardOwnTeamID);
      exec.category = SigningCategory::developerID;
      break;
    case Program::store: exec.category = SigningCategory::appStore; break;
    case Program::vendor:
      exec.signingID = "com.vendor.tool";
      exec.teamID = "VENDOR1";
      exec.category = SigningCategory::developerID;
      break;
    case Program::userFile: exec.category = SigningCategory::localSigning; break;
    case Program::unsigned_: exec.category = SigningCategory::none; break;
    case Program::broken: exec.category = SigningCategory::invalid; break;
  }
  return exec;
}

std::vector<GuardRule> rules(Rules which, const ExecInfo& exec) {
  auto rule = [&](GuardRule::Action action, bool enabled) {
    GuardRule r = GuardRule::proposedFor(exec, action, "tool", Uuid{}, Date{});
    r.enabled = enabled;
    return r;
  };
  switch (which) {
    case Rules::none: return {};
    case Rules::allowIt: return {rule(GuardRule::Action::allow, true)};
    case Rules::blockIt: return {rule(GuardRule::Action::block, true)};
    case Rules::both: return {rule(GuardRule::Action::block, true), rule(GuardRule::Action::allow, true)};
    case Rules::blockOther: {
      GuardRule other = rule(GuardRule::Action::block, true);
      other.kind = GuardRule::Kind::pathPrefix;
      other.value = "/opt/other";
      return {other};
    }
    case Rules::disabledBlock: return {rule(GuardRule::Action::block, false)};
  }
  return {};
}

struct Case {
  GuardMode mode;
  Program program;
  bool downloaded;
  Place place;
  Rules rules;
  bool allowed;
  Reason reason;
};

class LaunchDecisionTest : public ::testing::TestWithParam<Case> {};

TEST_P(LaunchDecisionTest, FollowsTheOrderOfReasons) {
  const Case& c = GetParam();
  const ExecInfo exec = program(c.program, c.downloaded);
  const std::vector<GuardRule> list = rules(c.rules, exec);
  const GuardDecision decision = decideLaunch(c.mode, exec, list, c.place == Place::risky);
  EXPECT_EQ(decision.allowed, c.allowed);
  EXPECT_EQ(decision.reason, c.reason) << guardReasonRawValue(decision.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchDecisionTest,
    ::testing::Values(
        // Platform software and the product's own programs pass before any rule or mode.
        Case{lockdown, Program::debian, true, Place::risky, Rules::blockIt, true, Reason::platform},
        Case{lockdown, Program::ownTool, false, Place::system, Rules::blockIt, true, Reason::ownTeam},
        Case{monitor, Program::debian, false, Place::system, Rules::none, true, Reason::platform},
        // Rules come before the mode, allow before block.
        Case{lockdown, Program::unsigned_, true, Place::risky, Rules::allowIt, true, Reason::allowRule},
        Case{protect, Program::vendor, false, Place::system, Rules::both, true, Reason::allowRule},
        // Monitor blocks nothing: a block rule's match is let through and logged under its reason.
        Case{monitor, Program::vendor, false, Place::system, Rules::blockIt, true, Reason::blockRule},
        Case{off, Program::userFile, false, Place::system, Rules::blockIt, true, Reason::blockRule},
        Case{monitor, Program::unsigned_, true, Place::risky, Rules::both, true, Reason::allowRule},
        Case{lockdown, Program::vendor, false, Place::system, Rules::blockIt, false, Reason::blockRule},
        Case{protect, Program::store, false, Place::system, Rules::blockIt, false, Reason::blockRule},
        Case{protect, Program::vendor, false, Place::system, Rules::disabledBlock, true, Reason::allowedByMode},
        Case{protect, Program::vendor, false, Place::system, Rules::blockOther, true, Reason::allowedByMode},
        // Monitor records everything else as allowed, however untrusted.
        Case{monitor, Program::unsigned_, true, Place::risky, Rules::none, true, Reason::monitorOnly},
        Case{off, Program::broken, true, Place::risky, Rules::none, true, Reason::monitorOnly},
        // Protect: untrusted code downloaded, then untrusted code from a risky place.
        Case{protect, Program::unsigned_, true, Place::system, Rules::none, false, Reason::untrustedFromInternet},
        Case{protect, Program::userFile, true, Place::risky, Rules::none, false, Reason::untrustedFromInternet},
        Case{protect, Program::broken, false, Place::risky, Rules::none, false, Reason::untrustedFromRiskyPath},
        Case{protect, Program::userFile, false, Place::risky, Rules::none, false, Reason::untrustedFromRiskyPath},
        Case{protect, Program::userFile, false, Place::system, Rules::none, true, Reason::allowedByMode},
        Case{protect, Program::unsigned_, false, Place::system, Rules::none, true, Reason::allowedByMode},
        // Trusted signers are not judged by where they come from.
        Case{protect, Program::vendor, true, Place::risky, Rules::none, true, Reason::allowedByMode},
        Case{protect, Program::store, true, Place::risky, Rules::none, true, Reason::trustedSigner},
        // Lockdown: the stricter reasons first, store programs through, everything else refused.
        Case{lockdown, Program::unsigned_, true, Place::system, Rules::none, false, Reason::untrustedFromInternet},
        Case{lockdown, Program::userFile, false, Place::risky, Rules::none, false, Reason::untrustedFromRiskyPath},
        Case{lockdown, Program::store, false, Place::system, Rules::none, true, Reason::trustedSigner},
        Case{lockdown, Program::vendor, false, Place::system, Rules::none, false, Reason::notAllowlisted},
        Case{lockdown, Program::userFile, false, Place::system, Rules::none, false, Reason::notAllowlisted},
        Case{lockdown, Program::vendor, false, Place::system, Rules::allowIt, true, Reason::allowRule}));

TEST(LaunchDecisionOwnTeamTest, AnotherTeamNamedLikeTheProductsOwnIsNotIt) {
  ExecInfo exec = program(Program::vendor, false);
  exec.teamID = std::string(guardOwnTeamID) + "X";
  EXPECT_EQ(decideLaunch(lockdown, exec, {}, false).reason, Reason::notAllowlisted);
}

TEST(SigningCategoryTest, EveryOriginHasItsCategory) {
  struct Row {
    ProgramOrigin origin;
    SigningCategory category;
  };
  const Row rows[] = {
      {ProgramOrigin::invalid, SigningCategory::invalid},
      {ProgramOrigin::distribution, SigningCategory::platform},
      {ProgramOrigin::storeProgram, SigningCategory::appStore},
      {ProgramOrigin::signedRepository, SigningCategory::developerID},
      {ProgramOrigin::namedInIdentityList, SigningCategory::developerID},
      {ProgramOrigin::unlistedPackage, SigningCategory::development},
      {ProgramOrigin::userChangeable, SigningCategory::localSigning},
      {ProgramOrigin::unsignedRepository, SigningCategory::none},
      {ProgramOrigin::unsignedProgram, SigningCategory::none},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(signingCategory(row.origin), row.category) << signingCategoryLabel(row.category);
  }
}

TEST(RiskyPlacesTest, WholeFoldersOnly) {
  RiskyPlaces places;
  places.folders.push_back("/home/ann/Downloads/");
  struct Row {
    const char* path;
    bool risky;
  };
  const Row rows[] = {
      {"/tmp/x", true},
      {"/tmp/.x/update", true},
      {"/tmpfile", false},
      {"/tmp", false},
      {"/var/tmp/a/b", true},
      {"/dev/shm/run", true},
      {"/media/ann/USB/setup", true},
      {"/run/media/ann/USB/setup", true},
      {"/run/user/1000/x", false},
      {"/home/ann/Downloads/invoice-viewer", true},
      {"/home/ann/Downloads2/x", false},
      {"/home/ann/bin/tool", false},
      {"/usr/bin/dash", false},
  };
  for (const Row& row : rows) EXPECT_EQ(places.contains(row.path), row.risky) << row.path;
  RiskyPlaces everything{{"/"}};
  EXPECT_TRUE(everything.contains("/usr/bin/x"));
  RiskyPlaces none{{}};
  EXPECT_FALSE(none.contains("/tmp/x"));
}

}  // namespace
}  // namespace corvane
