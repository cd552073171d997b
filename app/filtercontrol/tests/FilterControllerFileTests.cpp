// The controller over this machine's services and a real configuration folder: the application
// must read content-filter.json as the filter does, or the switch and the filter disagree.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/SystemdUnitServices.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const std::string onFile = R"({"description":"Corvane","enabled":true,"filterSockets":true})";
const std::string offFile = R"({"description":"Corvane","enabled":false,"filterSockets":true})";

// The controller on SystemdUnitServices over a folder of the test's own, with systemctl
// replaced by an answer that the filter's unit runs; nothing touches the machine's units.
struct Fixture {
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{790'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::unique_ptr<FilterController> controller;
  // When set, the services run as a user that is not root and switch through it.
  SystemdServicesOptions::ProtectionSwitch protectionSwitch;
  std::vector<std::string> switched;

  Fixture() {
    fs::create_directory(etc());
    fs::permissions(etc(), fs::perms(0755));
  }
  fs::path etc() const { return folder / "etc"; }
  fs::path file() const { return contentfilterfile::path(etc()); }

  void start() {
    SystemdServicesOptions options;
    options.systemdRunDirectory = folder / "absent";
    options.etcDirectory = etc();
    options.effectiveUID = ::geteuid();
    if (protectionSwitch) {
      options.effectiveUID = ::geteuid() == 0 ? 1000 : ::geteuid();
      options.protectionSwitch = [this](const std::string& argument) {
        switched.push_back(argument);
        return protectionSwitch(argument);
      };
    }
    options.worker = scheduler;
    options.runner = [](const fs::path&, const std::vector<std::string>&,
                        const SubprocessOptions&) -> std::expected<SubprocessResult, SubprocessError> {
      SubprocessResult result;
      result.output = "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n";
      return result;
    };
    auto services = std::make_shared<SystemdUnitServices>(scheduler, std::move(options));
    controller = std::make_unique<FilterController>(services, clock, scheduler, "/usr/lib/corvane");
    scheduler->runPending();
  }
  void refresh() {
    controller->refresh();
    scheduler->runPending();
  }
  void write(const std::string& text) { ASSERT_TRUE(writeFileAtomically(file(), text, 0644).has_value()); }
};

// What the test puts at the file's place.
using Placing = std::function<void(Fixture&)>;

struct Case {
  const char* name;
  Placing place;
  // What the file says the filter does; none for a file that is ignored, which changes nothing.
  std::optional<bool> enabled;
  bool hasConfiguration;
};

const Case cases[] = {
    {"missing", [](Fixture& f) { fs::remove(f.file()); }, true, false},
    {"on", [](Fixture& f) { f.write(onFile); }, true, true},
    {"off", [](Fixture& f) { f.write(offFile); }, false, true},
    {"unreadable (a folder)",
     [](Fixture& f) {
       fs::remove(f.file());
       fs::create_directory(f.file());
     },
     std::nullopt, false},
    {"unreadable (a link to a good file)",
     [](Fixture& f) {
       fs::remove(f.file());
       ASSERT_TRUE(writeFileAtomically(f.folder / "elsewhere.json", offFile, 0644).has_value());
       fs::create_symlink(f.folder / "elsewhere.json", f.file());
     },
     std::nullopt, false},
    {"writable by others",
     [](Fixture& f) {
       f.write(offFile);
       fs::permissions(f.file(), fs::perms(0666));
     },
     std::nullopt, false},
    {"malformed", [](Fixture& f) { f.write("{\"enabled\":\"yes\""); }, std::nullopt, false},
    {"a required field missing", [](Fixture& f) { f.write(R"({"enabled":false})"); }, std::nullopt, false},
};

TEST(FilterControllerOnThisMachine, ReadsTheConfigurationFileAsTheFilterDoes) {
  for (const Case& c : cases) {
    // From each believed state: a file that is ignored must leave it as it was, as in the filter.
    for (const bool before : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (before ? ", after on" : ", after off"));
      Fixture f;
      f.write(before ? onFile : offFile);
      f.start();
      ASSERT_EQ(f.controller->isFilterEnabled(), before);

      c.place(f);
      if (::testing::Test::HasFatalFailure()) return;
      f.refresh();

      // The filter's own reading of the same file.
      EXPECT_EQ(contentfilterfile::read(f.file(), ::geteuid()).enabled(), c.enabled);
      EXPECT_EQ(f.controller->isFilterEnabled(), c.enabled.value_or(before));
      if (c.enabled) {
        EXPECT_EQ(f.controller->hasConfiguration(), c.hasConfiguration);
      }
    }
  }
}

TEST(FilterControllerOnThisMachine, TurningOffWithoutAFileWritesOneThatTurnsTheFilterOff) {
  if (::geteuid() != 0) GTEST_SKIP() << "Saving the configuration needs root.";
  Fixture f;
  f.start();
  ASSERT_TRUE(f.controller->isFilterEnabled()) << "no file: the filter filters";
  f.controller->setFilterEnabled(false);
  f.scheduler->runPending();
  EXPECT_EQ(f.controller->filterError(), std::nullopt);
  EXPECT_FALSE(f.controller->isFilterEnabled());
  EXPECT_EQ(contentfilterfile::read(f.file(), 0).enabled(), false);
  EXPECT_EQ(readFile(f.file()).value_or(""), offFile) << "the stored format is unchanged";
}

// The switch program as pkexec would run it, on the test's folder (its test setting, allowed only
// outside pkexec); filter.json names this process's user as the owner.
std::expected<void, PrivilegedCommandError> runSwitchProgram(const Fixture& f, const std::string& argument) {
  SubprocessOptions options;
  options.environment = {"CORVANE_ETC_DIR=" + f.etc().string()};
  const auto result = Subprocess::run(CORVANE_FILTER_SWITCH_EXECUTABLE, {argument}, options);
  if (!result)
    return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, result.error().message});
  if (result->succeeded()) return {};
  std::string message = result->errorOutput;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, message});
}

TEST(FilterControllerOnThisMachine, WithoutRootProtectionSwitchesThroughTheSwitchProgram) {
  Fixture f;
  f.write(offFile);
  ASSERT_TRUE(writeFileAtomically(f.etc() / "filter.json", "{\"ownerUID\": " + std::to_string(::getuid()) + "}", 0644));
  f.protectionSwitch = [&f](const std::string& argument) { return runSwitchProgram(f, argument); };
  f.start();
  ASSERT_FALSE(f.controller->isFilterEnabled());

  f.controller->setFilterEnabled(true);
  f.scheduler->runPending();
  EXPECT_EQ(f.switched, std::vector<std::string>{"on"});
  EXPECT_EQ(f.controller->filterError(), std::nullopt);
  EXPECT_TRUE(f.controller->isFilterEnabled());
  EXPECT_EQ(readFile(f.file()).value_or(""), onFile);

  f.controller->setFilterEnabled(false);
  f.scheduler->runPending();
  EXPECT_EQ(f.switched, (std::vector<std::string>{"on", "off"}));
  EXPECT_FALSE(f.controller->isFilterEnabled());
  EXPECT_EQ(contentfilterfile::read(f.file(), 0).enabled(), false);
  EXPECT_EQ(f.controller->filterOwnership(), MDMFilterState::appOwned);
}

// A refusal of the switch is never an organisation's hold: only the file's organisation is.
TEST(FilterControllerOnThisMachine, ADismissedOrRefusedSwitchIsNoOrganisationsHold) {
  using Kind = PrivilegedCommandError::Kind;
  struct Case {
    const char* name;
    bool turnOn;
    Kind kind;
    const char* message;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"dismissed turning on", true, Kind::cancelled, "", std::string(FilterController::declinedPromptText)},
      {"dismissed turning off", false, Kind::cancelled, "", std::nullopt},
      {"refused by the program", true, Kind::failed,
       "Only the owner of Corvane's filter on this computer can switch its protection. Nothing was changed.",
       "Switching protection did not work: Only the owner of Corvane's filter on this computer can switch its "
       "protection. Nothing was changed."},
      {"not authorized", false, Kind::failed, "This incident has been reported.",
       "Switching protection needs an administrator's password, and this account may not give one. Ask whoever "
       "manages this computer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.write(c.turnOn ? offFile : onFile);
    f.protectionSwitch = [&c](const std::string&) -> std::expected<void, PrivilegedCommandError> {
      return std::unexpected(PrivilegedCommandError{c.kind, c.message});
    };
    f.start();
    f.controller->setFilterEnabled(c.turnOn);
    f.scheduler->runPending();
    EXPECT_EQ(f.switched.size(), 1u);
    EXPECT_EQ(f.controller->filterError(), c.error);
    EXPECT_EQ(f.controller->isFilterEnabled(), !c.turnOn);
    EXPECT_EQ(f.controller->filterOwnership(), MDMFilterState::appOwned);
    EXPECT_EQ(readFile(f.file()).value_or(""), c.turnOn ? offFile : onFile);
  }
}

}  // namespace
}  // namespace corvane
