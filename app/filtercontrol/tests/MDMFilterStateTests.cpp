#include "corvane/app/filtercontrol/MDMFilterState.hpp"

#include <gtest/gtest.h>

#include "corvane/app/filtercontrol/SystemUnitState.hpp"

namespace corvane {
namespace {

TEST(MDMFilterState, OwnershipFromTheConfigurationAndRefusedSaves) {
  struct Case {
    bool hasConfiguration;
    std::optional<std::string> organization;
    bool refusedSave;
    MDMFilterState expected;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, false, MDMFilterState::appOwned}, {false, "Example Ltd", true, MDMFilterState::appOwned},
      {true, std::nullopt, false, MDMFilterState::appOwned},  {true, "Example Ltd", false, MDMFilterState::managed},
      {true, " \t\n\r ", false, MDMFilterState::appOwned},    {true, "\u00a0\u2028", false, MDMFilterState::appOwned},
      {true, " \n", true, MDMFilterState::managed},           {true, "", false, MDMFilterState::appOwned},
      {true, std::nullopt, true, MDMFilterState::managed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.organization.value_or("(none)") + (c.hasConfiguration ? " with" : " without") +
                 (c.refusedSave ? " refused" : ""));
    EXPECT_EQ(text(MDMFilterState::from(c.hasConfiguration, c.organization, c.refusedSave)), text(c.expected));
  }
}

TEST(MDMFilterState, OnlyARefusedChangeOfAnInstalledConfigurationMeansManaged) {
  struct Case {
    const char* domain;
    int code;
    bool hadConfiguration;
    bool managed;
  };
  const std::vector<Case> cases = {
      {"NEFilterErrorDomain", 4, true, true},   {"NEFilterErrorDomain", 5, true, true},
      {"NEFilterErrorDomain", 5, false, false}, {"NEFilterErrorDomain", 4, false, false},
      {"NEFilterErrorDomain", 1, true, false},  {"NEFilterErrorDomain", 6, true, false},
      {"NSCocoaErrorDomain", 5, true, false},   {"nefiltererrordomain", 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code) + (c.hadConfiguration ? " had" : ""));
    EXPECT_EQ(MDMFilterState::isManagedError(c.domain, c.code, c.hadConfiguration), c.managed);
  }
  EXPECT_EQ(MDMFilterState::managedErrorCodes(), (std::set<int>{4, 5}));
  EXPECT_EQ(text(MDMFilterState()), "unknown");
  EXPECT_EQ(text(MDMFilterState::appOwned), "appOwned");
  EXPECT_EQ(text(MDMFilterState::managed), "managed");
}

TEST(SystemUnitState, StatusTextsAndEquality) {
  using Case = SystemUnitState::Case;
  const std::vector<std::pair<SystemUnitState, std::string>> cases = {
      {Case::unknown, "Filter not checked"},
      {Case::notInstalled, "Filter not installed"},
      {Case::needsApproval, "Approve Corvane with an administrator password"},
      {Case::activating, "Activating filter"},
      {Case::active, "Filter active"},
      {Case::willActivateAfterReboot, "Filter activates after restart"},
      {SystemUnitState::error("Validation failed."), "Filter error: Validation failed."},
  };
  for (const auto& [state, status] : cases) EXPECT_EQ(state.statusText(), status);
  EXPECT_EQ(SystemUnitState::error("a"), SystemUnitState::error("a"));
  EXPECT_NE(SystemUnitState::error("a"), SystemUnitState::error("b"));
  EXPECT_NE(SystemUnitState::error(""), SystemUnitState(Case::unknown));
  SystemUnitState activeWithText(Case::active);
  activeWithText.message = "ignored";
  EXPECT_EQ(activeWithText, SystemUnitState(Case::active));
}

}  // namespace
}  // namespace corvane
