// The Inspector's status panel and set-up sheet over a fake application: what the panel shows and
// does in each state, the sheet's moves, its writes and its certificate actions against a real
// store on a scripted log, and the views drawn offscreen.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>

#include "InspectorViewsTestSupport.hpp"
#include "ModelChangeLog.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/views/InspectorStatusPanelModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeInspectorEnvironment;
using testing::ViewHarness;

QString factValue(const InspectorStatusPanelModel& panel, const QString& label) {
  for (const QVariant& fact : panel.facts()) {
    const QVariantMap map = fact.toMap();
    if (map.value("label").toString() == label) return map.value("value").toString();
  }
  ADD_FAILURE() << "no fact " << label.toStdString();
  return {};
}

InspectorSettings watching(std::vector<AppMatcher> apps, bool enabled) {
  InspectorSettings settings;
  settings.apps = std::move(apps);
  settings.enabled = enabled;
  settings.ports = {443};
  return settings;
}

class InspectorPanelTest : public ::testing::Test {
 protected:
  FakeInspectorEnvironment environment;
};

TEST_F(InspectorPanelTest, ShowsEachStateWithItsButtons) {
  InspectorStatusPanelModel panel(&environment);
  struct Case {
    InspectorSettings settings;
    std::vector<std::string> choices;
    bool active;
    const char* headline;
    const char* summary;
    const char* setup;
    const char* third;
  } cases[] = {
      {watching({}, false), {}, false, "Off", "Pick the apps to watch to start.", "Set Up...", ""},
      {watching({}, true), {}, false, "Off", "Pick the apps to watch to start.", "Set Up...", ""},
      {watching({AppMatcher::path("/usr/bin/curl")}, false),
       {"curl"},
       false,
       "Off",
       "Set up for curl. Nothing is captured.",
       "Change Setup...",
       "Start Capturing"},
      {watching({AppMatcher::path("/usr/bin/curl")}, true),
       {"curl"},
       true,
       "Capturing 1 app",
       "curl",
       "Change Setup...",
       "Stop Capturing"},
      {watching({AppMatcher::path("/usr/bin/curl"), AppMatcher::any()}, true),
       {"curl", "Any app"},
       true,
       "Capturing 2 apps",
       nullptr,
       "Change Setup...",
       "Stop Capturing"},
  };
  for (const Case& c : cases) {
    environment.choices = c.choices;
    environment.setInspector(c.settings);
    EXPECT_EQ(panel.active(), c.active);
    EXPECT_EQ(panel.symbol(), c.active ? "record.circle" : "pause.circle");
    EXPECT_EQ(panel.headline().toStdString(), c.headline);
    EXPECT_EQ(panel.edgeTone(), c.active ? Tone::AmberMark : Tone::Clear);
    EXPECT_EQ(panel.symbolTone(), c.active ? Tone::AmberMark : Tone::Secondary);
    EXPECT_EQ(panel.headlineTone(), c.active ? Tone::Amber : Tone::Primary);
    if (c.summary) {
      EXPECT_EQ(panel.summary().toStdString(), c.summary);
    }
    EXPECT_EQ(panel.setupTitle().toStdString(), c.setup);
    EXPECT_EQ(panel.thirdTitle().toStdString(), c.third);
    EXPECT_EQ(panel.programs()->count(), c.active || c.choices.size() ? static_cast<int>(c.settings.apps.size()) : 0);
  }
}

TEST_F(InspectorPanelTest, TheThirdButtonStopsWhileCapturingStartsOncePickedAndIsNoneBefore) {
  InspectorStatusPanelModel panel(&environment);
  environment.setInspector(watching({}, false));
  EXPECT_EQ(panel.thirdButton(), InspectorStatusPanelModel::NoThirdButton);
  panel.pressThird();
  EXPECT_EQ(environment.rules.settings().inspector, watching({}, false)) << "no button: nothing changes";

  const InspectorSettings capturing = watching({AppMatcher::path("/usr/bin/curl")}, true);
  environment.setInspector(capturing);
  EXPECT_EQ(panel.thirdButton(), InspectorStatusPanelModel::StopButton);
  panel.pressThird();
  EXPECT_FALSE(environment.rules.settings().inspector.enabled);
  EXPECT_EQ(panel.thirdButton(), InspectorStatusPanelModel::StartButton);
  panel.pressThird();
  EXPECT_EQ(environment.rules.settings().inspector, capturing);
  EXPECT_EQ(panel.thirdButton(), InspectorStatusPanelModel::StopButton);
}

TEST_F(InspectorPanelTest, ProgramRowsAndFactsComeFromTheSettingsTheLogAndTheAuthority) {
  InspectorStatusPanelModel panel(&environment);
  InspectorSettings settings = watching({AppMatcher::signedBy("org.mozilla.firefox", "T"), AppMatcher::any()}, true);
  settings.ports = {};
  environment.setInspector(settings);
  auto rows = panel.programs()->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value("name").toString(), "firefox") << "unseen: the matcher's own short name";
  EXPECT_EQ(rows[0].value("iconPath").toString(), "") << "and the generic icon";
  EXPECT_EQ(rows[1].value("name").toString(), "Any app");
  EXPECT_EQ(rows[1].value("description").toString(), "any app");
  EXPECT_EQ(factValue(panel, "Ports"), "") << "no port chosen";
  EXPECT_EQ(factValue(panel, "HTTPS"), "Sealed, only server name and size");
  EXPECT_EQ(factValue(panel, "Certificate"), "Corvane CA state unknown");
  EXPECT_EQ(factValue(panel, "Never opened"), "90 servers, 0 added by you");

  AppIdentity curl;
  curl.path = "/usr/bin/curl";
  environment.logFlow(curl);
  rows = panel.programs()->rows();
  EXPECT_EQ(rows[1].value("name").toString(), "curl") << "any app: the newest logged program";
  EXPECT_EQ(rows[1].value("iconPath").toString(), "/usr/bin/curl");

  panel.appeared();
  ASSERT_EQ(environment.feed->commands, (std::vector<std::string>{"status"})) << "coming on screen asks";
  CAStatus renewing = environment.status(CAStatus::State::renewSoon);
  std::ofstream(environment.places.bundle) << InspectorStatusTexts::pemText(environment.certificate);
  environment.feed->answerAll(renewing);
  EXPECT_EQ(factValue(panel, "Certificate"), "Corvane CA trusted") << "the store's own check decides";
}

TEST_F(InspectorPanelTest, StopKeepsEverySettingAndStartResumesWithThemAndEnablesTheModule) {
  InspectorStatusPanelModel panel(&environment);
  InspectorSettings settings = watching({AppMatcher::path("/usr/bin/curl")}, true);
  settings.rawPorts = {6379};
  settings.userExclusions = {"bank.test"};
  settings.decryptTLS = true;
  environment.setInspector(settings);
  panel.stopCapturing();
  InspectorSettings stopped = settings;
  stopped.enabled = false;
  EXPECT_EQ(environment.rules.settings().inspector, stopped);
  EXPECT_EQ(environment.moduleEnabled, 0) << "stopping leaves the module as it is";
  EXPECT_EQ(panel.thirdTitle(), "Start Capturing");
  panel.startCapturing();
  EXPECT_EQ(environment.rules.settings().inspector, settings);
  EXPECT_EQ(environment.moduleEnabled, 1);
  ASSERT_FALSE(environment.link->sentInspector.empty()) << "the change leaves for the filter";
  EXPECT_EQ(environment.link->sentInspector.back().inspector, settings);
  panel.openInspector();
  EXPECT_EQ(environment.windowOpened, 1);
}

TEST_F(InspectorPanelTest, EachSetUpIsAFreshSheetLoadedFromTheSettingsThen) {
  InspectorStatusPanelModel panel(&environment);
  environment.setInspector(watching({AppMatcher::path("/usr/bin/curl")}, false));
  panel.openSetup();
  ASSERT_NE(panel.setupSheet(), nullptr);
  InspectorSetupSheetModel* sheet = panel.setupSheet();
  sheet->setPortsText("8443");
  sheet->cancel();
  EXPECT_EQ(panel.setupSheet(), nullptr);
  EXPECT_EQ(environment.rules.settings().inspector.ports, (std::vector<std::uint16_t>{443})) << "cancel writes nothing";
  panel.openSetup();
  ASSERT_NE(panel.setupSheet(), nullptr);
  EXPECT_EQ(panel.setupSheet()->portsText(), "443");
  EXPECT_EQ(panel.setupSheet()->step(), 1);
}

class InspectorSheetTest : public ::testing::Test {
 protected:
  FakeInspectorEnvironment environment;
};

TEST_F(InspectorSheetTest, WalksTheStepsAskingForTheCertificateOnEachArrivalAndStartsCapturing) {
  InspectorSettings current;
  current.hosts = {"api.example.com"};
  environment.setInspector(current);
  InspectorSetupSheetModel sheet(&environment);
  EXPECT_EQ(environment.feed->commands.size(), 1u) << "the sheet asks once when it opens";
  QSignalSpy finished(&sheet, &InspectorSetupSheetModel::finished);
  EXPECT_FALSE(sheet.nextEnabled());
  sheet.next();
  EXPECT_EQ(sheet.step(), 1);

  AppIdentity curl;
  curl.path = "/usr/bin/curl";
  environment.logFlow(curl);
  ASSERT_EQ(sheet.candidates()->count(), 1);
  const QString key = sheet.candidates()->rows()[0].value("key").toString();
  sheet.setChosen(key, true);
  sheet.setRawPortsText("6379");
  // A chip toggled changes that chip alone, and a connection logged while the sheet shows no chip.
  const int postgres = sheet.rawChips()->indexOf("5432");
  ASSERT_GE(postgres, 0);
  testing::ModelChangeLog chips(*sheet.rawChips());
  sheet.toggleRawPort(5432);
  EXPECT_EQ(chips.take(),
            (std::vector<std::string>{"change " + std::to_string(postgres) + "-" + std::to_string(postgres)}));
  EXPECT_TRUE(sheet.rawChips()->get(postgres).value("on").toBool());
  AppIdentity wget;
  wget.path = "/usr/bin/wget";
  environment.logFlow(wget);
  EXPECT_TRUE(chips.take().empty());
  EXPECT_EQ(sheet.rawPortsText(), "6379, 5432");
  EXPECT_TRUE(sheet.nextEnabled()) << "raw ports alone will do";
  sheet.next();
  EXPECT_EQ(sheet.step(), 2);
  EXPECT_EQ(sheet.stepLine(), "STEP 2 OF 3");
  EXPECT_EQ(environment.feed->commands.size(), 2u);
  sheet.back();
  sheet.next();
  EXPECT_EQ(environment.feed->commands.size(), 3u) << "again on the second arrival";
  sheet.next();
  EXPECT_TRUE(sheet.startVisible());
  EXPECT_FALSE(sheet.nextVisible());

  // What the settings hold at the press counts, not what they held when the sheet opened.
  current.hosts = {"later.example.com"};
  environment.setInspector(current);
  sheet.pressDefault();
  EXPECT_EQ(finished.count(), 1);
  const InspectorSettings& written = environment.rules.settings().inspector;
  EXPECT_TRUE(written.enabled);
  EXPECT_EQ(written.apps, (std::vector<AppMatcher>{AppMatcher::path("/usr/bin/curl")}));
  EXPECT_TRUE(written.ports.empty());
  EXPECT_EQ(written.rawPorts, (std::vector<std::uint16_t>{6379, 5432}));
  EXPECT_EQ(written.hosts, current.hosts);
  EXPECT_EQ(environment.moduleEnabled, 1);
}

TEST_F(InspectorSheetTest, TrustingTheCertificateSwitchesDecryptionOnAndRemoveTrustUndoesIt) {
  InspectorSetupSheetModel sheet(&environment);
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  EXPECT_FALSE(sheet.trusted());
  EXPECT_EQ(sheet.certificateSymbol(), "seal");
  EXPECT_EQ(sheet.createTitle(), "Create and Trust Certificate");
  EXPECT_TRUE(sheet.exportEnabled());
  EXPECT_FALSE(sheet.removeTrustEnabled());
  EXPECT_FALSE(sheet.decrypt());

  sheet.createAndTrust();
  ASSERT_EQ(environment.feed->commands.back(), "status") << "a usable authority is not made again";
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  EXPECT_TRUE(sheet.caBusy());
  environment.runBackground();
  EXPECT_FALSE(sheet.caBusy());
  EXPECT_TRUE(sheet.trusted());
  EXPECT_EQ(sheet.certificateTone(), Tone::Accent);
  EXPECT_EQ(sheet.createTitle(), "Trusted");
  EXPECT_EQ(sheet.certificateSymbol(), "checkmark.seal.fill");
  EXPECT_FALSE(sheet.createEnabled());
  EXPECT_TRUE(sheet.decrypt()) << "switched on by the trust";
  EXPECT_EQ(sheet.decryptHint(), "HTTPS from the watched apps is decrypted and shown in full.");

  ASSERT_TRUE(sheet.removeTrustEnabled());
  sheet.removeTrust();
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  EXPECT_FALSE(sheet.trusted()) << "the scratch system store no longer holds it";
  EXPECT_EQ(sheet.caError(), "");
  // The stores are read again for the root no longer trusted.
  environment.runBackground();
  ASSERT_GT(sheet.storeRows()->count(), 0);
  EXPECT_EQ(sheet.storeRows()->get(0).value("detail").toString(), "It does not hold the certificate.");
}

// A Firefox profile that was never started has no database to take the root: the system's store
// and the user's database hold it, the profile does not, and the sheet says so rather than done.
TEST_F(InspectorSheetTest, ARootTheSystemHoldsButAProfileMissesIsNotShownAsDone) {
  const fs::path firefox = environment.places.home / ".mozilla/firefox";
  fs::create_directories(firefox / "ab12.default-release");
  std::ofstream(firefox / "profiles.ini") << "[Profile0]\nName=default\nIsRelative=1\nPath=ab12.default-release\n";
  InspectorSetupSheetModel sheet(&environment);
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  sheet.createAndTrust();
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  environment.runBackground();
  environment.runBackground();

  EXPECT_FALSE(sheet.trusted());
  EXPECT_TRUE(sheet.partlyTrusted());
  EXPECT_NE(sheet.createTitle(), "Trusted");
  EXPECT_EQ(sheet.createTitle(), "Trust Again");
  EXPECT_TRUE(sheet.createEnabled()) << "another try can reach the profile once Firefox made its database";
  EXPECT_TRUE(sheet.removeTrustEnabled()) << "the system's store holds it";
  EXPECT_EQ(sheet.certificateTone(), Tone::Amber);
  EXPECT_EQ(sheet.statusLine(), "Corvane CA trusted by the system, not yet by every browser");
  EXPECT_TRUE(sheet.caError().contains("the Firefox profile ab12.default-release")) << sheet.caError().toStdString();
  EXPECT_FALSE(sheet.caError().contains("keychain"));

  struct Row {
    const char* title;
    const char* detail;
    Tone tone;
  };
  const std::vector<Row> expected{
      {"This computer's system store", "Holds the certificate.", Tone::Success},
      {"", "Holds the certificate.", Tone::Success},
      {"Firefox profile ab12.default-release",
       "The profile has no certificate database yet; start Firefox with it once.", Tone::Amber},
  };
  const KeyedListModel& rows = *sheet.storeRows();
  ASSERT_EQ(rows.count(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const QVariantMap row = rows.get(static_cast<int>(i));
    if (expected[i].title[0] != '\0') {
      EXPECT_EQ(row.value("title").toString(), expected[i].title) << i;
    }
    EXPECT_EQ(row.value("detail").toString(), expected[i].detail) << i;
    EXPECT_EQ(row.value("tone").toInt(), static_cast<int>(expected[i].tone)) << i;
  }
  EXPECT_EQ(rows.get(1).value("title").toString(),
            QString::fromStdString("Chromium and other browsers (" + (environment.places.home / ".pki/nssdb").string() +
                                   ")"));

  // The step as drawn: the button and each store's line say the same.
  {
    ViewHarness view;
    ASSERT_TRUE(view.load("Corvane.Inspector.Views", "InspectorSetupCertificate",
                          {{"model", QVariant::fromValue<QObject*>(&sheet)}}));
    view.window()->resize(560, 640);
    view.settle();
    EXPECT_EQ(view.property("certificateCreate", "text").toString(), "Trust Again");
    EXPECT_TRUE(view.find<QQuickItem>("certificateStores")->isVisible());
    EXPECT_EQ(view.property("certificateStore2", "text").toString(),
              "Firefox profile ab12.default-release: The profile has no certificate database yet; start Firefox "
              "with it once.");
  }

  // Once Firefox made the profile's database, trusting again reaches it and the sheet is done.
  auto made = Subprocess::run(environment.places.certutil,
                              {"-N", "-d", "sql:" + (firefox / "ab12.default-release").string(), "--empty-password"});
  ASSERT_TRUE(made && made->succeeded());
  sheet.createAndTrust();
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  environment.runBackground();
  EXPECT_TRUE(sheet.trusted());
  EXPECT_EQ(sheet.createTitle(), "Trusted");
  EXPECT_EQ(sheet.caError(), "");
  for (int row = 0; row < sheet.storeRows()->count(); ++row)
    EXPECT_EQ(sheet.storeRows()->get(row).value("tone").toInt(), static_cast<int>(Tone::Success));
}

TEST_F(InspectorSheetTest, ATrustFailureIsSaidAndASwitchMovedByHandStays) {
  InspectorSetupSheetModel sheet(&environment);
  environment.feed->answerAll(std::nullopt);
  EXPECT_EQ(sheet.statusLine(), "Asking the filter...");
  EXPECT_FALSE(sheet.exportEnabled());
  EXPECT_TRUE(sheet.createEnabled());
  sheet.setDecrypt(false);
  environment.system->failure = PrivilegedCommandError{PrivilegedCommandError::Kind::failed, "denied"};
  sheet.createAndTrust();
  ASSERT_EQ(environment.feed->commands.back(), "create");
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  environment.runBackground();
  EXPECT_EQ(sheet.caError(), "The system refused to trust the certificate: denied.");
  EXPECT_FALSE(sheet.trusted());
  EXPECT_EQ(sheet.decryptHint(), "Off: HTTPS passes through sealed and the table shows only the server name and size.");

  environment.system->failure.reset();
  sheet.createAndTrust();
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  environment.runBackground();
  EXPECT_TRUE(sheet.trusted());
  EXPECT_FALSE(sheet.decrypt()) << "the user had moved the switch";
}

TEST_F(InspectorSheetTest, ExportWritesThePemWholeAndSaysAFailure) {
  InspectorSetupSheetModel sheet(&environment);
  environment.feed->answerAll(environment.status(CAStatus::State::ready));
  const fs::path target = environment.folder.path() / "corvane-ca.pem";
  std::ofstream(target) << "old";
  environment.exportPath = target;
  sheet.exportCertificate();
  const auto written = readFile(target);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, InspectorStatusTexts::pemText(environment.certificate));
  EXPECT_EQ(sheet.caError(), "");

  environment.exportPath.reset();
  std::ofstream(target) << "kept";
  sheet.exportCertificate();
  EXPECT_EQ(readFile(target).value_or(""), "kept") << "a cancelled panel writes nothing";
  EXPECT_EQ(sheet.caError(), "");

  sheet.exportCertificateTo(environment.folder.path() / "missing-folder" / "ca.pem");
  EXPECT_TRUE(sheet.caError().startsWith("Writing the certificate failed: ")) << sheet.caError().toStdString();
}

TEST_F(InspectorSheetTest, APickedScriptIsRefusedAndAProgramIsChosenByItsIdentity) {
  InspectorSetupSheetModel sheet(&environment);
  const fs::path script = environment.folder.path() / "deploy.sh";
  std::ofstream(script) << "#!/bin/bash\necho hi\n";
  const fs::path tool = environment.folder.path() / "tool";
  std::ofstream(tool) << "\x7f"
                         "ELF binary";
  CodeIdentity identity;
  identity.path = tool.string();
  identity.cdhash = "00ff";
  identity.signingIdentifier = "com.example.tool";
  identity.teamIdentifier = "TEAM";
  environment.identities = {identity};
  const fs::path unreadable = environment.folder.path() / "gone";
  environment.programsToPick = {script, tool, unreadable};
  sheet.chooseFiles();
  EXPECT_EQ(sheet.draft().chosen,
            (std::vector<AppMatcher>{AppMatcher::signedBy("com.example.tool", "TEAM"), AppMatcher::path(unreadable)}));
  EXPECT_TRUE(sheet.pickRefusal().isEmpty()) << "the last pick was taken";
  EXPECT_FALSE(sheet.pickFile(script));
  EXPECT_EQ(sheet.pickRefusal(),
            "\"deploy.sh\" is a script that runs as /bin/bash: pick that program instead, or the tool the script "
            "starts.");
  EXPECT_EQ(sheet.draft().chosen.size(), 2u);
  const auto rows = sheet.candidates()->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value("subtitle").toString(), "com.example.tool, team TEAM");
  EXPECT_EQ(rows[0].value("chosen").toBool(), true);
}

// The views, offscreen.

TEST_F(InspectorPanelTest, TheSectionDrawsThePanelAndPresentsTheSheet) {
  InspectorStatusPanelModel panel(&environment);
  environment.choices = {"curl"};
  environment.setInspector(watching({AppMatcher::path("/usr/bin/curl")}, true));
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Inspector.Views", "InspectorSectionView", {{"model", QVariant::fromValue(&panel)}}));
  view.root()->setProperty("width", 1000);
  view.root()->setProperty("height", 800);
  view.window()->resize(1000, 800);
  view.settle();
  EXPECT_EQ(view.property("inspectorHeadline", "text").toString(), "Capturing 1 app");
  EXPECT_EQ(view.property("inspectorThird", "text").toString(), "Stop Capturing");
  EXPECT_EQ(view.property("inspectorStatusPanel", "width").toReal(), 860.0) << "at most 860 wide";
  ASSERT_TRUE(view.click("inspectorThird"));
  EXPECT_FALSE(environment.rules.settings().inspector.enabled);
  EXPECT_EQ(view.property("inspectorThird", "text").toString(), "Start Capturing");

  // Escape closes the sheet without writing; the next Set Up opens it again.
  ASSERT_TRUE(view.click("inspectorSetUp"));
  view.settle();
  ASSERT_NE(panel.setupSheet(), nullptr);
  EXPECT_TRUE(view.property("inspectorSetupDialog", "visible").toBool());
  view.key(Qt::Key_Escape);
  view.settle();
  EXPECT_EQ(panel.setupSheet(), nullptr);
  EXPECT_FALSE(view.property("inspectorSetupDialog", "visible").toBool());
  ASSERT_TRUE(view.click("inspectorSetUp"));
  view.settle();
  ASSERT_NE(panel.setupSheet(), nullptr);
  EXPECT_TRUE(view.property("inspectorSetupDialog", "visible").toBool());
  EXPECT_EQ(view.property("setupStepTitle", "text").toString(), "Pick the apps to watch");
  EXPECT_TRUE(view.property("setupNext", "enabled").toBool()) << "curl and 443 were loaded";
  ASSERT_TRUE(view.click("setupNext"));
  EXPECT_EQ(view.property("setupStepTitle", "text").toString(), "Trust the Corvane certificate");
  ASSERT_TRUE(view.click("setupNext"));
  EXPECT_EQ(view.property("setupStepTitle", "text").toString(), "Never open these");
  // Rendering lays the step just shown out, so its controls are where the clicks go.
  (void)view.grabImage();
  ASSERT_TRUE(view.click("unsecureSwitch"));
  view.settle();
  EXPECT_TRUE(view.property("unsecureConfirmation", "visible").toBool());
  view.key(Qt::Key_Escape);
  view.settle();
  EXPECT_FALSE(view.property("unsecureConfirmation", "visible").toBool());
  ASSERT_NE(panel.setupSheet(), nullptr) << "Escape closed the confirmation only";
  EXPECT_FALSE(panel.setupSheet()->unsecure()) << "dismissed, the mode stays off";
  (void)view.grabImage();
  ASSERT_TRUE(view.click("unsecureSwitch"));
  view.settle();
  EXPECT_TRUE(view.property("unsecureConfirmation", "visible").toBool());
  (void)view.grabImage();
  ASSERT_TRUE(view.click("unsecureConfirm"));
  view.settle();
  EXPECT_FALSE(view.property("unsecureConfirmation", "visible").toBool());
  ASSERT_TRUE(view.click("setupStart"));
  view.settle();
  EXPECT_EQ(panel.setupSheet(), nullptr);
  EXPECT_TRUE(environment.rules.settings().inspector.enabled);
  EXPECT_TRUE(environment.rules.settings().inspector.unsecure);
  EXPECT_EQ(view.property("inspectorHeadline", "text").toString(), "Capturing 1 app");
}

}  // namespace
}  // namespace corvane
