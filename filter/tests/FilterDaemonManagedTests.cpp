// The filter executable enforcing the managed preferences in its own configuration folder, whatever
// its peers send: forced values held in its settings and on disk, a peer's allow-all attempts
// refused under LockSettings with one log line naming the key, organisation rules from the file,
// FilterAlwaysOn against a configuration that turns the filter off, and a file changed while the
// filter runs taking effect.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/rules/Rule.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppClient;
using testing::FilterDaemon;
using testing::tcpFlow;

// The daemon looks at its files every 2 seconds.
constexpr std::chrono::milliseconds poll{20};

// The managed file is the test's own: the stand-in build believes it for its own user when told.
FilterDaemon::Options managedOptions() {
  FilterDaemon::Options options;
  options.environment.push_back("CORVANE_MANAGED_TRUST_UID=" + std::to_string(::geteuid()));
  return options;
}

// Written aside and moved in, as root writes it.
void writeManaged(const fs::path& etc, const json::Value& forced) {
  fs::create_directories(etc);
  const fs::path aside = etc / ".managed.json.new";
  std::ofstream(aside, std::ios::trunc) << forced.dump();
  ::chmod(aside.c_str(), 0644);
  fs::rename(aside, etc / "managed.json");
}

void writeConfiguration(const fs::path& etc, bool enabled) {
  fs::create_directories(etc);
  const fs::path aside = etc / ".content-filter.json.new";
  std::ofstream(aside, std::ios::trunc) << R"({"enabled": )" << (enabled ? "true" : "false")
                                        << R"(, "filterSockets": true, "description": "Corvane"})";
  ::chmod(aside.c_str(), 0644);
  fs::rename(aside, contentfilterfile::path(etc));
}

Rule ruleFor(AppMatcher app, Verdict action) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = std::move(app);
  rule.action = action;
  rule.createdAt = Date{600'000'000};
  return rule;
}

json::Value rulesJson(const std::vector<Rule>& rules, json::DateForm form) { return json::writeRecords(rules, form); }

std::optional<FilterSettings> fetched(AppClient& app) {
  json::Result<FilterSettings> settings =
      json::from<FilterSettings>(app.call("fetchSettingsWithReply:"), json::DateForm::referenceSeconds);
  if (!settings) return std::nullopt;
  return *settings;
}

json::Value settingsArgs(const FilterSettings& settings) {
  json::Value args = json::Value::array();
  args.push_back(json::to(settings, json::DateForm::referenceSeconds));
  return args;
}

std::size_t occurrences(const std::string& text, std::string_view line) {
  std::size_t found = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
  return found;
}

// A program of no standing whose flows the test injects: /bin/sleep, ended with the test.
struct Bystander {
  Bystander() {
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "60";
    char* argv[] = {sleepPath, seconds, nullptr};
    if (::posix_spawn(&pid, sleepPath, nullptr, nullptr, argv, environ) != 0) pid = -1;
  }
  ~Bystander() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
};

TEST(FilterDaemonManagedTest, APeerCannotUndoForcedValuesAndUnderLockSettingsChangesNothing) {
  if (auto why = testing::unlessRootOwnedProgram("the identity manifest is honoured only when root owns it")) {
    GTEST_SKIP() << *why;
  }
  testing::TempFolder folder;
  writeManaged(folder.path() / "etc", {{"DefaultVerdict", "deny"}, {"CrashResponse", "block"}});
  FilterDaemon daemon(folder.path(), managedOptions());
  testing::declareApplication(daemon);
  ASSERT_TRUE(daemon.waitForService()) << daemon.log();
  std::unique_ptr<FilterHostControlClient> control = daemon.control();
  ASSERT_NE(control, nullptr) << daemon.log();
  Bystander program;
  ASSERT_GT(program.pid, 0);

  AppClient app(daemon.serviceSocket());
  ASSERT_EQ(app.call("registerWithReply:"), json::Value(true));
  std::optional<FilterSettings> settings = fetched(app);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->defaultVerdict, Verdict::deny) << "forced at start";
  EXPECT_EQ(settings->crashResponse, CrashResponse::block);
  // No rule decides: the forced deny, not a question to the registered application.
  auto denied = control->newFlowOfProcess(tcpFlow("203.0.113.9", 443), program.pid);
  ASSERT_TRUE(denied.has_value()) << denied.error().message;
  EXPECT_EQ(denied->verdict, NewFlowVerdict::drop());
  EXPECT_EQ(app.count("promptRequest:"), 0u);

  // Allow with another change: the other change applies, deny is forced back.
  FilterSettings allow = *settings;
  allow.defaultVerdict = Verdict::allow;
  allow.crashResponse = CrashResponse::keepOpen;
  allow.blockTrackers = true;
  EXPECT_EQ(app.call("updateSettings:withReply:", settingsArgs(allow)), json::Value(true));
  settings = fetched(app);
  ASSERT_TRUE(settings.has_value());
  EXPECT_TRUE(settings->blockTrackers);
  EXPECT_EQ(settings->defaultVerdict, Verdict::deny);
  EXPECT_EQ(settings->crashResponse, CrashResponse::block);
  // Allow alone changes nothing but a forced value: refused.
  allow = *settings;
  allow.defaultVerdict = Verdict::allow;
  EXPECT_EQ(app.call("updateSettings:withReply:", settingsArgs(allow)), json::Value(false));
  EXPECT_NE(daemon.log().find("settings update refused: managed preference DefaultVerdict"), std::string::npos)
      << daemon.log();

  // The administrator locks the settings and forces an organisation rule, while the filter runs.
  const Rule organizationDeny = ruleFor(AppMatcher::path("/usr/bin/sleep"), Verdict::deny);
  writeManaged(daemon.etc, {{"LockSettings", true},
                            {"DefaultVerdict", "deny"},
                            {"Rules", rulesJson({organizationDeny}, json::DateForm::iso8601)}});
  ASSERT_TRUE(daemon.waitForLog("organization rules set by managed preferences, 1 rules")) << daemon.log();
  std::expected<std::string, FileError> stored = readFile(daemon.group / "organization-rules.json");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(json::listFrom<Rule>(json::parse(*stored).value(), json::DateForm::iso8601).value(),
            std::vector<Rule>{organizationDeny});

  const FilterSettings locked = *fetched(app);
  for (const auto& change :
       std::vector<std::function<void(FilterSettings&)>>{[](FilterSettings& s) { s.defaultVerdict = Verdict::allow; },
                                                         [](FilterSettings& s) { s.allowSystemPrograms = false; },
                                                         [](FilterSettings& s) { s.killSwitchActive = true; }}) {
    FilterSettings changed = locked;
    change(changed);
    EXPECT_EQ(app.call("updateSettings:withReply:", settingsArgs(changed)), json::Value(false));
  }
  EXPECT_EQ(fetched(app), locked);
  EXPECT_EQ(occurrences(daemon.log(), "settings update refused: managed preference LockSettings"), 3u) << daemon.log();

  const Rule allowEverything = ruleFor(AppMatcher::any(), Verdict::allow);
  json::Value organizationArgs = json::Value::array();
  organizationArgs.push_back(rulesJson({allowEverything}, json::DateForm::referenceSeconds));
  EXPECT_EQ(app.call("updateOrganizationRules:withReply:", organizationArgs), json::Value(false));
  EXPECT_NE(daemon.log().find("organization rules update refused: managed preference Rules"), std::string::npos)
      << daemon.log();

  // The user's own rules stay editable, and the organisation's rule still outranks them.
  json::Value userArgs = json::Value::array();
  userArgs.push_back(rulesJson({allowEverything}, json::DateForm::referenceSeconds));
  EXPECT_EQ(app.call("updateRules:withReply:", userArgs), json::Value(true));
  auto stillDenied = control->newFlowOfProcess(tcpFlow("203.0.113.9", 443), program.pid);
  ASSERT_TRUE(stillDenied.has_value()) << stillDenied.error().message;
  EXPECT_EQ(stillDenied->verdict, NewFlowVerdict::drop());

  EXPECT_EQ(daemon.terminate(), 0);
}

TEST(FilterDaemonManagedTest, FilterAlwaysOnKeepsJudgingAndAChangedFileTakesEffectWhileRunning) {
  testing::TempFolder folder;
  writeManaged(folder.path() / "etc", {{"FilterAlwaysOn", true}});
  writeConfiguration(folder.path() / "etc", false);
  FilterDaemon daemon(folder.path(), managedOptions());
  ASSERT_GT(daemon.pid, 0);
  std::unique_ptr<FilterHostControlClient> control = daemon.control();
  ASSERT_NE(control, nullptr) << "on although its configuration is off: " << daemon.log();
  EXPECT_NE(daemon.log().find("content filter configuration turns the filter off, refused: managed preference "
                              "FilterAlwaysOn holds it on"),
            std::string::npos)
      << daemon.log();
  // No rule and nobody to ask: judged and denied.
  auto judged = control->newFlowOfProcess(tcpFlow("203.0.113.9", 443), ::getpid());
  ASSERT_TRUE(judged.has_value()) << judged.error().message;
  EXPECT_EQ(judged->verdict, NewFlowVerdict::drop());

  // The administrator stops forcing it: the configuration turns the filter off.
  writeManaged(daemon.etc, json::Value::object());
  ASSERT_TRUE(daemon.waitForLog("content filter turned off by its configuration")) << daemon.log();
  EXPECT_FALSE(FilterHostControlClient::connectAt(daemon.run / "filter-host.sock").has_value());

  // Forced on again with allow for flows no rule decides: judging resumes, and allows.
  writeManaged(daemon.etc, {{"FilterAlwaysOn", true}, {"DefaultVerdict", "allow"}});
  ASSERT_TRUE(daemon.waitForLog("content filter turned on by managed preference FilterAlwaysOn")) << daemon.log();
  control = daemon.control();
  ASSERT_NE(control, nullptr) << daemon.log();
  auto allowed = control->newFlowOfProcess(tcpFlow("203.0.113.9", 443), ::getpid());
  ASSERT_TRUE(allowed.has_value()) << allowed.error().message;
  EXPECT_NE(allowed->verdict, NewFlowVerdict::drop());
  EXPECT_NE(allowed->verdict, NewFlowVerdict::pause());
  std::expected<std::string, FileError> stored = readFile(daemon.group / "settings.json");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(json::fromText<FilterSettings>(*stored, json::DateForm::referenceSeconds).value().defaultVerdict,
            Verdict::allow);

  EXPECT_EQ(daemon.terminate(), 0);
}

TEST(FilterDaemonManagedTest, AManagedFileOthersCanWriteForcesNothing) {
  testing::TempFolder folder;
  writeManaged(folder.path() / "etc", {{"FilterAlwaysOn", true}});
  ::chmod((folder.path() / "etc" / "managed.json").c_str(), 0666);
  writeConfiguration(folder.path() / "etc", false);
  FilterDaemon daemon(folder.path(), managedOptions());
  ASSERT_TRUE(daemon.waitForLog("content filter turned off by its configuration")) << daemon.log();
  EXPECT_NE(daemon.log().find("managed preference managed.json ignored:"), std::string::npos) << daemon.log();
  EXPECT_FALSE(FilterHostControlClient::connectAt(daemon.run / "filter-host.sock").has_value());
  EXPECT_EQ(daemon.terminate(), 0);
}

}  // namespace
}  // namespace corvane
