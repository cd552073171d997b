#include "corvane/platform/linux/Subprocess.hpp"

#include <gtest/gtest.h>

#include "TempFolder.hpp"

namespace corvane {
namespace {

TEST(Subprocess, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  const auto result = Subprocess::run("/bin/echo", {"a b;", "$(id)", "*"});
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(result->succeeded());
  EXPECT_EQ(result->output, "a b; $(id) *\n");
  EXPECT_EQ(result->errorOutput, "");
}

TEST(Subprocess, InputIsTheProgramsStandardInputAndNoneIsEmpty) {
  SubprocessOptions options;
  // Larger than a pipe holds, so a program that is fed through a pipe too late would block.
  options.input = std::string(300000, 'x') + "end\n";
  const auto fed = Subprocess::run("/bin/cat", {}, options);
  ASSERT_TRUE(fed.has_value()) << fed.error().message;
  EXPECT_TRUE(fed->succeeded()) << fed->errorOutput;
  EXPECT_EQ(fed->output, *options.input);

  const auto empty = Subprocess::run("/bin/cat", {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->succeeded());
  EXPECT_EQ(empty->output, "");
}

TEST(Subprocess, ExitStatusAndErrorOutputAreKept) {
  testing::TempFolder folder;
  const auto result = Subprocess::run("/bin/ls", {(folder / "absent").string()});
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->succeeded());
  EXPECT_EQ(result->exitStatus, 2);
  EXPECT_NE(result->errorOutput.find("absent"), std::string::npos);
  EXPECT_EQ(result->output, "");
}

TEST(Subprocess, TheEnvironmentIsInheritedWithTheCLocaleAndAdditions) {
  SubprocessOptions options;
  options.environment = {"CORVANE_SUBPROCESS_TEST=1"};
  const auto result = Subprocess::run("/usr/bin/env", {}, options);
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(result->output.find("\nLC_ALL=C\n"), std::string::npos);
  EXPECT_NE(result->output.find("CORVANE_SUBPROCESS_TEST=1\n"), std::string::npos);
}

TEST(Subprocess, AMissingOrRelativeProgramIsAnErrorNamingIt) {
  testing::TempFolder folder;
  const auto missing = Subprocess::run(folder / "systemctl", {"show"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, SubprocessError::Kind::missing);
  EXPECT_NE(missing.error().message.find((folder / "systemctl").string()), std::string::npos);
  EXPECT_TRUE(missing.error().message.ends_with("."));

  const auto relative = Subprocess::run("echo", {});
  ASSERT_FALSE(relative.has_value());
  EXPECT_EQ(relative.error().kind, SubprocessError::Kind::failed);
}

TEST(Subprocess, AProgramPastItsTimeLimitIsStopped) {
  SubprocessOptions options;
  options.timeLimit = std::chrono::milliseconds(50);
  const auto result = Subprocess::run("/bin/sleep", {"30"}, options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, SubprocessError::Kind::timedOut);
}

}  // namespace
}  // namespace corvane
