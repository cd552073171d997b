// The Encrypted DNS pane: its rows for every state (fresh defaults, each transport, checking,
// installed, a change under way, a notice), the backing's stored choice, the reader run each time
// the pane is made, and the install and remove through the privileged command: the argument
// vectors, the file install(1) copies, and a sentence for each way they fail. The pane offscreen.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SettingsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/settings/EncryptedDNSSettings.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const SettingsButton* button(const SettingsRowSpec* row, std::string_view action) {
  if (!row) return nullptr;
  for (const SettingsButton& candidate : row->buttons)
    if (candidate.action == action) return &candidate;
  return nullptr;
}

TEST(EncryptedDNSRows, FreshDefaultsChooseCloudflareOverHTTPSWithNothingToInstall) {
  const auto groups = encryptedDNSGroups({});
  const SettingsRowSpec* resolver = findRow(groups, "Resolver");
  const SettingsRowSpec* protocol = findRow(groups, "Protocol");
  ASSERT_NE(resolver, nullptr);
  ASSERT_NE(protocol, nullptr);
  EXPECT_EQ(resolver->options.at(static_cast<std::size_t>(resolver->chosen)), "Cloudflare");
  EXPECT_EQ(protocol->options.at(static_cast<std::size_t>(protocol->chosen)), "DNS over HTTPS");
  const SettingsRowSpec* install = findRow(groups, "systemd-resolved");
  ASSERT_NE(install, nullptr);
  EXPECT_FALSE(button(install, EncryptedDNSActions::install)->enabled) << "resolved has no DNS over HTTPS";
  EXPECT_NE(install->help.find("Choose DNS over TLS"), std::string::npos);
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
    bool pickersEnabled;
  };
  const Case cases[] = {
      {"tls off", {.protocolRaw = "tls", .active = false}, "Off", true, true, "Install", false, true},
      {"tls on, installed",
       {.protocolRaw = "tls", .active = true, .installed = true},
       "On",
       true,
       true,
       "Install Again",
       true,
       true},
      {"https installed", {.active = true, .installed = true}, "On", true, false, "Install Again", true, true},
      {"checking", {.protocolRaw = "tls"}, "Checking…", false, true, "Install", false, true},
      {"working",
       {.protocolRaw = "tls", .active = false, .installed = true, .working = true},
       "Off",
       false,
       false,
       "Install Again",
       false,
       false},
  };
  for (const Case& c : cases) {
    const auto groups = encryptedDNSGroups(c.inputs);
    const SettingsRowSpec* status = findRow(groups, "Status");
    const SettingsRowSpec* install = findRow(groups, "systemd-resolved");
    ASSERT_NE(status, nullptr) << c.name;
    ASSERT_NE(install, nullptr) << c.name;
    EXPECT_EQ(status->value, c.status) << c.name;
    EXPECT_EQ(button(status, EncryptedDNSActions::check)->enabled, c.checkEnabled) << c.name;
    EXPECT_EQ(button(install, EncryptedDNSActions::install)->enabled, c.installEnabled) << c.name;
    EXPECT_EQ(button(install, EncryptedDNSActions::install)->title, c.installTitle) << c.name;
    EXPECT_EQ(button(install, EncryptedDNSActions::remove)->enabled, c.removeEnabled) << c.name;
    EXPECT_EQ(findRow(groups, "Resolver")->enabled, c.pickersEnabled) << c.name;
    EXPECT_EQ(findRow(groups, "Protocol")->enabled, c.pickersEnabled) << c.name;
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

// Records each command, and the content of the file install(1) is given, and answers from a script.
class ScriptedPrivileged : public PrivilegedCommand {
 public:
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    commands.push_back(command);
    if (command.size() > 6 && command[0] == "/usr/bin/install") {
      std::ifstream in(command[6]);
      std::stringstream text;
      text << in.rdbuf();
      copied = text.str();
      copiedFrom = command[6];
      folderPermissions = fs::status(copiedFrom.parent_path()).permissions() & fs::perms::all;
    }
    if (answers.empty()) return {};
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<std::vector<std::string>> commands;
  std::vector<std::expected<void, PrivilegedCommandError>> answers;
  std::string copied;
  fs::path copiedFrom;
  fs::perms folderPermissions = fs::perms::none;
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
            .background = [](std::function<void()> work) { work(); },
            .dropInFolder = folder / "resolved.conf.d"};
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
};

TEST_F(EncryptedDNSBacking, TheChoiceIsStoredAndReadBackAndOutOfRangeChangesNothing) {
  {
    EncryptedDNSSettings settings(setup());
    EXPECT_EQ(settings.inputs().resolverID, "cloudflare");
    EXPECT_EQ(settings.inputs().protocolRaw, "https");
    settings.chooseResolver(1);
    settings.chooseProtocol(1);
    settings.chooseResolver(99);
    settings.chooseProtocol(-1);
  }
  EXPECT_EQ(defaults->stringValue(dnsResolverKey), "quad9");
  EXPECT_EQ(defaults->stringValue(dnsProtocolKey), "tls");
  EncryptedDNSSettings again(setup());
  EXPECT_EQ(again.inputs().resolverID, "quad9");
  EXPECT_TRUE(usesTLS(again.inputs().protocolRaw));
}

TEST_F(EncryptedDNSBacking, CheckShowsCheckingUntilTheReaderAnswersOnTheMainThread) {
  inEffect = true;
  EncryptedDNSSettings settings(setup());
  settings.check();
  EXPECT_EQ(settings.inputs().active, std::nullopt);
  scheduler->runPending();
  EXPECT_EQ(settings.inputs().active, true);
  EXPECT_EQ(reads, 1);
}

TEST_F(EncryptedDNSBacking, InstallCopiesTheDropInFromAPrivateFolderThenRestartsResolved) {
  inEffect = true;
  EncryptedDNSSettings settings(setup());
  settings.chooseResolver(2);
  settings.chooseProtocol(1);
  settings.install();
  EXPECT_TRUE(settings.inputs().working);
  scheduler->runPending();
  ASSERT_EQ(privileged->commands.size(), 2U);
  const auto& copy = privileged->commands[0];
  EXPECT_EQ(copy, (std::vector<std::string>{"/usr/bin/install", "-D", "-m", "0644", "-T", "--",
                                            privileged->copiedFrom.string(), settings.dropInFile().string()}));
  EXPECT_EQ(privileged->copied, DNSResolver::configurationProfile(encryptedDNSResolvers()[2], true));
  EXPECT_EQ(privileged->commands[1],
            (std::vector<std::string>{"/usr/bin/systemctl", "try-restart", "systemd-resolved.service"}));
  EXPECT_EQ(privileged->folderPermissions, fs::perms::owner_all) << "the user's own folder";
  EXPECT_FALSE(fs::exists(privileged->copiedFrom.parent_path())) << "the private folder is removed";
  EXPECT_FALSE(settings.inputs().working);
  EXPECT_EQ(noticeText(settings), "Installed: lookups go to Google Public DNS over TLS.");
  EXPECT_EQ(settings.inputs().active, true);
}

TEST_F(EncryptedDNSBacking, FailuresTable) {
  using Kind = PrivilegedCommandError::Kind;
  struct Case {
    const char* name;
    std::vector<std::expected<void, PrivilegedCommandError>> answers;
    bool installing;
    std::size_t commandsRun;
    std::string notice;
  };
  const auto fail = [](Kind kind, std::string message) {
    return std::expected<void, PrivilegedCommandError>(std::unexpect, PrivilegedCommandError{kind, message});
  };
  const std::vector<Case> cases = {
      {"install dismissed",
       {fail(Kind::cancelled, "")},
       true,
       1,
       "The password dialog was closed, so encrypted DNS was not installed."},
      {"install refused", {fail(Kind::failed, "Not authorized.")}, true, 1, "The setting could not be written to "},
      {"restart failed",
       {{}, fail(Kind::failed, "Unit failed")},
       true,
       2,
       "The setting was written, but systemd-resolved could not be restarted: Unit failed. It takes effect when "
       "systemd-resolved next starts."},
      {"restart dismissed",
       {{}, fail(Kind::cancelled, "")},
       true,
       2,
       "The setting was written, but the password dialog for restarting systemd-resolved was closed. It takes "
       "effect when systemd-resolved next starts."},
      {"written, not in effect", {}, true, 2, "Installed, but encrypted DNS is not in effect"},
      {"remove dismissed",
       {fail(Kind::cancelled, "")},
       false,
       1,
       "The password dialog was closed, so the setting was not removed."},
      {"remove refused",
       {fail(Kind::failed, "rm: cannot remove")},
       false,
       1,
       "The setting could not be removed: rm: cannot remove."},
  };
  for (const Case& c : cases) {
    privileged->commands.clear();
    privileged->answers = c.answers;
    EncryptedDNSSettings settings(setup());
    settings.chooseProtocol(1);
    c.installing ? settings.install() : settings.remove();
    scheduler->runPending();
    EXPECT_EQ(privileged->commands.size(), c.commandsRun) << c.name;
    const auto notice = settings.inputs().notice;
    ASSERT_TRUE(notice.has_value()) << c.name;
    EXPECT_TRUE(notice->isError) << c.name;
    EXPECT_TRUE(notice->text.starts_with(c.notice)) << c.name << ": " << notice->text;
    EXPECT_FALSE(settings.inputs().working) << c.name;
  }
}

TEST_F(EncryptedDNSBacking, NothingRunsOverHTTPSOrWithoutAPrivilegedCommand) {
  EncryptedDNSSettings https(setup());
  https.install();
  scheduler->runPending();
  EXPECT_TRUE(privileged->commands.empty());
  EXPECT_NE(noticeText(https).find("Choose DNS over TLS"), std::string::npos);

  auto without = setup();
  without.privileged = nullptr;
  EncryptedDNSSettings none(without);
  none.chooseProtocol(1);
  none.install();
  none.remove();
  scheduler->runPending();
  EXPECT_EQ(noticeText(none), "This copy of Corvane cannot change system settings, so the setting was not removed.");
}

TEST_F(EncryptedDNSBacking, RemoveRunsTheFixedPathAndAResultAfterTheBackingIsGoneIsDropped) {
  auto settings = std::make_unique<EncryptedDNSSettings>(setup());
  settings->remove();
  const std::string target = settings->dropInFile().string();
  settings.reset();
  scheduler->runPending();
  ASSERT_EQ(privileged->commands.size(), 2U);
  EXPECT_EQ(privileged->commands[0], (std::vector<std::string>{"/bin/rm", "-f", "--", target}));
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
  model.act(EncryptedDNSActions::install, true);
  EXPECT_TRUE(privileged->commands.empty()) << "Install is disabled over HTTPS";
  model.act(EncryptedDNSActions::protocol, 1);
  model.act(EncryptedDNSActions::resolver, 1);
  EXPECT_EQ(defaults->stringValue(dnsProtocolKey), "tls");
  EXPECT_EQ(defaults->stringValue(dnsResolverKey), "quad9");
  model.act(EncryptedDNSActions::install, true);
  scheduler->runPending();
  EXPECT_EQ(privileged->commands.size(), 2U);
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
  model.act(EncryptedDNSActions::protocol, 1);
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

}  // namespace
}  // namespace corvane
