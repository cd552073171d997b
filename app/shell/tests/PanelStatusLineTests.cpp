#include <gtest/gtest.h>

#include "PanelTestSupport.hpp"
#include "corvane/app/shell/PanelStatusLine.hpp"

namespace corvane {
namespace {

using testing::panelFlow;
using testing::panelInterface;

const Date now{800'000'000};

std::vector<FlowEvent> twelveWithThreeDenied() {
  std::vector<FlowEvent> events;
  for (int i = 0; i < 12; ++i) events.push_back(panelFlow(now - i, i < 3 ? Verdict::deny : Verdict::allow));
  return events;
}

struct PlainCase {
  const char* name;
  ProtectionStatus::Case status;
  std::string expected;
};

TEST(PanelStatusLine, PlainLineForEveryState) {
  const std::vector<FlowEvent> events = twelveWithThreeDenied();
  const std::vector<PlainCase> cases = {
      {"notInstalled", ProtectionStatus::Case::notInstalled, "Filter not installed"},
      {"needsApproval", ProtectionStatus::Case::needsApproval, "Approve in Settings"},
      {"restartRequired", ProtectionStatus::Case::restartRequired, "Restart to finish installing"},
      {"off", ProtectionStatus::Case::off, "Protection is off"},
      {"connecting", ProtectionStatus::Case::connecting, "Waiting for the filter"},
      {"protected", ProtectionStatus::Case::protected_, "12 connections, 3 blocked"},
      {"travel", ProtectionStatus::Case::travel, "Only what your rules allow, nothing asked"},
      {"locked", ProtectionStatus::Case::locked, "Cut off from the network"},
      {"problem", ProtectionStatus::Case::problem, "The filter stopped answering."},
  };
  for (const PlainCase& c : cases) {
    PanelStatusInputs inputs;
    inputs.status = c.status;
    inputs.events = &events;
    inputs.filterErrorText = "The filter stopped answering.";
    EXPECT_EQ(panelStatusLine(inputs, now), c.expected) << c.name;
  }
}

TEST(PanelStatusLine, ProtectedCountsWhatTheLogHoldsWithGroupedDigits) {
  std::vector<FlowEvent> events;
  for (int i = 0; i < 1234; ++i) events.push_back(panelFlow(now, i % 2 ? Verdict::ask : Verdict::deny));
  PanelStatusInputs inputs;
  inputs.status = ProtectionStatus::Case::protected_;
  inputs.events = &events;
  EXPECT_EQ(panelStatusLine(inputs, now), "1,234 connections, 617 blocked");
  inputs.events = nullptr;
  EXPECT_EQ(panelStatusLine(inputs, now), "0 connections, 0 blocked");
}

TEST(PanelStatusLine, LockedReadsTheUpdateLockFirst) {
  struct Case {
    const char* name;
    std::optional<UpdateLockState> record;
    std::optional<Date> until;
    bool networkLock;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"restart pending", UpdateLockState{true}, now + 60, false, "Restart to finish the update"},
      {"restart pending, lock on too", UpdateLockState{true}, now + 60, true, "Restart to finish the update"},
      {"no restart", UpdateLockState{false}, now + 60, false, "Network paused for the update"},
      {"no record", std::nullopt, now + 60, false, "Network paused for the update"},
      {"network lock over an update lock", UpdateLockState{false}, now + 60, true, "Cut off from the network"},
      {"update lock passed", UpdateLockState{true}, now, false, "Cut off from the network"},
      {"no update lock", UpdateLockState{true}, std::nullopt, false, "Cut off from the network"},
  };
  for (const Case& c : cases) {
    PanelStatusInputs inputs;
    inputs.status = ProtectionStatus::Case::locked;
    inputs.updateLock = c.record;
    inputs.restrictions.updateLockUntil = c.until;
    inputs.restrictions.networkLock = c.networkLock;
    EXPECT_EQ(panelStatusLine(inputs, now), c.expected) << c.name;
  }
}

TEST(PanelStatusLine, ProblemInDemoModeFollowsTheDemoSwitch) {
  PanelStatusInputs inputs;
  inputs.status = ProtectionStatus::Case::problem;
  inputs.isDemo = true;
  inputs.filterErrorText = "ignored in demo mode";
  EXPECT_EQ(panelStatusLine(inputs, now), "Filter active (demo)");
  inputs.demoFilterEnabled = false;
  EXPECT_EQ(panelStatusLine(inputs, now), "Filter disabled (demo)");
}

TEST(PanelStatusLine, NetworkLineForEachState) {
  const std::vector<FlowEvent> events = twelveWithThreeDenied();
  const std::vector<InterfaceStat> home = {panelInterface("enp3s0", InterfaceKind::ethernet),
                                           panelInterface("wlp2s0", InterfaceKind::wifi, "Home"),
                                           panelInterface("wlp3s0", InterfaceKind::wifi, "Later")};
  const std::vector<InterfaceStat> wired = {panelInterface("enp3s0", InterfaceKind::ethernet)};
  const std::vector<InterfaceStat> unnamed = {panelInterface("wlp2s0", InterfaceKind::wifi, ""),
                                              panelInterface("wlp3s0", InterfaceKind::wifi, "Later")};
  const std::vector<InterfaceStat> unassociated = {panelInterface("wlp2s0", InterfaceKind::wifi, std::nullopt, false)};
  struct Case {
    const char* name;
    ProtectionStatus::Case status;
    const std::vector<InterfaceStat>* interfaces;
    std::optional<Date> since;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"protected on Home", ProtectionStatus::Case::protected_, &home, now - 90, "Wi-Fi Home, protected for 1 m"},
      {"protected wired", ProtectionStatus::Case::protected_, &wired, now - 90, "protected for 1 m"},
      {"protected, no since", ProtectionStatus::Case::protected_, &home, std::nullopt,
       "Wi-Fi Home, 12 connections, 3 blocked"},
      {"travel wired", ProtectionStatus::Case::travel, &wired, now - 90, "Only rule-allowed traffic"},
      {"travel on Home", ProtectionStatus::Case::travel, &home, now - 90, "Wi-Fi Home, only rule-allowed traffic"},
      {"empty network name", ProtectionStatus::Case::travel, &unnamed, now - 90, "Only rule-allowed traffic"},
      {"radio without details", ProtectionStatus::Case::protected_, &unassociated, now - 5,
       "protected for under a minute"},
      {"locked shows no network", ProtectionStatus::Case::locked, &home, now - 90, "Cut off from the network"},
      {"off shows no network", ProtectionStatus::Case::off, &home, now - 90, "Protection is off"},
      {"connecting", ProtectionStatus::Case::connecting, &home, now - 90, "Waiting for the filter"},
      {"no interfaces", ProtectionStatus::Case::protected_, nullptr, now - 7500, "protected for 2 h 5 m"},
  };
  for (const Case& c : cases) {
    PanelStatusInputs inputs;
    inputs.status = c.status;
    inputs.events = &events;
    inputs.interfaces = c.interfaces;
    inputs.protectedSince = c.since;
    EXPECT_EQ(panelStatusLineWithNetwork(inputs, now), c.expected) << c.name;
  }
}

TEST(PanelStatusLine, ProtectedDuration) {
  const std::vector<std::pair<double, std::string>> cases = {
      {-30, "under a minute"}, {0, "under a minute"}, {59.9, "under a minute"}, {60, "1 m"},         {725, "12 m"},
      {3599, "59 m"},          {3600, "1 h 0 m"},     {7500, "2 h 5 m"},        {90061, "25 h 1 m"},
  };
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(protectedDurationText(now - seconds, now), expected) << seconds;
  }
}

TEST(PanelStatusLine, StatusGroups) {
  for (ProtectionStatus::Case status :
       {ProtectionStatus::Case::problem, ProtectionStatus::Case::notInstalled, ProtectionStatus::Case::needsApproval,
        ProtectionStatus::Case::restartRequired}) {
    EXPECT_TRUE(setupUnfinished(status));
    EXPECT_FALSE(judgesTraffic(status));
  }
  for (ProtectionStatus::Case status : {ProtectionStatus::Case::off, ProtectionStatus::Case::connecting}) {
    EXPECT_FALSE(setupUnfinished(status));
    EXPECT_FALSE(judgesTraffic(status));
  }
  for (ProtectionStatus::Case status :
       {ProtectionStatus::Case::protected_, ProtectionStatus::Case::travel, ProtectionStatus::Case::locked}) {
    EXPECT_FALSE(setupUnfinished(status));
    EXPECT_TRUE(judgesTraffic(status));
  }
}

}  // namespace
}  // namespace corvane
