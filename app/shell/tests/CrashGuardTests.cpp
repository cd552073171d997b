#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "XPCClientTestSupport.hpp"
#include "corvane/app/shell/AppSettingsEnvironment.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/FilterCrashWatchLink.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class CountingActivities final : public ProcessActivities {
 public:
  struct Held final : Activity {
    explicit Held(int& live) : live_(live) { ++live_; }
    ~Held() override { --live_; }
    int& live_;
  };
  ActivityPtr begin(const std::string& reason) override {
    reasons.push_back(reason);
    return std::make_unique<Held>(live);
  }
  std::vector<std::string> reasons;
  int live = 0;
};

class RecordingAlerts final : public AlertPresenter {
 public:
  void present(NoticeAlert alert, std::function<void(std::size_t)> done) override {
    shown.push_back(std::move(alert));
    answers.push_back(std::move(done));
  }
  // Ends the newest alert with the button titled `title`.
  void choose(const std::string& title) {
    ASSERT_FALSE(answers.empty());
    const auto& buttons = shown.back().buttons;
    const auto at = std::find(buttons.begin(), buttons.end(), title);
    ASSERT_NE(at, buttons.end()) << title;
    auto done = std::move(answers.back());
    answers.pop_back();
    done(static_cast<std::size_t>(at - buttons.begin()));
  }
  std::vector<NoticeAlert> shown;
  std::vector<std::function<void(std::size_t)>> answers;
};

class RecordingDesktop final : public DesktopActions {
 public:
  void openFile(const std::filesystem::path& file) override { calls.push_back("open " + file.filename().string()); }
  void revealFile(const std::filesystem::path& file) override { calls.push_back("reveal " + file.filename().string()); }
  bool composeEmail(const std::string& recipient, const std::string& subject,
                    const std::filesystem::path& attachment) override {
    calls.push_back("mail " + recipient + " / " + subject + " / " + attachment.filename().string());
    return composes;
  }
  void openNetworkSettings() override { calls.push_back("network settings"); }
  std::vector<std::string> calls;
  bool composes = true;
};

struct CrashGuardTest : ::testing::Test, testing::ClientHarness {
  CrashGuardTest() { places.crashFolders = {folder.path() / "crashes"}; }

  std::unique_ptr<CrashGuard> makeGuard(bool demo = false, bool withClient = true) {
    CrashGuard::Environment environment;
    environment.mainThread = scheduler;
    environment.clock = clock;
    environment.defaults = defaults;
    environment.build = "318";
    environment.bootTime = [this] { return boot; };
    environment.quitRecord = record;
    environment.activities = activities;
    environment.report = places;
    CrashWatchLinkPtr watch;
    if (withClient) watch = std::make_shared<FilterCrashWatchLink>(client.get(), rulesLink.get());
    auto guard = std::make_unique<CrashGuard>(std::move(watch), &rules->filterSettings(), &rules->crashResponseState(),
                                              demo, std::move(environment));
    guard->alerts = alerts;
    guard->desktop = desktop;
    guard->environment = [] { return CrashReport::EnvironmentRows{{"Corvane", "0.1.0 (318)"}}; };
    guard->onStatus = [this](const CrashWatchStatus&) { ++answers; };
    return guard;
  }

  void storeMarker(const RunMarker& marker) {
    ASSERT_TRUE(defaults->setValue(CrashGuard::runMarkerKey, json::to(marker)));
  }
  std::optional<RunMarker> marker() const {
    const auto value = defaults->value(CrashGuard::runMarkerKey);
    if (!value) return std::nullopt;
    auto decoded = json::from<RunMarker>(*value);
    return decoded ? std::optional<RunMarker>(*decoded) : std::nullopt;
  }
  // Starts the guard on a connected client whose check-ins answer `status`.
  void answerCheckIns(const CrashWatchStatus& status) { server->answer("appCheckInWithReply:", json::to(status)); }
  // Checks in and waits until the guard has handled its `count`th answer.
  bool checkedIn(CrashGuard& guard, std::size_t count) {
    guard.checkIn();
    return pump([&] { return answers >= count; });
  }

  BootTime boot{Date{799990000}, std::nullopt};
  std::size_t answers = 0;
  QuitRecordPtr record = std::make_shared<QuitRecord>();
  std::shared_ptr<CountingActivities> activities = std::make_shared<CountingActivities>();
  std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  CrashGuard::ReportPlaces places{folder.path() / "home",
                                  "ann",
                                  [] { return std::vector<std::string>{"anns-box"}; },
                                  {},
                                  folder.path() / "home" / ".local" / "state" / "corvane",
                                  "help@example.org"};
};

TEST_F(CrashGuardTest, APreviousRunOfThisBuildAndBootThatNeverQuitCountsAsACrash) {
  struct Case {
    const char* what;
    bool running;
    const char* build;
    double bootOffset;
    bool crashed;
  };
  const Case cases[] = {
      {"same build, boot 1.5 s away", true, "318", 1.5, true},
      {"boot 2.0 s away: another start of the machine", true, "318", 2.0, false},
      {"another build: an update", true, "317", 0, false},
      {"quit cleanly", false, "318", 0, false},
  };
  for (const Case& c : cases) {
    const Date started{799995000};
    storeMarker(RunMarker{c.build, boot.bootedAt.value() + c.bootOffset, started, c.running, std::nullopt});
    auto guard = makeGuard(false, false);
    guard->start();
    EXPECT_EQ(guard->appCrashedAt(), c.crashed ? std::optional<Date>(started) : std::nullopt) << c.what;
    EXPECT_EQ(logCount("previous app run ended without a clean quit"), c.crashed ? 1u : 0u) << c.what;
    capture.sink().clear();
    const auto fresh = marker();
    ASSERT_TRUE(fresh) << c.what;
    EXPECT_TRUE(fresh->running);
    EXPECT_EQ(fresh->build, "318");
    EXPECT_EQ(fresh->started, clock->now());
    EXPECT_EQ(fresh->bootTime, *boot.bootedAt);
  }

  ASSERT_TRUE(defaults->setString(CrashGuard::runMarkerKey, "not a marker"));
  auto guard = makeGuard(false, false);
  guard->start();
  EXPECT_EQ(guard->appCrashedAt(), std::nullopt);
  EXPECT_TRUE(marker() && marker()->running) << "a fresh marker in its place";
}

TEST_F(CrashGuardTest, InDemoModeNothingIsWrittenAndNoHeartbeatRuns) {
  auto guard = makeGuard(true);
  guard->start();
  EXPECT_FALSE(guard->isStarted());
  EXPECT_FALSE(defaults->contains(CrashGuard::runMarkerKey));
  guard->quit(CrashGuard::QuitRequest::ownQuit);
  EXPECT_FALSE(defaults->contains(CrashGuard::runMarkerKey));
  EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(CrashGuardTest, TheQuitRuleWithholdsTheGoodbyeOnlyForAForeignQuitUnderBlockButAlwaysMarksTheRunClean) {
  struct Case {
    CrashResponse response;
    bool owner;
    bool goodbye;
  };
  const Case cases[] = {
      {CrashResponse::block, true, true},
      {CrashResponse::block, false, false},
      {CrashResponse::keepOpen, true, true},
      {CrashResponse::keepOpen, false, true},
  };
  filterSettings.crashResponse = CrashResponse::block;
  ASSERT_TRUE(connectAndSettle());
  for (const Case& c : cases) {
    FilterSettings settings = rules->settings();
    settings.crashResponse = c.response;
    rules->receiveSettings(settings);
    const std::size_t before = server->count("appGoodbyeWithReply:");
    auto guard = makeGuard();
    guard->start();
    record->quitStartedByOwner = c.owner;
    clock->advance(5s);
    guard->handleTermination();
    guard->handleTermination();  // aboutToQuit after an explicit quit: once only
    EXPECT_FALSE(guard->isStarted());
    if (c.goodbye) {
      EXPECT_TRUE(pump([&] { return server->count("appGoodbyeWithReply:") == before + 1; }));
    } else {
      EXPECT_TRUE(settle(server->received().size()));
      EXPECT_EQ(server->count("appGoodbyeWithReply:"), before);
    }
    EXPECT_EQ(logCount("quit not started by the owner: counts as a crash for the watchdog"), c.owner ? 0u : 1u);
    capture.sink().clear();
    ASSERT_TRUE(marker());
    EXPECT_FALSE(marker()->running);
    EXPECT_EQ(marker()->started, clock->now());
  }
}

TEST_F(CrashGuardTest, AfterMarkCleanQuitTheTerminationSaysGoodbyeButLeavesTheMarker) {
  ASSERT_TRUE(connectAndSettle());
  auto guard = makeGuard();
  guard->start();
  const Date marked = clock->now();
  CrashGuard::markCleanQuit(*defaults, *record, "318", boot, marked);
  EXPECT_TRUE(record->cleanQuitMarked);
  clock->advance(30s);
  record->quitStartedByOwner = true;
  guard->handleTermination();
  EXPECT_TRUE(pump([&] { return server->count("appGoodbyeWithReply:") == 1; }));
  ASSERT_TRUE(marker());
  EXPECT_FALSE(marker()->running);
  EXPECT_EQ(marker()->started, marked);
}

TEST_F(CrashGuardTest, ACheckInAnsweredAfterItsTimeOutChangesNothing) {
  ASSERT_TRUE(connectAndSettle());
  server->silence("appCheckInWithReply:");
  auto guard = makeGuard();
  guard->checkIn();
  ASSERT_TRUE(pump([&] { return server->count("appCheckInWithReply:") == 1; }));
  scheduler->advance(XPCClient::checkInTimeout + 1ms);
  for (const auto& held : server->held()) server->reply(held, json::to(CrashWatchStatus{.filterBuild = "late"}));
  EXPECT_TRUE(settle(server->received().size()));
  scheduler->runPending();
  EXPECT_EQ(guard->status(), std::nullopt);
}

TEST_F(CrashGuardTest, TheActivityFollowsTheCrashResponseOneAtATime) {
  auto guard = makeGuard(false, false);
  const auto respond = [&](CrashResponse response) {
    FilterSettings settings = rules->settings();
    settings.crashResponse = response;
    rules->receiveSettings(settings);
    guard->startHeartbeat();
  };
  respond(CrashResponse::block);
  respond(CrashResponse::block);
  EXPECT_EQ(activities->reasons, std::vector<std::string>{"Corvane watchdog heartbeat"});
  EXPECT_EQ(activities->live, 1);
  respond(CrashResponse::keepOpen);
  EXPECT_EQ(activities->live, 0);
  EXPECT_FALSE(guard->holdsActivity());
  respond(CrashResponse::keepOpen);
  EXPECT_EQ(activities->reasons.size(), 1u);
}

TEST_F(CrashGuardTest, ANoticeIsShownOnceForTheSameIncidents) {
  CrashWatchStatus status;
  status.incidents = {{WatchdogIncident::Kind::appHung, clock->now() - 60, true}};
  answerCheckIns(status);
  ASSERT_TRUE(connectAndSettle());
  auto guard = makeGuard();
  ASSERT_TRUE(checkedIn(*guard, 1));
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].title, "Corvane stopped unexpectedly");
  EXPECT_EQ(alerts->shown[0].style, NoticeAlert::Style::warning);
  EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"Create Report", "Close", "Open Network Settings"}));
  EXPECT_TRUE(guard->showingNotice());
  EXPECT_EQ(defaults->doubleValue(CrashGuard::seenThroughKey), (clock->now() - 60).sinceReference);
  alerts->choose("Close");
  EXPECT_FALSE(guard->showingNotice());
  EXPECT_TRUE(desktop->calls.empty());

  ASSERT_TRUE(checkedIn(*guard, 2));
  EXPECT_EQ(alerts->shown.size(), 1u) << "nothing new since";
}

TEST_F(CrashGuardTest, ACrashLoopIsCriticalAndTheThirdButtonOpensTheNetworkSettings) {
  CrashWatchStatus status;
  status.safeMode = true;
  status.incidents = {{WatchdogIncident::Kind::filterCrashed, clock->now() - 5, false}};
  answerCheckIns(status);
  ASSERT_TRUE(connectAndSettle());
  auto guard = makeGuard();
  ASSERT_TRUE(checkedIn(*guard, 1));
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].title, "Corvane keeps stopping");
  EXPECT_EQ(alerts->shown[0].style, NoticeAlert::Style::critical);
  // While it is open, another status shows nothing more.
  status.incidents.push_back({WatchdogIncident::Kind::appCrashed, clock->now(), false});
  answerCheckIns(status);
  ASSERT_TRUE(checkedIn(*guard, 2));
  EXPECT_EQ(alerts->shown.size(), 1u);
  alerts->choose("Open Network Settings");
  EXPECT_EQ(desktop->calls, std::vector<std::string>{"network settings"});
}

TEST_F(CrashGuardTest, AStartAfterACrashShowsTheNoticeAfterEightSecondsWithoutTheFilter) {
  storeMarker(RunMarker{"318", *boot.bootedAt, Date{799995000}, true, std::nullopt});
  auto guard = makeGuard(false, false);
  guard->start();
  scheduler->advance(7s);
  EXPECT_TRUE(alerts->shown.empty());
  scheduler->advance(1s);
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].title, "Corvane stopped unexpectedly");
  EXPECT_TRUE(alerts->shown[0].message.starts_with("Corvane did not quit cleanly last time."));
  EXPECT_EQ(guard->appCrashedAt(), std::nullopt);
  EXPECT_EQ(defaults->doubleValue(CrashGuard::seenThroughKey), 799995000.0);
}

TEST_F(CrashGuardTest, TheUpgradeNoticeComesOnceAfterTheChoiceIsMarkedAsAnUpgrade) {
  ASSERT_TRUE(defaults->setBool(CrashGuard::onboardingCompletedKey, true));
  ASSERT_TRUE(connectAndSettle());
  auto guard = makeGuard();
  bool settingsOpened = false;
  guard->openSettings = [&] { settingsOpened = true; };
  ASSERT_TRUE(checkedIn(*guard, 1));
  EXPECT_TRUE(alerts->shown.empty()) << "the notice follows at a later answer";
  ASSERT_TRUE(pump([&] { return server->count("updateSettings:withReply:") == 1; }));
  for (const auto& received : server->received()) {
    if (received.frame.value("method", "") != "updateSettings:withReply:") continue;
    EXPECT_EQ(received.frame["args"][0]["crashResponseChoice"], "upgrade");
  }
  // The filter keeps what it was sent.
  FilterSettings upgraded = filterSettings;
  upgraded.crashResponseChoice = CrashResponseChoice::upgrade;
  server->answer("fetchSettingsWithReply:", json::to(upgraded));
  // Replies come in order: once this one is handed over, the reads behind the check-in were too.
  bool fetched = false;
  rulesLink->fetchSettings([&](std::optional<FilterSettings>) { fetched = true; });
  ASSERT_TRUE(pump([&] { return fetched; }));
  rules->receiveSettings(upgraded);

  ASSERT_TRUE(checkedIn(*guard, 2));
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].title, "Corvane no longer lets apps through when it stops");
  EXPECT_EQ(alerts->shown[0].message, upgradeNoticeText(CrashResponse::keepOpen));
  EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"Open Settings", "Close"}));
  EXPECT_EQ(defaults->boolValue(CrashGuard::upgradeNoticeShownKey), true) << "set before it opens";
  alerts->choose("Open Settings");
  EXPECT_TRUE(settingsOpened);

  ASSERT_TRUE(checkedIn(*guard, 3));
  EXPECT_EQ(alerts->shown.size(), 1u);
}

TEST_F(CrashGuardTest, AManagedCrashResponseStopsTheFailModeCheckAndIsRemembered) {
  ASSERT_TRUE(defaults->setBool(CrashGuard::onboardingCompletedKey, true));
  ASSERT_TRUE(connectAndSettle());
  auto guard = makeGuard();
  bool managed = true;
  guard->isManaged = [&] { return managed; };
  ASSERT_TRUE(checkedIn(*guard, 1));
  EXPECT_EQ(defaults->boolValue(CrashGuard::managedSeenKey), true);
  EXPECT_EQ(rules->settings().crashResponseChoice, CrashResponseChoice::unset);

  EXPECT_EQ(server->count("updateSettings:withReply:"), 0u);

  // No longer managed: the unset choice is recorded as the owner's and sent, without a notice.
  managed = false;
  ASSERT_TRUE(checkedIn(*guard, 2));
  ASSERT_TRUE(pump([&] { return server->count("updateSettings:withReply:") == 1; }));
  for (const auto& received : server->received()) {
    if (received.frame.value("method", "") != "updateSettings:withReply:") continue;
    EXPECT_EQ(received.frame["args"][0]["crashResponseChoice"], "owner");
  }
  ASSERT_TRUE(checkedIn(*guard, 3));
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(CrashGuardTest, AReportIsWrittenRedactedAndOfferedForOpeningMailingAndShowing) {
  std::filesystem::create_directories(folder.path() / "crashes");
  std::ofstream(folder.path() / "crashes" / "Corvane-2025.crash")
      << "Program: " << (folder.path() / "home").string() << "/bin/Corvane on ANNS-BOX\n";
  std::ofstream(folder.path() / "crashes" / "Safari-2025.crash") << "not ours\n";
  CrashWatchStatus status;
  status.incidents = {{WatchdogIncident::Kind::appCrashed, clock->now() - 60, false}};
  answerCheckIns(status);
  ASSERT_TRUE(connectAndSettle());
  auto guard = makeGuard();
  ASSERT_TRUE(checkedIn(*guard, 1));
  // Files are dated by the machine's clock, the report by the test's: date the log near it.
  const auto stamp = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(folder.path() / "crashes" / "Corvane-2025.crash", stamp);
  clock->setNow(Date::now());
  alerts->choose("Create Report");

  ASSERT_TRUE(guard->lastReport());
  const std::filesystem::path file = *guard->lastReport();
  EXPECT_EQ(file.parent_path(), places.reportFolder);
  EXPECT_EQ(file.filename(), CrashReport::fileName(clock->now()));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Corvane: 0.1.0 (318)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("== Diagnostic reports (1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Program: ~/bin/Corvane on HOST\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Safari"), std::string::npos);

  ASSERT_EQ(alerts->shown.size(), 2u);
  EXPECT_EQ(alerts->shown[1].title, "Report saved");
  EXPECT_EQ(alerts->shown[1].message,
            file.filename().string() +
                " is in ~/.local/state/corvane. It holds versions, the watchdog record and Corvane's crash logs, "
                "with your account name removed. Open it to check it before you send it to help@example.org.");
  EXPECT_EQ(alerts->shown[1].buttons,
            (std::vector<std::string>{"Open Report", "Email to Quillot", "Show in Files", "Close"}));
  alerts->choose("Email to Quillot");
  const std::string name = file.filename().string();
  EXPECT_EQ(desktop->calls, std::vector<std::string>{"mail help@example.org / Corvane problem report / " + name});

  desktop->calls.clear();
  desktop->composes = false;
  guard->emailReport(file);
  EXPECT_EQ(desktop->calls,
            (std::vector<std::string>{"mail help@example.org / Corvane problem report / " + name, "reveal " + name}));
}

TEST_F(CrashGuardTest, AReportThatCannotBeWrittenEndsWithoutASecondAlert) {
  std::filesystem::create_directories(places.reportFolder.parent_path());
  std::ofstream(places.reportFolder) << "a file where the folder should be";
  auto guard = makeGuard(false, false);
  guard->createReport();
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_EQ(guard->lastReport(), std::nullopt);
  EXPECT_EQ(logLines("writing report failed: ").size(), 1u);
}

// The report folder follows the XDG state home, which only an absolute value sets.
TEST(CrashGuardReportPlaces, ReportsAreWrittenInTheStateHomesCorvaneFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> stateHome;
    std::filesystem::path expected;  // relative to HOME unless absolute
  };
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("corvane-report-places-" + std::to_string(::getpid())) / "home";
  const std::filesystem::path absolute = home.parent_path() / "state";
  const Case cases[] = {
      {"absolute", absolute.string(), absolute / "corvane"},
      {"unset", std::nullopt, home / ".local" / "state" / "corvane"},
      {"relative", std::string("state"), home / ".local" / "state" / "corvane"},
  };
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  };
  const auto oldHome = saved("HOME");
  const auto oldState = saved("XDG_STATE_HOME");
  put("HOME", home.string());
  for (const Case& c : cases) {
    put("XDG_STATE_HOME", c.stateHome);
    const CrashGuard::ReportPlaces places = CrashGuard::ReportPlaces::fromSystem();
    EXPECT_EQ(places.reportFolder, c.expected) << c.what;
    ASSERT_FALSE(places.crashFolders.empty()) << c.what;
    EXPECT_EQ(places.crashFolders.front(), c.expected / "DiagnosticReports") << c.what;
  }
  put("HOME", oldHome);
  put("XDG_STATE_HOME", oldState);
}

// The fail-mode change wherever the user chooses: the response reaches the settings, the
// heartbeat follows it, and with a crash watch the check-in's answer becomes the guard's status.
TEST_F(CrashGuardTest, ChoosingTheFailModeSetsItHoldsTheHeartbeatAndChecksIn) {
  CrashWatchStatus answered;
  answered.response = CrashResponse::block;
  answered.blocking = true;
  answerCheckIns(answered);
  ASSERT_TRUE(connectAndSettle());
  auto guard = makeGuard();
  rules->receiveSettings(rules->settings());
  chooseFailMode(rules->crashResponseState(), *guard, CrashResponse::block);
  EXPECT_EQ(rules->settings().crashResponse, CrashResponse::block);
  EXPECT_EQ(rules->settings().crashResponseChoice, CrashResponseChoice::owner);
  EXPECT_EQ(activities->live, 1);
  ASSERT_TRUE(pump([&] { return answers >= 1; }));
  EXPECT_EQ(guard->status(), answered);

  // The same choice again: the heartbeat is looked at again and the check-in still runs.
  chooseFailMode(rules->crashResponseState(), *guard, CrashResponse::block);
  ASSERT_TRUE(pump([&] { return answers >= 2; }));
  EXPECT_EQ(server->count("appCheckInWithReply:"), 2u);
  EXPECT_EQ(activities->reasons.size(), 1u);
}

TEST_F(CrashGuardTest, ChoosingTheFailModeWithoutACrashWatchChecksNothingIn) {
  auto guard = makeGuard(false, false);
  rules->receiveSettings(rules->settings());
  chooseFailMode(rules->crashResponseState(), *guard, CrashResponse::block);
  EXPECT_EQ(activities->live, 1);
  chooseFailMode(rules->crashResponseState(), *guard, CrashResponse::keepOpen);
  EXPECT_EQ(rules->settings().crashResponse, CrashResponse::keepOpen);
  EXPECT_EQ(activities->live, 0);
  EXPECT_EQ(guard->status(), std::nullopt);
  EXPECT_EQ(answers, 0u);
}

}  // namespace
}  // namespace corvane
