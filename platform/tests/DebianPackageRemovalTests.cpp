#include "corvane/platform/linux/DebianPackageRemoval.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "TempFolder.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Outcome = std::expected<void, std::string>;

struct DebianPackageRemovalTest : ::testing::Test {
  DebianPackageRemovalTest() {
    fs::create_directories(folder.path() / "info");
    std::ofstream(folder.path() / "info" / "corvane.list")
        << "/.\n/usr\n/usr/lib\n/usr/lib/corvane\n/usr/lib/corvane/Corvane\n";
    std::ofstream(folder.path() / "info" / "coreutils.list") << "/.\n/usr\n/usr/bin\n/usr/bin/ls\n";
  }

  // Removes `bundle` with the rights of `uid`; the runner answers with `result`.
  Outcome run(const std::string& bundle, uid_t uid,
              std::expected<SubprocessResult, SubprocessError> result = SubprocessResult{}) {
    DebianPackageRemovalOptions options;
    options.dpkgInfoDirectory = folder.path() / "info";
    options.effectiveUID = uid;
    options.worker = scheduler;
    options.runner = [this, result](const fs::path& program, const std::vector<std::string>& arguments,
                                    const SubprocessOptions&) {
      commands.push_back({program, arguments});
      return result;
    };
    DebianPackageRemoval removal(scheduler, options);
    std::optional<Outcome> outcome;
    removal.removeApplication(bundle, [&](Outcome answer) { outcome = std::move(answer); });
    EXPECT_FALSE(outcome) << "answered inside the call";
    scheduler->runPending();
    scheduler->runPending();
    EXPECT_TRUE(outcome);
    return outcome.value_or(std::unexpected(std::string("no answer")));
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::vector<std::pair<fs::path, std::vector<std::string>>> commands;
};

TEST_F(DebianPackageRemovalTest, ThePackagesApplicationIsRemovedWithDpkgAsRootAndThroughPkexecOtherwise) {
  EXPECT_TRUE(run("/usr/lib/corvane", 0));
  EXPECT_TRUE(run("/usr/lib/corvane/", 1000));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].first, "/usr/bin/dpkg");
  EXPECT_EQ(commands[0].second, (std::vector<std::string>{"--remove", "corvane"}));
  EXPECT_EQ(commands[1].first, "/usr/bin/pkexec");
  EXPECT_EQ(commands[1].second, (std::vector<std::string>{"/usr/bin/dpkg", "--remove", "corvane"}));
}

TEST_F(DebianPackageRemovalTest, AnApplicationThePackageDidNotInstallIsLeftInPlace) {
  for (const char* bundle : {"/home/kim/corvane/build/app/shell/main", "/usr/bin", "/usr/lib/corvane/../other"}) {
    SCOPED_TRACE(bundle);
    const Outcome outcome = run(bundle, 0);
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().find("was not installed by the corvane package"), std::string::npos) << outcome.error();
  }
  EXPECT_TRUE(commands.empty());
}

TEST_F(DebianPackageRemovalTest, FailuresCarryTheirSentence) {
  struct Case {
    const char* what;
    uid_t uid;
    std::expected<SubprocessResult, SubprocessError> result;
    const char* sentence;
  };
  const Case cases[] = {
      {"password dialog dismissed", 1000, SubprocessResult{126, false, "", "Error executing command as another user"},
       "Removing the corvane package needs an administrator's approval."},
      {"not authorised", 1000, SubprocessResult{127, false, "", ""},
       "Removing the corvane package needs an administrator's approval."},
      {"dpkg refuses", 0,
       SubprocessResult{2, false, "", "dpkg: error: dpkg frontend lock is locked by another process\nmore\n"},
       "Removing the corvane package failed: dpkg: error: dpkg frontend lock is locked by another process."},
      {"dpkg says nothing", 0, SubprocessResult{1, false, "", ""},
       "Removing the corvane package failed: dpkg ended with status 1."},
      {"dpkg missing", 0,
       std::unexpected(SubprocessError{SubprocessError::Kind::missing, "The program /usr/bin/dpkg does not exist"}),
       "Removing the corvane package failed: The program /usr/bin/dpkg does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run("/usr/lib/corvane", c.uid, c.result);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.sentence);
  }
}

// The removal waits minutes on dpkg and the password dialog: it runs only on the worker its program
// gives, never on a thread it would make for itself.
TEST_F(DebianPackageRemovalTest, AWorkerIsRequired) {
  DebianPackageRemovalOptions options;
  options.runner = [this](const fs::path& program, const std::vector<std::string>& arguments,
                          const SubprocessOptions&) {
    commands.push_back({program, arguments});
    return std::expected<SubprocessResult, SubprocessError>(SubprocessResult{});
  };
  EXPECT_THROW(DebianPackageRemoval(scheduler, options), std::invalid_argument);
  EXPECT_TRUE(commands.empty());
}

}  // namespace
}  // namespace corvane
