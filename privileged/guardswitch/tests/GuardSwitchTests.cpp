// corvane-guard-switch: only the guard's unit, only on and off, systemctl with its fixed argument
// vectors, for the filter's owner and root only; and the program itself, run against a recording
// stand-in for systemctl.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/guard/switch/GuardSwitch.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

using guardswitch::Command;
using guardswitch::Outcome;
using guardswitch::Places;

constexpr uid_t ownerUID = 1000;
constexpr uid_t strangerUID = 4242;
constexpr const char* unit = "quillot.corvane.guard.service";

using Runs = std::vector<std::vector<std::string>>;

class GuardSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places.etcDirectory = folder / "etc";
    places.systemctl = folder / "systemctl";
    places.systemdRunDirectory = folder / "run-systemd";
    std::filesystem::create_directory(places.etcDirectory);
    ASSERT_TRUE(writeFileAtomically(places.etcDirectory / "filter.json",
                                    R"({"ownerUID": )" + std::to_string(ownerUID) + "}", 0644));
  }

  void systemdRuns(bool runs) {
    std::filesystem::remove(places.systemdRunDirectory);
    if (runs) std::filesystem::create_directory(places.systemdRunDirectory);
  }

  // systemctl answers `status` with `errors` to the run numbered `failing` (from 0), 0 to the others.
  guardswitch::Runner recorder(int status = 0, std::string errors = {}, std::size_t failing = 0) {
    return
        [this, status, errors, failing](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                        const SubprocessOptions&) -> std::expected<SubprocessResult, SubprocessError> {
          EXPECT_EQ(program, places.systemctl);
          SubprocessResult result;
          if (calls.size() == failing) {
            result.exitStatus = status;
            result.errorOutput = errors;
          }
          calls.push_back(arguments);
          return result;
        };
  }

  testing::TempFolder folder;
  Places places;
  Runs calls;
};

// The whole argument vector of each systemctl run: the unit is the guard's, never one of the
// caller's, and nothing runs through a shell.
TEST_F(GuardSwitchTest, OnAndOffRunSystemctlForTheGuardsUnitAlone) {
  struct Case {
    const char* name;
    Command command;
    bool systemdRunning;
    Runs runs;
  };
  const Case cases[] = {
      {"on", Command::on, true, {{"reset-failed", unit}, {"enable", "--now", unit}}},
      {"on, systemd not running the machine", Command::on, false, {{"enable", unit}}},
      {"off", Command::off, true, {{"disable", "--now", unit}}},
      {"off, systemd not running the machine", Command::off, false, {{"disable", unit}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    systemdRuns(c.systemdRunning);
    for (const uid_t caller : {ownerUID, uid_t{0}}) {
      calls.clear();
      const Outcome outcome = guardswitch::run(c.command, caller, places, recorder());
      EXPECT_EQ(outcome.status, guardswitch::succeeded) << outcome.message;
      EXPECT_EQ(calls, c.runs);
      EXPECT_EQ(guardswitch::systemctlRuns(c.command, c.systemdRunning), c.runs);
    }
  }
}

// Anything but one of the two words, and anyone but the owner and root, runs nothing.
TEST_F(GuardSwitchTest, EverythingElseIsRefusedBeforeSystemctlRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    uid_t caller;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"stranger on", {"on"}, strangerUID, guardswitch::refused, "Only the owner"},
      {"stranger off", {"off"}, strangerUID, guardswitch::refused, "Only the owner"},
      {"no argument", {}, ownerUID, guardswitch::usage, "Usage"},
      {"another word", {"start"}, ownerUID, guardswitch::usage, "Usage"},
      {"an option", {"--now"}, ownerUID, guardswitch::usage, "Usage"},
      {"another unit", {"quillot.corvane.filter.service"}, ownerUID, guardswitch::usage, "Usage"},
      {"a unit after on", {"on", "quillot.corvane.filter.service"}, ownerUID, guardswitch::usage, "Usage"},
      {"two words", {"on", "off"}, ownerUID, guardswitch::usage, "Usage"},
      {"a capital", {"On"}, ownerUID, guardswitch::usage, "Usage"},
  };
  systemdRuns(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    const Outcome outcome =
        guardswitch::runProgram(c.arguments, guardswitch::Invocation{c.caller, false, places}, recorder());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
    EXPECT_TRUE(calls.empty());
  }
  // No owner named: nobody but root.
  std::filesystem::remove(places.etcDirectory / "filter.json");
  EXPECT_EQ(guardswitch::run(Command::on, ownerUID, places, recorder()).status, guardswitch::refused);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(guardswitch::runProgram({"on"}, std::nullopt, recorder()).status, guardswitch::refused)
      << "no caller named";
  EXPECT_TRUE(calls.empty());
}

// systemd's refusal of the change is the program's failure, in systemd's words; a failed clearing
// of a failed state is not.
TEST_F(GuardSwitchTest, SystemdsRefusalIsAFailureInItsOwnWords) {
  systemdRuns(true);
  const Outcome started =
      guardswitch::run(Command::on, ownerUID, places, recorder(1, "Unit quillot.corvane.guard.service not loaded.\n"));
  EXPECT_EQ(started.status, guardswitch::succeeded) << started.message;
  EXPECT_EQ(calls.size(), 2u);

  calls.clear();
  const Outcome refused = guardswitch::run(
      Command::on, ownerUID, places,
      recorder(1,
               "Job for quillot.corvane.guard.service failed because the control process exited with error code.\n"
               "See \"systemctl status quillot.corvane.guard.service\" for details.\n",
               1));
  EXPECT_EQ(refused.status, guardswitch::failed);
  EXPECT_EQ(refused.message,
            "systemd did not switch Corvane Guard on (quillot.corvane.guard.service): Job for "
            "quillot.corvane.guard.service failed because the control process exited with error code.");

  calls.clear();
  const Outcome stopped = guardswitch::run(Command::off, ownerUID, places, recorder(5));
  EXPECT_EQ(stopped.status, guardswitch::failed);
  EXPECT_EQ(stopped.message,
            "systemd did not switch Corvane Guard off (quillot.corvane.guard.service): systemctl ended with status 5.");
}

// The program itself against a recording systemctl: the test settings count only without pkexec;
// under pkexec the caller is PKEXEC_UID, checked against the installed filter.json.
TEST_F(GuardSwitchTest, TheProgramRunsTheRecordedSystemctlAndTrustsTheEnvironmentOnlyWithoutPkexec) {
  ASSERT_TRUE(writeFileAtomically(places.etcDirectory / "filter.json",
                                  R"({"ownerUID": )" + std::to_string(::getuid()) + "}", 0644));
  systemdRuns(true);
  const std::filesystem::path record = folder / "systemctl-calls";
  ASSERT_TRUE(writeFileAtomically(places.systemctl,
                                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s ' \"$a\" >> '" + record.string() +
                                      "'; done\necho >> '" + record.string() + "'\nexit 0\n",
                                  0755));
  auto program = [&](std::vector<std::string> environment, std::vector<std::string> arguments) {
    SubprocessOptions options;
    options.environment = std::move(environment);
    auto result = Subprocess::run(CORVANE_GUARD_SWITCH_EXECUTABLE, arguments, options);
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    return result.value_or(SubprocessResult{-1});
  };
  const auto recorded = [&] { return readFile(record).value_or(""); };
  const std::vector<std::string> settings{"CORVANE_ETC_DIR=" + places.etcDirectory.string(),
                                          "CORVANE_SYSTEMCTL=" + places.systemctl.string(),
                                          "CORVANE_SYSTEMD_RUN_DIR=" + places.systemdRunDirectory.string()};

  const SubprocessResult on = program(settings, {"on"});
  EXPECT_EQ(on.exitStatus, guardswitch::succeeded) << on.errorOutput;
  const SubprocessResult off = program(settings, {"off"});
  EXPECT_EQ(off.exitStatus, guardswitch::succeeded) << off.errorOutput;
  EXPECT_EQ(recorded(),
            std::string("reset-failed ") + unit + " \nenable --now " + unit + " \ndisable --now " + unit + " \n");

  std::vector<std::string> pkexec = settings;
  pkexec.push_back("PKEXEC_UID=3999999");
  const SubprocessResult stranger = program(pkexec, {"on"});
  EXPECT_EQ(stranger.exitStatus, guardswitch::refused);
  EXPECT_FALSE(stranger.errorOutput.empty());
  pkexec.back() = "PKEXEC_UID=not-a-user";
  EXPECT_EQ(program(pkexec, {"off"}).exitStatus, guardswitch::refused);
  const SubprocessResult other = program(settings, {"restart"});
  EXPECT_EQ(other.exitStatus, guardswitch::usage);
  EXPECT_NE(other.errorOutput.find("Usage: corvane-guard-switch on|off."), std::string::npos);
  EXPECT_EQ(program(settings, {"on", "quillot.corvane.filter.service"}).exitStatus, guardswitch::usage);
  EXPECT_EQ(recorded(),
            std::string("reset-failed ") + unit + " \nenable --now " + unit + " \ndisable --now " + unit + " \n")
      << "no other run reached systemctl";
}

}  // namespace
}  // namespace corvane
