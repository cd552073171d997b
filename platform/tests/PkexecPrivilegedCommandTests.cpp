#include <gtest/gtest.h>

#include "RootCheck.hpp"
#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/linux/PkexecPrivilegedCommand.hpp"

namespace corvane {
namespace {

TEST(PkexecPrivilegedCommand, AsRootTheCommandRunsItselfAndAFailureKeepsItsLastErrorLine) {
  if (const auto why = testing::unlessRoot("runs commands without pkexec only as root")) GTEST_SKIP() << *why;
  PkexecPrivilegedCommand privileged("/nonexistent/pkexec");
  EXPECT_TRUE(privileged.run({"/bin/true"}));
  const auto failed = privileged.run({"/bin/sh", "-c", "echo first >&2; echo 'ln: cannot do that' >&2; exit 3"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, PrivilegedCommandError::Kind::failed);
  EXPECT_EQ(failed.error().message, "ln: cannot do that");
}

TEST(PkexecPrivilegedCommand, OnlyAnAbsoluteProgramIsRun) {
  PkexecPrivilegedCommand privileged("/nonexistent/pkexec");
  for (const std::vector<std::string>& command : {std::vector<std::string>{}, {"true"}, {""}}) {
    const auto outcome = privileged.run(command);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, PrivilegedCommandError::Kind::failed);
  }
}

}  // namespace
}  // namespace corvane
