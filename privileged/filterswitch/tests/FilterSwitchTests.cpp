#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/filter/switch/FilterSwitch.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using filterswitch::Command;
using filterswitch::Outcome;
using filterswitch::Places;

constexpr uid_t ownerUID = 1000;
constexpr uid_t strangerUID = 4242;

// A configuration folder with filter.json naming the owner, and a stand-in systemctl recorder.
class FilterSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places.etcDirectory = folder / "etc";
    places.systemctl = folder / "systemctl";
    places.systemdRunDirectory = folder / "run-systemd";
    std::filesystem::create_directory(places.etcDirectory);
    write(places.etcDirectory / "filter.json", R"({"ownerUID": )" + std::to_string(ownerUID) + "}");
  }

  std::filesystem::path configuration() const { return contentfilterfile::path(places.etcDirectory); }

  static void write(const std::filesystem::path& file, const std::string& text) {
    ASSERT_TRUE(writeFileAtomically(file, text, 0644));
  }
  std::optional<std::string> configurationText() const {
    auto text = readFile(configuration());
    if (!text) return std::nullopt;
    return *text;
  }
  std::optional<bool> enabled() const { return contentfilterfile::read(configuration(), ::geteuid()).enabled(); }

  filterswitch::Runner recorder(int status = 0, std::string errorOutput = {}) {
    return [this, status, errorOutput](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                       const SubprocessOptions&) -> std::expected<SubprocessResult, SubprocessError> {
      calls.push_back({program, arguments});
      SubprocessResult result;
      result.exitStatus = status;
      result.errorOutput = errorOutput;
      return result;
    };
  }

  testing::TempFolder folder;
  Places places;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> calls;
};

TEST_F(FilterSwitchTest, TheOwnerAndRootSwitchFilteringAndOtherFieldsStay) {
  write(configuration(), R"({"enabled": true, "filterSockets": false, "description": "Corvane"})");
  for (const uid_t caller : {ownerUID, uid_t{0}}) {
    SCOPED_TRACE(caller);
    EXPECT_EQ(filterswitch::run(Command::off, caller, places).status, filterswitch::succeeded);
    EXPECT_EQ(enabled(), false);
    EXPECT_EQ(filterswitch::run(Command::on, caller, places).status, filterswitch::succeeded);
    EXPECT_EQ(enabled(), true);
  }
  const auto kept = contentfilterfile::read(configuration(), ::geteuid()).preferences;
  ASSERT_TRUE(kept && kept->providerConfiguration);
  EXPECT_FALSE(kept->providerConfiguration->filterSockets);
  EXPECT_FALSE(contentfilterfile::isOrganizationOwned(*kept));
  // Written whole: no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(places.etcDirectory), {}), 2);
}

TEST_F(FilterSwitchTest, OffWithoutAFileWritesOne) {
  // A missing file filters; switching off has to leave a file that says off.
  ASSERT_EQ(enabled(), true);
  const Outcome outcome = filterswitch::run(Command::off, ownerUID, places);
  EXPECT_EQ(outcome.status, filterswitch::succeeded) << outcome.message;
  EXPECT_EQ(enabled(), false);
}

// Every refusal leaves the configuration and the service exactly as they were.
TEST_F(FilterSwitchTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    uid_t caller;
    const char* existing;  // the configuration before, none for no file
    bool linked;           // the configuration is a link to a file holding `existing`
    int status;
    const char* says;
  };
  const char* plain = R"({"enabled":false,"filterSockets":true,"description":"Corvane"})";
  const char* organisation = R"({"enabled":true,"filterSockets":true,"organization":"Example Ltd"})";
  const Case cases[] = {
      {"stranger on", {"on"}, strangerUID, plain, false, filterswitch::refused, "Only the owner"},
      {"stranger start", {"start"}, strangerUID, nullptr, false, filterswitch::refused, "Only the owner"},
      {"stranger off, no file", {"off"}, strangerUID, nullptr, false, filterswitch::refused, "Only the owner"},
      {"other argument", {"toggle"}, ownerUID, plain, false, filterswitch::usage, "Usage"},
      {"no argument", {}, ownerUID, plain, false, filterswitch::usage, "Usage"},
      {"two arguments", {"on", "start"}, ownerUID, plain, false, filterswitch::usage, "Usage"},
      {"an option", {"--on"}, ownerUID, plain, false, filterswitch::usage, "Usage"},
      {"a link", {"on"}, ownerUID, plain, true, filterswitch::refused, "symbolic link"},
      {"organisation's off", {"off"}, ownerUID, organisation, false, filterswitch::refused, "organization"},
      {"organisation's, root", {"off"}, 0, organisation, false, filterswitch::refused, "organization"},
      {"owner's tables alone", {"remove-tables"}, ownerUID, plain, false, filterswitch::refused, "Only root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(configuration());
    const std::filesystem::path target = folder / "elsewhere.json";
    if (c.existing && c.linked) {
      write(target, c.existing);
      std::filesystem::create_symlink(target, configuration());
    } else if (c.existing) {
      write(configuration(), c.existing);
    }
    calls.clear();
    filterswitch::Invocation invocation{c.caller, false, places};
    int removals = 0;
    const Outcome outcome = filterswitch::runProgram(c.arguments, invocation, recorder(), [&removals] {
      ++removals;
      return true;
    });
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(removals, 0);
    if (!c.existing) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(configuration())));
    } else if (c.linked) {
      EXPECT_TRUE(std::filesystem::is_symlink(configuration()));
      EXPECT_EQ(readFile(target).value_or(""), c.existing);
    } else {
      EXPECT_EQ(configurationText(), c.existing);
    }
  }
}

// A stopped filter leaves its tables, so new connections wait for it: `off` takes them away once
// the configuration says off, whoever may switch; `remove-tables` (the package's removal) takes
// them alone, for root only, and leaves the configuration as it was. A removal that fails says so.
TEST_F(FilterSwitchTest, OffAndTheRemovalTakeTheTablesAway) {
  struct Case {
    const char* name;
    Command command;
    uid_t caller;
    bool removed;  // what the remover answers
    int status;
    int removals;
    std::optional<bool> enabledAfter;  // none: no file is written
  };
  const Case cases[] = {
      {"owner's off", Command::off, ownerUID, true, filterswitch::succeeded, 1, false},
      {"root's off", Command::off, 0, true, filterswitch::succeeded, 1, false},
      {"off, tables stay", Command::off, ownerUID, false, filterswitch::failed, 1, false},
      {"on", Command::on, ownerUID, true, filterswitch::succeeded, 0, true},
      {"root's removal", Command::removeTables, 0, true, filterswitch::succeeded, 1, std::nullopt},
      {"root's removal fails", Command::removeTables, 0, false, filterswitch::failed, 1, std::nullopt},
      {"owner's removal", Command::removeTables, ownerUID, true, filterswitch::refused, 0, std::nullopt},
      {"stranger's off", Command::off, strangerUID, true, filterswitch::refused, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(configuration());
    int removals = 0;
    const Outcome outcome = filterswitch::run(c.command, c.caller, places, recorder(), [&] {
      ++removals;
      return c.removed;
    });
    EXPECT_EQ(outcome.status, c.status) << outcome.message;
    EXPECT_EQ(removals, c.removals);
    if (c.enabledAfter) {
      EXPECT_EQ(enabled(), c.enabledAfter);
    } else {
      EXPECT_FALSE(std::filesystem::exists(configuration()));
    }
    if (c.status == filterswitch::failed) {
      EXPECT_NE(outcome.message.find("still wait for the filter"), std::string::npos) << outcome.message;
    }
  }
  EXPECT_TRUE(calls.empty());
}

// The filter's side of an organisation's hold: what it keeps on is not switched off here either.
TEST_F(FilterSwitchTest, ManagedSettingsKeepFilteringOn) {
  struct Case {
    const char* managed;
    const char* before;  // none for no file
    bool offAllowed;
  };
  const char* on = R"({"enabled":true,"filterSockets":true,"description":"Corvane"})";
  const char* off = R"({"enabled":false,"filterSockets":true,"description":"Corvane"})";
  const Case cases[] = {
      {R"({"FilterAlwaysOn": true})", on, false},
      {R"({"FilterAlwaysOn": true})", nullptr, false},
      {R"({"LockSettings": true})", on, false},
      {R"({"LockSettings": true})", off, true},  // a locked switch that is off stays off: writing off changes nothing
      {R"({"FilterAlwaysOn": false})", on, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.managed) + (c.before ? c.before : " no file"));
    std::filesystem::remove(configuration());
    if (c.before) write(configuration(), c.before);
    write(places.etcDirectory / "managed.json", c.managed);
    const Outcome outcome = filterswitch::run(Command::off, ownerUID, places);
    EXPECT_EQ(outcome.status, c.offAllowed ? filterswitch::succeeded : filterswitch::refused) << outcome.message;
    if (c.offAllowed) {
      EXPECT_EQ(enabled(), false);
    } else {
      EXPECT_EQ(configurationText(), c.before ? std::optional<std::string>(c.before) : std::nullopt);
      EXPECT_NE(outcome.message.find("organization"), std::string::npos);
    }
    EXPECT_EQ(filterswitch::run(Command::on, ownerUID, places).status, filterswitch::succeeded);
  }
}

TEST_F(FilterSwitchTest, StartEnablesTheServiceAndSaysWhySystemdRefused) {
  struct Case {
    bool systemdRuns;
    int status;
    const char* errorOutput;
    std::vector<std::string> arguments;
    int outcome;
  };
  const Case cases[] = {
      {true, 0, "", {"enable", "--now", "quillot.corvane.filter.service"}, filterswitch::succeeded},
      {false, 0, "", {"enable", "quillot.corvane.filter.service"}, filterswitch::succeeded},
      {true,
       1,
       "Failed to enable unit: Unit file quillot.corvane.filter.service does not exist.\nmore\n",
       {"enable", "--now", "quillot.corvane.filter.service"},
       filterswitch::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemdRuns);
    std::filesystem::remove(places.systemdRunDirectory);
    if (c.systemdRuns) std::filesystem::create_directory(places.systemdRunDirectory);
    calls.clear();
    const Outcome outcome = filterswitch::run(Command::start, ownerUID, places, recorder(c.status, c.errorOutput));
    EXPECT_EQ(outcome.status, c.outcome);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, places.systemctl);
    EXPECT_EQ(calls[0].second, c.arguments);
    if (c.outcome == filterswitch::failed) {
      EXPECT_EQ(outcome.message,
                "systemd did not start the filter's service quillot.corvane.filter.service: Failed to enable unit: "
                "Unit file quillot.corvane.filter.service does not exist.");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(configuration()));
}

// The program itself: test settings only without pkexec; under pkexec the caller is PKEXEC_UID and
// the installed places are used, never the caller's environment. It runs in a network namespace
// of the test's own, since `off` removes the filter's tables from the namespace it runs in.
TEST_F(FilterSwitchTest, TheProgramTrustsTheEnvironmentOnlyWithoutPkexec) {
  if (::geteuid() != 0) GTEST_SKIP() << "the program removes netfilter tables, in a network namespace of its own: root";
  if (std::optional<std::string> why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  const testing::NetworkNamespace network;
  ASSERT_TRUE(network.valid()) << network.error();
  write(places.etcDirectory / "filter.json", R"({"ownerUID": )" + std::to_string(::getuid()) + "}");
  write(configuration(), R"({"enabled":true,"filterSockets":true})");
  const std::string etc = "CORVANE_ETC_DIR=" + places.etcDirectory.string();
  auto program = [&](std::vector<std::string> environment, std::vector<std::string> arguments) {
    SubprocessOptions options;
    options.environment = std::move(environment);
    arguments.insert(arguments.begin(), {"netns", "exec", network.name(), CORVANE_FILTER_SWITCH_EXECUTABLE});
    auto result = Subprocess::run("/usr/sbin/ip", arguments, options);
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    return result.value_or(SubprocessResult{-1});
  };

  EXPECT_EQ(program({etc}, {"off"}).exitStatus, filterswitch::succeeded);
  EXPECT_EQ(enabled(), false);

  const std::string before = configurationText().value_or("");
  // A caller pkexec names is checked against the installed filter.json, whatever CORVANE_ETC_DIR says.
  const SubprocessResult stranger = program({etc, "PKEXEC_UID=3999999"}, {"on"});
  EXPECT_EQ(stranger.exitStatus, filterswitch::refused);
  EXPECT_FALSE(stranger.errorOutput.empty());
  EXPECT_EQ(program({etc, "PKEXEC_UID=not-a-user"}, {"on"}).exitStatus, filterswitch::refused);
  EXPECT_EQ(program({etc}, {"toggle"}).exitStatus, filterswitch::usage);
  EXPECT_EQ(configurationText(), before);
}

}  // namespace
}  // namespace corvane
