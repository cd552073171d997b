// The flow gate under the managed preferences it is given: forced values in force and on disk at
// once, peers' settings and organisation rules held or refused with one log line naming the key,
// the user's rules left editable, and changes that touch nothing managed applied as before.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace corvane::testing;

std::size_t logged(ScopedLogCapture& capture, std::string_view text) {
  std::size_t count = 0;
  for (const LogLine& line : capture.sink().lines()) {
    count += line.message.find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

FilterSettings storedSettings(const GateHarness& harness) {
  std::expected<std::string, FileError> text = readFile(harness.folder.path() / FlowGate::settingsFileName);
  if (!text) return FilterSettings{};
  return json::fromText<FilterSettings>(*text, json::DateForm::referenceSeconds).value();
}

std::vector<Rule> storedOrganizationRules(const GateHarness& harness) {
  std::expected<std::string, FileError> text = readFile(harness.folder.path() / FlowGate::organizationFileName);
  if (!text) return {};
  return json::listFrom<Rule>(json::parse(*text).value(), json::DateForm::iso8601).value();
}

const Rule allowEverything = rule(AppMatcher::any(), std::nullopt, Verdict::allow);

TEST(FlowGateManaged, ForcedValuesHoldInForceAndOnDiskAtOnceAndAfterARestart) {
  GateHarness harness;
  auto gate = harness.open();
  FilterSettings own;
  own.defaultVerdict = Verdict::allow;
  own.promptTimeout = 12;
  ASSERT_TRUE(gate->updateSettings(own));
  int told = 0;
  gate->addSettingsObserver([&] { ++told; });

  ManagedSettings managed;
  managed.defaultVerdict = Verdict::deny;
  managed.crashResponse = CrashResponse::block;
  gate->applyManaged(managed);
  FilterSettings expected = own;
  expected.defaultVerdict = Verdict::deny;
  expected.crashResponse = CrashResponse::block;
  EXPECT_EQ(gate->settings(), expected);
  EXPECT_EQ(storedSettings(harness), expected);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny) << "no rule decides: the forced default";
  EXPECT_EQ(gate->managedSettings(), managed);

  gate->applyManaged(managed);
  EXPECT_EQ(told, 1) << "the same payload changes nothing";

  gate.reset();
  EXPECT_EQ(harness.open()->settings(), expected);
}

TEST(FlowGateManaged, APeersSettingsAreHeldOrRefusedWithOneLineNamingTheKey) {
  GateHarness harness;
  auto gate = harness.open();
  ManagedSettings managed;
  managed.defaultVerdict = Verdict::deny;
  gate->applyManaged(managed);

  ScopedLogCapture capture;
  FilterSettings allowAll = gate->settings();
  allowAll.defaultVerdict = Verdict::allow;
  EXPECT_FALSE(gate->updateSettings(allowAll));
  EXPECT_EQ(logged(capture, "settings update refused: managed preference DefaultVerdict"), 1u);
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::deny);

  // Another change rides along: it applies, and the forced verdict comes back.
  allowAll.blockTrackers = true;
  EXPECT_TRUE(gate->updateSettings(allowAll));
  EXPECT_TRUE(gate->settings().blockTrackers);
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::deny);
  EXPECT_EQ(storedSettings(harness).defaultVerdict, Verdict::deny);
  EXPECT_EQ(logged(capture, "managed preference DefaultVerdict held at its managed value"), 1u);

  // A change that leaves the forced value alone applies as before, without a word about it.
  FilterSettings plain = gate->settings();
  plain.promptTimeout = 20;
  EXPECT_TRUE(gate->updateSettings(plain));
  EXPECT_EQ(gate->settings(), plain);
  EXPECT_EQ(logged(capture, "managed preference"), 2u);
}

TEST(FlowGateManaged, LockedSettingsRefuseEveryChangeAndOrganizationRulesButNotTheUsersRules) {
  GateHarness harness;
  auto gate = harness.open();
  ManagedSettings managed;
  managed.lockSettings = true;
  gate->applyManaged(managed);
  const FilterSettings before = gate->settings();
  const fs::path settingsFile = harness.folder.path() / FlowGate::settingsFileName;

  ScopedLogCapture capture;
  for (const auto& change : std::vector<std::function<void(FilterSettings&)>>{
           [](FilterSettings& s) { s.defaultVerdict = Verdict::allow; },
           [](FilterSettings& s) { s.allowSystemPrograms = !s.allowSystemPrograms; },
           [](FilterSettings& s) { s.inspector.enabled = !s.inspector.enabled; }}) {
    FilterSettings changed = before;
    change(changed);
    EXPECT_FALSE(gate->updateSettings(changed));
  }
  EXPECT_EQ(gate->settings(), before);
  EXPECT_FALSE(fs::exists(settingsFile)) << "nothing was written";
  EXPECT_EQ(logged(capture, "settings update refused: managed preference LockSettings"), 3u);
  EXPECT_TRUE(gate->updateSettings(before)) << "the settings in force again are no change";

  EXPECT_FALSE(gate->updateOrganizationRules({allowEverything}));
  EXPECT_TRUE(gate->organizationRules().empty());
  EXPECT_EQ(logged(capture, "organization rules update refused: managed preference LockSettings"), 1u);

  // The user's own rules stay the user's.
  const Rule mine = rule(browser, HostMatcher::exact("example.com"), Verdict::allow);
  EXPECT_TRUE(gate->replaceRules({mine}));
  EXPECT_EQ(gate->store().rules(), std::vector<Rule>{mine});

  // Unlocked, the same change applies.
  gate->applyManaged(ManagedSettings{});
  FilterSettings changed = before;
  changed.allowSystemPrograms = !changed.allowSystemPrograms;
  EXPECT_TRUE(gate->updateSettings(changed));
  EXPECT_EQ(gate->settings(), changed);
}

TEST(FlowGateManaged, ForcedRulesAreTheOrganizationRulesAndGoWithThePayload) {
  GateHarness harness;
  auto gate = harness.open();
  const Rule denyBrowser = rule(browser, std::nullopt, Verdict::deny);
  ASSERT_TRUE(gate->updateOrganizationRules({allowEverything}));

  ManagedSettings managed;
  managed.rulesManaged = true;
  managed.rules = {denyBrowser};
  gate->applyManaged(managed);
  EXPECT_EQ(gate->organizationRules(), managed.rules);
  EXPECT_EQ(storedOrganizationRules(harness), managed.rules);
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);

  ScopedLogCapture capture;
  EXPECT_FALSE(gate->updateOrganizationRules({allowEverything}));
  EXPECT_FALSE(gate->updateOrganizationRules({}));
  EXPECT_EQ(logged(capture, "organization rules update refused: managed preference Rules"), 2u);
  EXPECT_EQ(gate->organizationRules(), managed.rules);
  EXPECT_TRUE(gate->updateOrganizationRules(managed.rules)) << "the forced list itself";

  // The user's allow rule does not outrank the organisation's deny.
  ASSERT_TRUE(gate->replaceRules({rule(browser, std::nullopt, Verdict::allow)}));
  EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);

  // A payload without rules clears the ones the last one forced; then a peer's list counts again.
  gate->applyManaged(ManagedSettings{});
  EXPECT_TRUE(gate->organizationRules().empty());
  EXPECT_TRUE(storedOrganizationRules(harness).empty());
  EXPECT_TRUE(gate->updateOrganizationRules({denyBrowser}));
  EXPECT_EQ(gate->organizationRules(), std::vector<Rule>{denyBrowser});
  gate->applyManaged(ManagedSettings{});
  EXPECT_EQ(gate->organizationRules(), std::vector<Rule>{denyBrowser}) << "only rules the payload forced go";
}

}  // namespace
}  // namespace corvane
