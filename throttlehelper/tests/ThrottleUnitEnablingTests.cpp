// The helper's program run as pkexec runs it for the application: --enable-unit enables and
// starts its own unit through systemctl (a recording stand-in here) and nothing else.

#include "corvane/throttlehelper/ThrottleUnitEnabling.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

class ThrottleUnitEnablingTest : public ::testing::Test {
 protected:
  // A systemctl that writes its arguments, one a line, and ends with `status`.
  std::filesystem::path standIn(int status, const std::string& says = "") {
    const std::filesystem::path script = folder / ("systemctl-" + std::to_string(status));
    const std::string text = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + recorded.string() + "'\n" +
                             (says.empty() ? "" : "echo '" + says + "' >&2\n") + "exit " + std::to_string(status) +
                             "\n";
    EXPECT_TRUE(writeFileAtomically(script, text, 0755));
    return script;
  }
  SubprocessResult runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& systemctl) {
    SubprocessOptions options;
    options.environment = {"CORVANE_SYSTEMCTL=" + systemctl.string()};
    options.timeLimit = std::chrono::seconds(30);
    auto ran = Subprocess::run(CORVANE_THROTTLE_EXECUTABLE, arguments, options);
    EXPECT_TRUE(ran) << (ran ? "" : ran.error().message);
    return ran.value_or(SubprocessResult{});
  }

  testing::TempFolder folder;
  std::filesystem::path recorded = folder / "arguments";
};

TEST_F(ThrottleUnitEnablingTest, TheProgramEnablesAndStartsItsOwnUnitOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "the program enables its unit only as root; run as root";
  const SubprocessResult ran = runProgram({"--enable-unit"}, standIn(0));
  EXPECT_EQ(ran.exitStatus, privileged::succeeded) << ran.errorOutput;
  EXPECT_EQ(*readFile(recorded), "enable\n--now\nquillot.corvane.throttle.service\n");

  std::filesystem::remove(recorded);
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"--enable-unit", "other.service"}, std::vector<std::string>{"enable"}}) {
    EXPECT_EQ(runProgram(other, standIn(0)).exitStatus, privileged::usage);
  }
  EXPECT_FALSE(std::filesystem::exists(recorded)) << "systemctl was not run for any other command line";
}

TEST_F(ThrottleUnitEnablingTest, AFailureSaysWhyAndNeedsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "the program reaches systemctl only as root; run as root";
  const SubprocessResult ran = runProgram({"--enable-unit"}, standIn(1, "Unit file is masked."));
  EXPECT_EQ(ran.exitStatus, privileged::failed);
  EXPECT_NE(ran.errorOutput.find("The shaper daemon could not be turned on: Unit file is masked."), std::string::npos)
      << ran.errorOutput;

  std::filesystem::remove(recorded);
  ThrottleUnitPlaces places;
  places.systemctl = standIn(0);
  const privileged::Outcome notRoot = enableThrottleUnit(places, false);
  EXPECT_EQ(notRoot.status, privileged::refused);
  EXPECT_EQ(notRoot.message, "Turning on the shaper daemon needs an administrator's rights.");
  EXPECT_FALSE(std::filesystem::exists(recorded));
}

}  // namespace
}  // namespace corvane
