// Protection off and on from the General pane against the installed filter on the netfilter host,
// as root, in a client namespace of the test's own: the pane's switch goes through the filter
// controller, the systemd services and the real switch program (as the owner runs it, outside
// pkexec, on the filter's configuration folder), the filter follows content-filter.json, and a
// program a rule denies is refused while protection is on, connects while it is off, and is
// refused again once it is back on. Nothing reaches the machine's own network or its units.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/settings/GeneralSettingsRows.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"
#include "corvane/app/shell/AppSettingsEnvironment.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/EnvironmentWiring.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/SystemdUnitServices.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* clientAddress = "10.239.0.1";
constexpr const char* serverAddress = "10.239.0.2";
constexpr std::uint16_t webPort = 8080;
constexpr const char* curl = "/usr/bin/curl";

// The switch program as pkexec runs it for the owner, but outside pkexec so that its test
// setting points it at the filter's folder; what it says on failure becomes the refusal.
SystemdServicesOptions::ProtectionSwitch switchProgramOn(const fs::path& etc, std::vector<std::string>& asked) {
  return [etc, &asked](const std::string& argument) -> std::expected<void, PrivilegedCommandError> {
    asked.push_back(argument);
    SubprocessOptions options;
    options.environment = {"CORVANE_ETC_DIR=" + etc.string()};
    const auto result = Subprocess::run(CORVANE_FILTER_SWITCH_EXECUTABLE, {argument}, options);
    if (!result)
      return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, result.error().message});
    if (result->succeeded()) return {};
    return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, result->errorOutput});
  };
}

class ProtectionSwitchNetfilterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    if (!fs::exists(curl)) GTEST_SKIP() << "curl is not installed";
    namespaces.emplace(clientAddress, serverAddress);
    ASSERT_TRUE(namespaces->ok()) << namespaces->error();
    if (auto missing = testing::netfilterMissingIn(namespaces->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    web.emplace(namespaces->server.name(), serverAddress, webPort);
    ASSERT_TRUE(web->ok()) << "the test server could not listen in its namespace";

    daemon = testing::startFilterForApplication(
        folder.path() / "filter", testing::FilterDaemon::Options{
                                      "netfilter", namespaces->client.name(), {}, CORVANE_INSTALLED_FILTER_EXECUTABLE});
    ASSERT_NE(daemon, nullptr);
    ASSERT_TRUE(daemon->waitForLog("filter started")) << daemon->log();
    ASSERT_NE(daemon->log().find("filter host backend: netfilter"), std::string::npos) << daemon->log();
    // Installed and switched on, as the package leaves it; the owner is this test's user.
    ASSERT_TRUE(writeFileAtomically(contentfilterfile::path(daemon->etc),
                                    R"({"description":"Corvane","enabled":true,"filterSockets":true})", 0644));
    ASSERT_TRUE(
        writeFileAtomically(daemon->etc / "filter.json", "{\"ownerUID\": " + std::to_string(::getuid()) + "}", 0644));

    // The filter finds the other end of its service's connections in its own namespace.
    inNamespace.emplace(namespaces->client.name());
    ASSERT_TRUE(inNamespace->entered());

    // This machine's services on the filter's folder, as a user who is not root: protection
    // switches through the switch program. systemctl answers that the unit runs.
    SystemdServicesOptions options;
    options.etcDirectory = daemon->etc;
    options.systemdRunDirectory = folder.path() / "no-systemd";
    options.effectiveUID = 1000;
    options.configurationPollInterval = 100ms;
    options.protectionSwitch = switchProgramOn(daemon->etc, switched);
    options.runner = [](const fs::path&, const std::vector<std::string>&,
                        const SubprocessOptions&) -> std::expected<SubprocessResult, SubprocessError> {
      SubprocessResult result;
      result.output = "LoadState=loaded\nActiveState=active\nUnitFileState=enabled\n";
      return result;
    };
    options.worker = worker;
    const auto services = std::make_shared<SystemdUnitServices>(mainThread, std::move(options));
    const auto defaults =
        std::make_shared<UserDefaults>(folder.path() / "defaults.json", std::make_shared<SystemClock>());
    // This build's filter counts as activated: nothing asks systemd to start it again.
    (void)defaults->setString(AppCentres::activatedFilterVersionKey, "");
    app = std::make_unique<CorvaneApp>(testing::applicationEnvironment(folder.path(), mainThread, services, defaults));
    AppModel& model = app->model();
    ASSERT_NE(model.centres().client(), nullptr);
    ASSERT_TRUE(until([&] {
      return model.centres().client()->isConnected() && model.centres().rules().hasFilterSettings();
    })) << daemon->log();

    // The program the owner denied.
    Rule rule;
    rule.id = Uuid::random();
    rule.app = AppMatcher::path(curl);
    rule.action = Verdict::deny;
    rule.createdAt = Date{700000000};
    model.centres().rules().setRules({rule});
    ASSERT_TRUE(until([&] {
      return testing::fileText(daemon->group / "rules.json").find(rule.id.text()) != std::string::npos;
    })) << daemon->log();

    settingsEnvironment =
        std::make_unique<AppSettingsEnvironment>(settingsEnvironmentParts(model, &app->interface(), &onboarding));
    settings = std::make_unique<SettingsViewModel>(settingsEnvironment.get());
    settings->select(QStringLiteral("general"));
  }

  void TearDown() override {
    settings.reset();
    settingsEnvironment.reset();
    if (app) app->model().centres().quit(CrashGuard::QuitRequest::ownQuit);
    app.reset();
    inNamespace.reset();
    daemon.reset();
    web.reset();
    namespaces.reset();
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testing::processEventsUntil(done, limit);
  }

  // What curl printed for the server from the client namespace: the address it reached and its
  // exit code. The server only counts, so it stops a second after connecting.
  std::string curlToServer() {
    return namespaces->client.shell(std::string(curl) +
                                    " -s -o /dev/null --connect-timeout 5 --max-time 1 -w %{remote_ip} http://" +
                                    serverAddress + ":" + std::to_string(webPort) + "/; echo \" exit $?\"");
  }

  // curl's connection is refused by the filter and never reaches the server, which listens.
  void expectRefused(const char* when) {
    SCOPED_TRACE(when);
    const std::uint64_t before = web->accepted();
    const std::string printed = curlToServer();
    EXPECT_NE(printed.find("exit 7"), std::string::npos) << printed << "\n" << daemon->log();
    EXPECT_EQ(web->accepted(), before) << "the refused connection reached its server";
  }

  // What the filter reads from its configuration now; none for a file it ignores.
  std::optional<bool> configuredOn() const {
    return contentfilterfile::read(contentfilterfile::path(daemon->etc), ::geteuid()).enabled();
  }

  bool paneShows(bool on, ProtectionState status) const {
    const GeneralInputs shown = settings->generalInputs();
    return shown.switchOn == on && shown.status == status;
  }

  testing::TempFolder folder;
  std::optional<testing::LinkedNamespaces> namespaces;
  std::optional<testing::CountingServer> web;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::optional<testing::ThreadInNamespace> inNamespace;
  std::vector<std::string> switched;
  SchedulerPtr worker = std::make_shared<ThreadScheduler>("test.services");
  std::shared_ptr<MainThreadScheduler> mainThread = std::make_shared<MainThreadScheduler>();
  std::unique_ptr<CorvaneApp> app;
  OnboardingCoordinator onboarding;
  std::unique_ptr<AppSettingsEnvironment> settingsEnvironment;
  std::unique_ptr<SettingsViewModel> settings;
};

TEST_F(ProtectionSwitchNetfilterEndToEnd, OffFromTheGeneralPaneLetsADeniedProgramConnectAndOnRefusesItAgain) {
  ASSERT_TRUE(until([&] { return paneShows(true, ProtectionState::protected_); }))
      << "status " << static_cast<int>(settings->generalInputs().status) << "\n"
      << daemon->log();
  expectRefused("protected");

  settings->act(QString::fromUtf8(GeneralActions::protection), false);
  ASSERT_TRUE(until([&] { return paneShows(false, ProtectionState::off); }))
      << "status " << static_cast<int>(settings->generalInputs().status);
  EXPECT_EQ(switched, std::vector<std::string>{"off"});
  EXPECT_EQ(configuredOn(), false);
  ASSERT_TRUE(daemon->waitForLog("content filter turned off by its configuration")) << daemon->log();
  ASSERT_TRUE(daemon->waitForLog("netfilter filter host stopped")) << daemon->log();
  {
    // Off: the denied program reaches its server.
    const std::uint64_t before = web->accepted();
    const std::string printed = curlToServer();
    EXPECT_NE(printed.find(serverAddress), std::string::npos) << printed << "\n" << daemon->log();
    EXPECT_EQ(printed.find("exit 7"), std::string::npos) << printed;
    EXPECT_GE(web->acceptedOnce(before + 1), before + 1) << printed;
  }
  EXPECT_TRUE(app->model().centres().client()->isConnected()) << "the filter's service stays up while it is off";

  settings->act(QString::fromUtf8(GeneralActions::protection), true);
  ASSERT_TRUE(until([&] { return paneShows(true, ProtectionState::protected_); }))
      << "status " << static_cast<int>(settings->generalInputs().status) << "\n"
      << daemon->log();
  EXPECT_EQ(switched, (std::vector<std::string>{"off", "on"}));
  EXPECT_EQ(configuredOn(), true);
  ASSERT_TRUE(daemon->waitForLog("content filter turned on by its configuration")) << daemon->log();
  // The fresh host's tables are in place once it says it started a second time.
  ASSERT_TRUE(daemon->waitForLog("netfilter filter host started", 2)) << daemon->log();
  expectRefused("protected again");
  EXPECT_EQ(app->model().centres().controller().filterError(), std::nullopt);
}

}  // namespace
}  // namespace corvane
