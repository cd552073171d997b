// The program Corvane, offscreen, on its first live launch from an installed place (a copy of the
// test's below /opt): fresh folders of its own, a filter
// daemon of the test's own on the stand-in host that takes the program for the application, and
// systemctl replaced by a stand-in that keeps the filter unit's state in the test's folder (the
// program and the switch program both use it through their test settings). The test drives the
// set-up guide through the program's test console, the entry points its buttons call, and reads
// what it shows from the console's state lines. Root only, as the filter's identity manifest is.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A systemctl for the filter's unit alone: `show` says whether it is enabled and running as the
// marker file says, `enable` (with or without --now) makes it so unless the test made systemd
// refuse; every call is logged.
constexpr const char* systemctlStandIn = R"(#!/bin/sh
here=$(dirname "$0")
echo "$*" >> "$here/systemctl.log"
case "$1" in
  show)
    if [ -f "$here/unit-running" ]; then state=active; file=enabled; else state=inactive; file=disabled; fi
    printf 'LoadState=loaded\nActiveState=%s\nUnitFileState=%s\n' "$state" "$file" ;;
  enable)
    if [ -f "$here/refuse" ]; then echo "Failed to enable unit: Access denied" >&2; exit 1; fi
    touch "$here/unit-running" ;;
  disable) rm -f "$here/unit-running" ;;
  *) exit 1 ;;
esac
)";

// One state line of the test console, as its fields.
using State = std::map<std::string, std::string>;

State parseState(const std::string& line) {
  State state;
  std::istringstream words(line.substr(std::string("state ").size()));
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos) state[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return state;
}

// The machine the program meets on its first launch: the filter installed (its unit known to
// systemd, stopped), filtering switched off in its configuration, nothing of the user's yet.
class FirstLaunchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    // Only a copy in an installed place (below /usr or /opt) may start the filter's service; this
    // one is the test's own and goes with it.
    static int copies = 0;
    installed = fs::path("/opt") / ("cvtest-corvane-" + std::to_string(::getpid()) + "-" + std::to_string(copies++));
    fs::create_directories(installed);
    fs::permissions(installed, fs::perms(0755));
    fs::copy_file(CORVANE_PROGRAM, programFile(), fs::copy_options::overwrite_existing);
    fs::permissions(programFile(), fs::perms(0755));
    daemon = std::make_unique<testing::FilterDaemon>(folder.path() / "filter");
    testing::declareApplication(*daemon, programFile());
    ASSERT_TRUE(daemon->waitForService()) << daemon->log();
    ASSERT_TRUE(writeFileAtomically(contentfilterfile::path(daemon->etc),
                                    R"({"description":"Corvane","enabled":false,"filterSockets":true})", 0644));
    fs::create_directories(systemd);
    fs::create_directories(systemdRuns);
    std::ofstream(systemctl()) << systemctlStandIn;
    fs::permissions(systemctl(), fs::perms(0755));
  }

  void TearDown() override {
    if (program && program->state() != QProcess::NotRunning) {
      program->kill();
      program->waitForFinished(5000);
    }
    program.reset();
    daemon.reset();
    if (!installed.empty()) fs::remove_all(installed);
  }

  fs::path programFile() const { return installed / "Corvane"; }

  fs::path systemctl() const { return systemd / "systemctl"; }
  fs::path home() const { return folder.path() / "user"; }

  // Starts the program on the user's folders (the same ones at each launch of a test).
  void launch() {
    lines.clear();
    program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const fs::path& path) {
      fs::create_directories(path);
      environment.insert(name, QString::fromStdString(path.string()));
    };
    set("XDG_RUNTIME_DIR", home() / "runtime");
    fs::permissions(home() / "runtime", fs::perms::owner_all);
    set("XDG_CONFIG_HOME", home() / "config");
    set("XDG_DATA_HOME", home() / "data");
    set("XDG_STATE_HOME", home() / "state");
    set("XDG_CACHE_HOME", home() / "cache");
    set("HOME", home() / "home");
    environment.insert("CORVANE_RUN_DIR", QString::fromStdString(daemon->run.string()));
    environment.insert("CORVANE_ETC_DIR", QString::fromStdString(daemon->etc.string()));
    environment.insert("CORVANE_APP_FILTER_EXECUTABLE", CORVANE_FILTER_EXECUTABLE);
    environment.remove("CORVANE_APP_TRUST_UID");
    environment.insert("CORVANE_SYSTEMCTL", QString::fromStdString(systemctl().string()));
    environment.insert("CORVANE_SYSTEMD_RUN_DIR", QString::fromStdString(systemdRuns.string()));
    environment.insert("CORVANE_FILTER_SWITCH", CORVANE_FILTER_SWITCH_EXECUTABLE);
    environment.insert("CORVANE_TEST_CONSOLE", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("CorvaneDemo");
    program->setProcessEnvironment(environment);
    program->setWorkingDirectory(QString::fromStdString(folder.path().string()));
    program->start(QString::fromStdString(programFile().string()), {});
    ASSERT_TRUE(program->waitForStarted()) << program->errorString().toStdString();
  }

  // The program's lines so far.
  const std::vector<std::string>& output() {
    if (program) {
      pending += program->readAllStandardOutput().toStdString();
      for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
    return lines;
  }

  std::vector<State> states() {
    std::vector<State> all;
    for (const std::string& line : output()) {
      if (line.starts_with("state ")) all.push_back(parseState(line));
    }
    return all;
  }

  // Waits until the latest state line says what `wanted` says.
  bool shows(const State& wanted) {
    return testing::processEventsUntil(
        [&] {
          const std::vector<State> all = states();
          if (all.empty()) return false;
          return std::all_of(wanted.begin(), wanted.end(), [&](const auto& field) {
            return all.back().count(field.first) && all.back().at(field.first) == field.second;
          });
        },
        30s);
  }

  // Runs one console command and waits for its answer.
  void send(const std::string& command) {
    program->write(QByteArray::fromStdString(command + "\n"));
    const bool answered = testing::processEventsUntil([&] {
      const auto& all = output();
      return std::any_of(all.begin(), all.end(), [&](const std::string& line) {
        return line == "done " + command || line.starts_with("refused " + command);
      });
    });
    ASSERT_TRUE(answered) << command << "\n" << transcript();
    const auto& all = output();
    EXPECT_EQ(std::count(all.begin(), all.end(), "done " + command), 1) << transcript();
  }

  // Ends the run as the owner does and waits for the program to finish.
  void quit() {
    program->terminate();
    ASSERT_TRUE(testing::processEventsUntil([&] { return program->state() == QProcess::NotRunning; }, 20s));
    (void)output();
  }

  std::string transcript() {
    std::string text;
    for (const std::string& line : output()) text += line + "\n";
    return text + program->readAllStandardError().toStdString();
  }

  std::string systemctlLog() const { return testing::fileText(systemd / "systemctl.log"); }
  std::optional<bool> filteringOn() const {
    return contentfilterfile::read(contentfilterfile::path(daemon->etc), ::geteuid()).enabled();
  }
  std::optional<bool> completedStored() const {
    auto parsed = json::parse(testing::fileText(home() / "config" / "corvane" / "defaults.json"));
    if (!parsed || !parsed->is_object() || !parsed->contains("corvane.onboarding.completed")) return std::nullopt;
    const json::Value& value = (*parsed)["corvane.onboarding.completed"];
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
  }

  testing::TempFolder folder;
  fs::path installed;
  fs::path systemd = folder.path() / "systemd";
  // Present, so the switch and the program take systemd for running the machine.
  fs::path systemdRuns = folder.path() / "systemd-run";
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::unique_ptr<QProcess> program;
  std::vector<std::string> lines;
  std::string pending;
};

TEST_F(FirstLaunchProgram, TheGuideStepsToProtectedOpenCorvaneEndsItAndTheNextLaunchSkipsIt) {
  launch();
  // A first launch of this build starts the installed unit, the guide comes up, switches filtering
  // on by itself, once, and asks what happens while the application is away.
  ASSERT_TRUE(shows({{"guide", "shown"}, {"step", "failmode"}})) << transcript() << "\n" << systemctlLog();
  EXPECT_NE(systemctlLog().find("enable --now quillot.corvane.filter.service"), std::string::npos) << systemctlLog();
  EXPECT_EQ(filteringOn(), true);
  EXPECT_EQ(completedStored().value_or(false), false);

  send("guide selectFailMode block");
  send("guide confirmFailMode");
  // Complete, it waits on its last step for the user.
  ASSERT_TRUE(shows({{"guide", "shown"}, {"step", "done"}, {"complete", "1"}, {"status", "Protected"}}))
      << transcript() << "\n"
      << daemon->log();
  // The owner's choice reached the filter, which stored it.
  EXPECT_TRUE(testing::processEventsUntil([&] {
    std::string stored = testing::fileText(daemon->group / "settings.json");
    std::erase_if(stored, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    return stored.find(R"("crashResponse":"block")") != std::string::npos &&
           stored.find(R"("crashResponseChoice":"owner")") != std::string::npos;
  })) << testing::fileText(daemon->group / "settings.json");

  send("guide finish");
  ASSERT_TRUE(shows({{"guide", "hidden"}, {"status", "Protected"}})) << transcript();
  EXPECT_EQ(completedStored(), true);
  quit();

  // The next launch on the same folders: protected, and the guide never comes up.
  launch();
  ASSERT_TRUE(shows({{"complete", "1"}, {"status", "Protected"}})) << transcript();
  const std::vector<State> second = states();
  EXPECT_TRUE(std::none_of(second.begin(), second.end(), [](const State& s) { return s.at("guide") == "shown"; }))
      << transcript();
  const std::string log = systemctlLog();
  EXPECT_EQ(log.find("enable"), log.rfind("enable")) << "the running unit is not started again:\n" << log;
  quit();
}

TEST_F(FirstLaunchProgram, LeftAtStepTwoTheWindowWorksNothingSwitchesOnAndTheGeneralPaneReopensTheGuide) {
  // systemd refuses to start the unit on the first launch, which the user then quits.
  std::ofstream(systemd / "refuse") << "";
  launch();
  ASSERT_TRUE(shows({{"guide", "shown"}})) << transcript();
  ASSERT_TRUE(testing::processEventsUntil([&] { return systemctlLog().find("enable") != std::string::npos; }))
      << systemctlLog();
  quit();

  // Another run: the guide is back at its second step, and this build does not try again by itself.
  launch();
  ASSERT_TRUE(shows({{"guide", "shown"}, {"step", "approve"}})) << transcript();
  send("guide skipForNow");
  ASSERT_TRUE(shows({{"guide", "hidden"}})) << transcript();
  // The window beside it works: another section comes up.
  send("sidebar select rules");
  ASSERT_TRUE(shows({{"guide", "hidden"}, {"section", "rules"}})) << transcript();

  // The General pane's button brings the guide back where it was.
  send("sidebar select settings");
  ASSERT_TRUE(shows({{"section", "settings"}})) << transcript();
  send("settings select general");
  send("settings act openSetupGuide");
  ASSERT_TRUE(shows({{"guide", "shown"}, {"step", "approve"}})) << transcript();
  quit();

  // Nothing was switched on by itself all along: one refused start, on the first launch.
  const std::string log = systemctlLog();
  EXPECT_EQ(log.find("enable"), log.rfind("enable")) << log;
  EXPECT_FALSE(fs::exists(systemd / "unit-running"));
  EXPECT_EQ(filteringOn(), false);
  EXPECT_EQ(completedStored().value_or(false), false);
  const std::vector<State> all = states();
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const State& s) { return s.at("status") == "Protected"; }))
      << transcript();
}

}  // namespace
}  // namespace corvane
