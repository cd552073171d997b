// The Encrypted DNS pane: its rows for every state (fresh defaults, each transport, checking,
// installed, a change under way, a notice), the backing's stored choice, the reader run each time
// the pane is made, and the install and remove through the privileged command: one command each,
// the real program writing the drop-in, a sentence for each way they fail, demo mode changing
// nothing. The pane offscreen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QQuickItem>
#include <filesystem>

#include "SettingsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/settings/EncryptedDNSSettings.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const SettingsButton* button(const SettingsRowSpec* row, std::string_view action) {
  if (!row) return nullptr;
  for (const SettingsButton& candidate : row->buttons)
    if (candidate.action == action) return &candidate;
  return nullptr;
}

TEST(EncryptedDNSRows, FreshDefaultsOfferCloudflareOverTLSReadyToInstallAndSayWhyThereIsNoHTTPS) {
  const auto groups = encryptedDNSGroups({});
  const SettingsRowSpec* resolver = findRow(groups, "Resolver");
  const SettingsRowSpec* protocol = findRow(groups, "Protocol");
  ASSERT_NE(resolver, nullptr);
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(resolver->options.at(static_cast<std::size_t>(resolver->chosen)), "Cloudflare");
  // The one transport resolved has, shown, not offered as a choice that would install nothing.
  EXPECT_EQ(protocol->control, SettingsControl::text);
  EXPECT_EQ(protocol->value, "DNS over TLS");
  EXPECT_NE(protocol->help.find("HTTPS is not offered"), std::string::npos) << protocol->help;
  for (const SettingsGroupSpec& group : groups)
    for (const SettingsRowSpec& row : group.rows)
      for (const std::string& option : row.options) EXPECT_EQ(option.find("HTTPS"), std::string::npos) << option;
  const SettingsRowSpec* install = findRow(groups, "systemd-resolved");
  ASSERT_NE(install, nullptr);
  EXPECT_TRUE(button(install, EncryptedDNSActions::install)->enabled) << "a fresh install can install";
  EXPECT_NE(install->help.find("every domain"), std::string::npos) << install->help;
  EXPECT_FALSE(button(install, EncryptedDNSActions::remove)->enabled);
  EXPECT_EQ(findRow(groups, "Status")->value, "Checking…");
}

TEST(EncryptedDNSRows, StatesTable) {
  struct Case {
    const char* name;
    EncryptedDNSInputs inputs;
    std::string status;
    bool checkEnabled;
    bool installEnabled;
    std::string installTitle;
    bool removeEnabled;
    bool pickerEnabled;
    bool saysWhatIsNeeded;
  };
  const Case cases[] = {
      {"off", {.resolvedInUse = true, .active = false}, "Off", true, true, "Install", false, true, false},
      {"on, installed",
       {.resolvedInUse = true, .active = true, .installed = true},
       "On",
       true,
       true,
       "Install Again",
       true,
       true,
       false},
      {"checking", {}, "Checking…", false, true, "Install", false, true, false},
      {"working",
       {.active = false, .installed = true, .working = true},
       "Off",
       false,
       false,
       "Install Again",
       false,
       false,
       false},
      {"resolved not in use",
       {.resolvedInUse = false, .active = false},
       "Off",
       true,
       false,
       "Install",
       false,
       true,
       true},
      {"resolved not in use, installed before",
       {.resolvedInUse = false, .active = false, .installed = true},
       "Off",
       true,
       false,
       "Install Again",
       true,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto groups = encryptedDNSGroups(c.inputs);
    const SettingsRowSpec* status = findRow(groups, "Status");
    const SettingsRowSpec* install = findRow(groups, "systemd-resolved");
    ASSERT_NE(status, nullptr);
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(status->value, c.status);
    EXPECT_EQ(button(status, EncryptedDNSActions::check)->enabled, c.checkEnabled);
    EXPECT_EQ(button(install, EncryptedDNSActions::install)->enabled, c.installEnabled);
    EXPECT_EQ(button(install, EncryptedDNSActions::install)->title, c.installTitle);
    EXPECT_EQ(button(install, EncryptedDNSActions::remove)->enabled, c.removeEnabled);
    EXPECT_EQ(findRow(groups, "Resolver")->enabled, c.pickerEnabled);
    const SettingsRowSpec* needed = findRow(groups, encryptedDNSNeededLabel);
    ASSERT_EQ(needed != nullptr, c.saysWhatIsNeeded);
    if (needed) {
      EXPECT_NE(needed->help.find("Install systemd-resolved (apt install systemd-resolved)"), std::string::npos);
      EXPECT_EQ(needed->symbol, "exclamationmark.triangle");
    }
  }
}

TEST(EncryptedDNSRows, AnUnknownResolverIsCloudflareAndEveryPresetBuildsADropIn) {
  EXPECT_EQ(encryptedDNSResolver("nonesuch").id, "cloudflare");
  const auto groups = encryptedDNSGroups({.resolverID = "nonesuch"});
  EXPECT_EQ(findRow(groups, "Resolver")->chosen, 0);
  for (const DNSResolver& resolver : encryptedDNSResolvers()) {
    const auto profile = DNSResolver::configurationProfile(resolver, true);
    ASSERT_TRUE(profile.has_value()) << resolver.id;
    EXPECT_NE(profile->find("#" + resolver.dotHost), std::string::npos) << resolver.id;
    EXPECT_NE(profile->find("DNSOverTLS=yes"), std::string::npos) << resolver.id;
  }
}

TEST(EncryptedDNSRows, ANoticeIsItsOwnRowAndNoBackingSaysNotAvailableYet) {
  const auto failed = encryptedDNSGroups({.notice = EncryptedDNSNotice{"It failed.", true}});
  const SettingsRowSpec* notice = findRow(failed, encryptedDNSNoticeLabel);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->help, "It failed.");
  EXPECT_EQ(notice->symbol, "exclamationmark.triangle");
  EXPECT_EQ(notice->symbolTone, Tone::Amber);
  EXPECT_EQ(
      findRow(encryptedDNSGroups({.notice = EncryptedDNSNotice{"Done.", false}}), encryptedDNSNoticeLabel)->symbol,
      "checkmark");
  EXPECT_EQ(findRow(encryptedDNSGroups({}), encryptedDNSNoticeLabel), nullptr);
  const auto none = encryptedDNSGroups({.available = false});
  ASSERT_EQ(none.size(), 1U);
  ASSERT_EQ(none[0].rows.size(), 1U);
  EXPECT_EQ(none[0].rows[0].value, notAvailableYet);
}

// Records each command and answers from a script.
class ScriptedPrivileged : public PrivilegedCommand {
 public:
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    commands.push_back(command);
    if (answers.empty()) return {};
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<std::vector<std::string>> commands;
  std::vector<std::expected<void, PrivilegedCommandError>> answers;
};

// Runs the command itself, as pkexec would once the password is given, with the program's test
// places; counts the runs, each one password.
class DirectPrivileged : public PrivilegedCommand {
 public:
  explicit DirectPrivileged(std::vector<std::string> environment) : environment_(std::move(environment)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    ++runs;
    SubprocessOptions options;
    options.environment = environment_;
    const auto result = Subprocess::run(command.front(), {command.begin() + 1, command.end()}, options);
    if (!result) return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, ""});
    if (result->succeeded()) return {};
    std::string message = result->errorOutput;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, message});
  }
  int runs = 0;

 private:
  std::vector<std::string> environment_;
};

class EncryptedDNSBacking : public ::testing::Test {
 protected:
  EncryptedDNSSettings::Setup setup() {
    return {.defaults = defaults,
            .privileged = privileged,
            .mainThread = scheduler,
            .reader =
                [this] {
                  ++reads;
                  return inEffect;
                },
            .resolvedInUse =
                [this] {
                  ++inUseReads;
                  return resolvedInUse;
                },
            .background = [](std::function<void()> work) { work(); },
            .dropInFolder = folder / "resolved.conf.d",
            .program = "/usr/libexec/corvane/corvane-dns-setting"};
  }
  std::string noticeText(const EncryptedDNSSettings& settings) {
    const auto notice = settings.inputs().notice;
    return notice ? notice->text : "";
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  std::shared_ptr<ScriptedPrivileged> privileged = std::make_shared<ScriptedPrivileged>();
  int reads = 0;
  bool inEffect = false;
  int inUseReads = 0;
  bool resolvedInUse = true;
};

TEST_F(EncryptedDNSBacking, TheChoiceIsStoredAndReadBackAndOutOfRangeChangesNothing) {
  {
    EncryptedDNSSettings settings(setup());
    EXPECT_EQ(settings.inputs().resolverID, "cloudflare");
    settings.chooseResolver(1);
    settings.chooseResolver(99);
    settings.chooseResolver(-1);
  }
  EXPECT_EQ(defaults->stringValue(dnsResolverKey), "quad9");
  EncryptedDNSSettings again(setup());
  EXPECT_EQ(again.inputs().resolverID, "quad9");
}

TEST_F(EncryptedDNSBacking, CheckShowsCheckingUntilTheReaderAnswersOnTheMainThread) {
  inEffect = true;
  EncryptedDNSSettings settings(setup());
  settings.check();
  EXPECT_EQ(settings.inputs().active, std::nullopt);
  EXPECT_EQ(settings.inputs().resolvedInUse, std::nullopt);
  scheduler->runPending();
  EXPECT_EQ(settings.inputs().active, true);
  EXPECT_EQ(settings.inputs().resolvedInUse, true);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(inUseReads, 1);
}

TEST_F(EncryptedDNSBacking, InstallAndRemoveAreOneCommandEachNamingTheResolversFields) {
  inEffect = true;
  EncryptedDNSSettings settings(setup());
  settings.chooseResolver(2);
  settings.install();
  EXPECT_TRUE(settings.inputs().working);
  scheduler->runPending();
  ASSERT_EQ(privileged->commands.size(), 1U) << "one password";
  EXPECT_EQ(
      privileged->commands[0],
      (std::vector<std::string>{"/usr/libexec/corvane/corvane-dns-setting", "install", "google", "Google Public DNS",
                                "dns.google", "8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"}));
  EXPECT_FALSE(settings.inputs().working);
  EXPECT_EQ(noticeText(settings), "Installed: lookups go to Google Public DNS over TLS.");
  EXPECT_EQ(settings.inputs().active, true);

  inEffect = false;
  settings.remove();
  scheduler->runPending();
  ASSERT_EQ(privileged->commands.size(), 2U);
  EXPECT_EQ(privileged->commands[1], (std::vector<std::string>{"/usr/libexec/corvane/corvane-dns-setting", "remove"}));
  EXPECT_EQ(noticeText(settings), "Removed: systemd-resolved no longer takes Corvane's encrypted DNS setting.");
  EXPECT_EQ(settings.inputs().active, false);
}

TEST_F(EncryptedDNSBacking, TheProgramWritesWhatThePaneChoseAndTakesItOutWithOnePasswordEach) {
  const fs::path etc = folder / "etc";
  fs::create_directory(etc);
  ASSERT_TRUE(writeFileAtomically(etc / "filter.json", R"({"ownerUID": )" + std::to_string(::getuid()) + "}", 0644));
  auto direct = std::make_shared<DirectPrivileged>(std::vector<std::string>{
      "CORVANE_ETC_DIR=" + etc.string(), "CORVANE_RESOLVED_DROPIN_DIR=" + (folder / "resolved.conf.d").string(),
      "CORVANE_SYSTEMCTL=/bin/true"});
  auto real = setup();
  real.privileged = direct;
  real.program = CORVANE_DNS_SETTING_EXECUTABLE;
  inEffect = true;
  EncryptedDNSSettings settings(real);
  settings.chooseResolver(1);
  settings.install();
  scheduler->runPending();
  EXPECT_EQ(direct->runs, 1);
  EXPECT_EQ(noticeText(settings), "Installed: lookups go to Quad9 over TLS.");
  EXPECT_TRUE(settings.inputs().installed);
  EXPECT_EQ(readFile(settings.dropInFile()).value_or(""),
            DNSResolver::configurationProfile(encryptedDNSResolvers()[1], true));

  settings.remove();
  scheduler->runPending();
  EXPECT_EQ(direct->runs, 2);
  EXPECT_FALSE(settings.inputs().installed);
  EXPECT_FALSE(fs::exists(settings.dropInFile()));

  // Refused by the program (a folder where the file goes): its own sentence, and nothing written.
  fs::create_directory(settings.dropInFile());
  settings.install();
  scheduler->runPending();
  EXPECT_EQ(noticeText(settings), "The file " + settings.dropInFile().string() +
                                      " is not a regular file, so it was left alone. Remove it, then try again.");
  EXPECT_TRUE(fs::is_empty(settings.dropInFile()));
}

TEST_F(EncryptedDNSBacking, FailuresTable) {
  using Kind = PrivilegedCommandError::Kind;
  struct Case {
    const char* name;
    std::expected<void, PrivilegedCommandError> answer;
    bool installing;
    std::string notice;
  };
  const auto fail = [](Kind kind, std::string message) {
    return std::expected<void, PrivilegedCommandError>(std::unexpect, PrivilegedCommandError{kind, message});
  };
  const std::vector<Case> cases = {
      {"install dismissed", fail(Kind::cancelled, ""), true,
       "The password dialog was closed, so encrypted DNS was not installed."},
      {"the program's sentence",
       fail(Kind::failed,
            "The setting was written, but systemd-resolved could not be restarted: Unit failed. It takes effect when "
            "systemd-resolved next starts."),
       true,
       "The setting was written, but systemd-resolved could not be restarted: Unit failed. It takes effect when "
       "systemd-resolved next starts."},
      {"pkexec's words", fail(Kind::failed, "Error executing command as another user: Not authorized"), true,
       "Encrypted DNS was not installed: Error executing command as another user: Not authorized."},
      {"no words", fail(Kind::failed, ""), true, "Encrypted DNS was not installed."},
      {"written, not in effect",
       {},
       true,
       "Installed, but encrypted DNS is not in effect: systemd-resolved may not be running, or another program "
       "manages this computer's DNS."},
      {"remove dismissed", fail(Kind::cancelled, ""), false,
       "The password dialog was closed, so the setting was not removed."},
      {"remove refused", fail(Kind::failed, "Cannot run program /usr/libexec/corvane/corvane-dns-setting"), false,
       "The setting was not removed: Cannot run program /usr/libexec/corvane/corvane-dns-setting."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    privileged->commands.clear();
    privileged->answers = {c.answer};
    EncryptedDNSSettings settings(setup());
    c.installing ? settings.install() : settings.remove();
    scheduler->runPending();
    EXPECT_EQ(privileged->commands.size(), 1U);
    const auto notice = settings.inputs().notice;
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->isError);
    EXPECT_EQ(notice->text, c.notice);
    EXPECT_FALSE(settings.inputs().working);
  }
}

TEST_F(EncryptedDNSBacking, DemoModeRemembersTheChangeForTheRunAndReadsItAsInEffect) {
  auto demo = setup();
  demo.isDemo = true;
  demo.reader = nullptr;
  EncryptedDNSSettings settings(demo);
  settings.check();
  scheduler->runPending();
  EXPECT_EQ(settings.inputs().active, false);
  EXPECT_EQ(settings.inputs().resolvedInUse, true) << "the demo's computer has resolved";
  settings.install();
  scheduler->runPending();
  EXPECT_TRUE(settings.inputs().installed);
  EXPECT_EQ(settings.inputs().active, true);
  EXPECT_EQ(noticeText(settings), "Installed: lookups go to Cloudflare over TLS.");
  EXPECT_FALSE(fs::exists(settings.dropInFile())) << "nothing on the machine";
  settings.remove();
  scheduler->runPending();
  EXPECT_FALSE(settings.inputs().installed);
  EXPECT_EQ(settings.inputs().active, false);
  // A dismissed dialog changes nothing in the demo either.
  privileged->answers = {std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""})};
  settings.install();
  scheduler->runPending();
  EXPECT_FALSE(settings.inputs().installed);
}

TEST_F(EncryptedDNSBacking, NothingRunsWhereResolvedIsNotInUseOrWithoutAPrivilegedCommand) {
  resolvedInUse = false;
  EncryptedDNSSettings elsewhere(setup());
  elsewhere.check();
  scheduler->runPending();
  const auto groups = encryptedDNSGroups(elsewhere.inputs());
  const SettingsRowSpec* install = findRow(groups, "systemd-resolved");
  ASSERT_NE(install, nullptr);
  EXPECT_FALSE(button(install, EncryptedDNSActions::install)->enabled);
  elsewhere.install();
  scheduler->runPending();
  EXPECT_TRUE(privileged->commands.empty());
  EXPECT_EQ(noticeText(elsewhere),
            "This computer's lookups do not go through systemd-resolved, so encrypted DNS was not installed.");

  resolvedInUse = true;
  auto without = setup();
  without.privileged = nullptr;
  EncryptedDNSSettings none(without);
  none.install();
  none.remove();
  scheduler->runPending();
  EXPECT_EQ(noticeText(none), "This copy of Corvane cannot change system settings, so the setting was not removed.");
}

TEST_F(EncryptedDNSBacking, AResultAfterTheBackingIsGoneIsDropped) {
  auto settings = std::make_unique<EncryptedDNSSettings>(setup());
  settings->remove();
  settings.reset();
  scheduler->runPending();
  ASSERT_EQ(privileged->commands.size(), 1U);
}

TEST_F(EncryptedDNSBacking, ThePaneReadsTheStateEachTimeItIsMadeAndItsControlsReachTheBacking) {
  testing::FakeSettingsEnvironment env;
  EncryptedDNSSettings settings(setup());
  env.dnsSettings = &settings;
  SettingsViewModel model(&env);
  EXPECT_EQ(reads, 0) << "not read until the pane is shown";
  int redrawn = 0;
  int replaced = 0;
  QObject::connect(&model, &SettingsViewModel::groupsChanged, [&] { ++redrawn; });
  QObject::connect(&model, &SettingsViewModel::paneReplaced, [&] { ++replaced; });
  model.select("dns");
  EXPECT_EQ(redrawn, 0) << "the old pane is not given the new rows";
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(findRow(encryptedDNSGroups(settings.inputs()), "Status")->value, "Checking…");
  scheduler->runPending();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(redrawn, 1) << "the answer redraws the pane once";
  model.act(EncryptedDNSActions::resolver, 1);
  EXPECT_EQ(defaults->stringValue(dnsResolverKey), "quad9");
  model.act(EncryptedDNSActions::install, true);
  scheduler->runPending();
  ASSERT_EQ(privileged->commands.size(), 1U) << "a fresh pane installs over TLS";
  EXPECT_EQ(privileged->commands[0].at(2), "quad9");
  model.select("about");
  model.select("dns");
  scheduler->runPending();
  EXPECT_EQ(reads, 3) << "once after installing, once for the pane made again";
}

TEST_F(EncryptedDNSBacking, ThePaneOffscreenShowsItsStatesInsideTheWindow) {
  testing::FakeSettingsEnvironment env;
  EncryptedDNSSettings settings(setup());
  env.dnsSettings = &settings;
  env.pane = SettingsPane::dns;
  SettingsViewModel model(&env);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Settings", "SettingsView", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(1000, 900);
  qobject_cast<QQuickItem*>(view.root())->setSize(QSizeF(1000, 900));
  view.settle();
  EXPECT_EQ(view.property("settingsRow_Status", "visible").toBool(), true);
  EXPECT_EQ(view.property("settingsRow_Resolver", "visible").toBool(), true);
  view.grab("settings-dns-checking.png");
  scheduler->runPending();
  privileged->answers = {std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""})};
  model.act(EncryptedDNSActions::install, true);
  scheduler->runPending();
  view.settle();
  QQuickItem* row = view.find<QQuickItem>("settingsRow_Last change");
  ASSERT_NE(row, nullptr);
  QQuickItem* help = nullptr;
  for (QQuickItem* item : row->findChildren<QQuickItem*>("settingsRowHelp")) help = item;
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->property("text").toString(),
            QStringLiteral("The password dialog was closed, so encrypted DNS was not installed."));
  const QRectF box = help->mapRectToScene(QRectF(0, 0, help->width(), help->height()));
  EXPECT_LE(box.right(), 1000) << "the sentence fits the window";
  view.grab("settings-dns-failed.png");
}

TEST_F(EncryptedDNSBacking, ThePaneOffscreenSaysWhatIsNeededWhereResolvedIsNotInUse) {
  resolvedInUse = false;
  testing::FakeSettingsEnvironment env;
  EncryptedDNSSettings settings(setup());
  env.dnsSettings = &settings;
  env.pane = SettingsPane::dns;
  SettingsViewModel model(&env);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Settings", "SettingsView", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(1000, 900);
  qobject_cast<QQuickItem*>(view.root())->setSize(QSizeF(1000, 900));
  scheduler->runPending();
  view.settle();
  QQuickItem* row = view.find<QQuickItem>(QStringLiteral("settingsRow_") + encryptedDNSNeededLabel);
  ASSERT_NE(row, nullptr);
  QQuickItem* help = nullptr;
  for (QQuickItem* item : row->findChildren<QQuickItem*>("settingsRowHelp")) help = item;
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->property("text").toString().contains(QStringLiteral("apt install systemd-resolved")));
  const QRectF box = help->mapRectToScene(QRectF(0, 0, help->width(), help->height()));
  EXPECT_LE(box.right(), 1000) << "the sentence fits the window";
  EXPECT_FALSE(view.property("rowButton_Install", "enabled").toBool());
  view.grab("settings-dns-no-resolved.png");
}

}  // namespace
}  // namespace corvane
