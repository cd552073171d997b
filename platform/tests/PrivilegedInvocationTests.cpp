// What the programs run through pkexec read of their caller: the user id pkexec names (digits
// only), absolute settings only, and the filter owner's standing; and the skeleton they share.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

using privileged::Standing;

TEST(PrivilegedInvocation, UserIDsAreDigitsOnly) {
  const std::pair<const char*, std::optional<uid_t>> cases[] = {{"0", 0},
                                                                {"1000", 1000},
                                                                {"4294967294", 4294967294u},
                                                                {"4294967295", std::nullopt},
                                                                {"", std::nullopt},
                                                                {"-1", std::nullopt},
                                                                {"+5", std::nullopt},
                                                                {" 5", std::nullopt},
                                                                {"5 ", std::nullopt},
                                                                {"12a", std::nullopt},
                                                                {"99999999999999999999", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(privileged::uidFrom(text), expected) << '"' << text << '"';
}

TEST(PrivilegedInvocation, SettingsAreAbsolutePathsOnly) {
  constexpr const char* name = "CORVANE_PRIVILEGED_TEST_SETTING";
  {
    testing::EnvironmentGuard unset(name, nullptr);
    EXPECT_EQ(privileged::absoluteSetting(name), std::nullopt);
  }
  for (const char* ignored : {"", "relative/path", "./here"}) {
    testing::EnvironmentGuard set(name, ignored);
    EXPECT_EQ(privileged::absoluteSetting(name), std::nullopt) << ignored;
  }
  testing::EnvironmentGuard set(name, "/srv/scratch");
  EXPECT_EQ(privileged::absoluteSetting(name), std::filesystem::path("/srv/scratch"));
}

TEST(PrivilegedInvocation, TheCallerIsPkexecsUserElseThisProcesssOwn) {
  {
    testing::EnvironmentGuard none("PKEXEC_UID", nullptr);
    const auto caller = privileged::callerFromEnvironment();
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->uid, ::getuid());
    EXPECT_FALSE(caller->underPkexec);
  }
  {
    testing::EnvironmentGuard named("PKEXEC_UID", "1234");
    const auto caller = privileged::callerFromEnvironment();
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->uid, 1234u);
    EXPECT_TRUE(caller->underPkexec);
  }
  for (const char* unusable : {"", "root", "-1"}) {
    testing::EnvironmentGuard named("PKEXEC_UID", unusable);
    EXPECT_EQ(privileged::callerFromEnvironment(), std::nullopt) << unusable;
  }
}

TEST(PrivilegedInvocation, RootAndTheOwnerStandOthersDoNot) {
  testing::TempFolder etc;
  EXPECT_EQ(privileged::standingOf(0, etc.path()), Standing::allowed) << "root, with no owner named";
  EXPECT_EQ(privileged::standingOf(1000, etc.path()), Standing::noOwner);
  ASSERT_TRUE(writeFileAtomically(etc / "filter.json", R"({"ownerUID": 1000})", 0644));
  EXPECT_EQ(privileged::standingOf(1000, etc.path()), Standing::allowed);
  EXPECT_EQ(privileged::standingOf(1001, etc.path()), Standing::notOwner);
  EXPECT_EQ(privileged::standingOf(0, etc.path()), Standing::allowed);
}

TEST(PrivilegedInvocation, TheCallerCheckRefusesWithTheProgramsOwnSentences) {
  testing::TempFolder etc;
  constexpr privileged::CallerRefusals sentences{"No owner yet.", "Not the owner."};
  EXPECT_EQ(privileged::callerRefusal(0, etc.path(), sentences), std::nullopt);
  EXPECT_EQ(privileged::callerRefusal(1000, etc.path(), sentences), "No owner yet.");
  ASSERT_TRUE(writeFileAtomically(etc / "filter.json", R"({"ownerUID": 1000})", 0644));
  EXPECT_EQ(privileged::callerRefusal(1000, etc.path(), sentences), std::nullopt);
  EXPECT_EQ(privileged::callerRefusal(1001, etc.path(), sentences), "Not the owner.");
}

struct ScratchPlaces {
  std::filesystem::path etcDirectory = "/etc/corvane";
};

TEST(PrivilegedInvocation, OnlyADirectRunMovesThePlaces) {
  const auto moved = [](ScratchPlaces& places) { places.etcDirectory = "/srv/scratch"; };
  {
    testing::EnvironmentGuard none("PKEXEC_UID", nullptr);
    const auto invocation = privileged::invocationFromEnvironment<ScratchPlaces>(moved);
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->caller, ::getuid());
    EXPECT_FALSE(invocation->underPkexec);
    EXPECT_EQ(invocation->places.etcDirectory, "/srv/scratch");
  }
  {
    testing::EnvironmentGuard named("PKEXEC_UID", "1234");
    const auto invocation = privileged::invocationFromEnvironment<ScratchPlaces>(moved);
    ASSERT_TRUE(invocation);
    EXPECT_EQ(invocation->caller, 1234u);
    EXPECT_TRUE(invocation->underPkexec);
    EXPECT_EQ(invocation->places.etcDirectory, "/etc/corvane");
  }
  testing::EnvironmentGuard unusable("PKEXEC_UID", "root");
  EXPECT_EQ(privileged::invocationFromEnvironment<ScratchPlaces>(moved), std::nullopt);
}

TEST(PrivilegedInvocation, TheProgramRunsOnlyARequestWithACaller) {
  int runs = 0;
  const auto run = [&runs](int request, uid_t caller, const ScratchPlaces& places) {
    ++runs;
    return privileged::Outcome{privileged::failed, std::to_string(request) + " for " + std::to_string(caller) + " in " +
                                                       places.etcDirectory.string()};
  };
  const privileged::Invocation<ScratchPlaces> invocation{1000, false, {"/srv/scratch"}};

  const privileged::Outcome unread =
      privileged::runProgram(std::optional<int>(), std::optional(invocation), "Usage.", run);
  EXPECT_EQ(unread.status, privileged::usage);
  EXPECT_EQ(unread.message, "Usage.");

  const privileged::Outcome nobody = privileged::runProgram(
      std::optional<int>(7), std::optional<privileged::Invocation<ScratchPlaces>>(), "Usage.", run);
  EXPECT_EQ(nobody.status, privileged::refused);
  EXPECT_EQ(nobody.message, privileged::noCallerRefusal);
  EXPECT_EQ(runs, 0);

  const privileged::Outcome ran =
      privileged::runProgram(std::optional<int>(7), std::optional(invocation), "Usage.", run);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran.status, privileged::failed);
  EXPECT_EQ(ran.message, "7 for 1000 in /srv/scratch");
}

}  // namespace
}  // namespace corvane
