// The dossier view: its rows in both modes (a table over dossiers), its model's reads (a result for
// a path no longer shown is dropped; the mode rebuilds without reading) and the QML view itself.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "CodeIdentityFixture.hpp"
#include "DesktopWords.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/apps/AppDossierRows.hpp"
#include "corvane/app/apps/AppDossierViewModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

using Origin = AppDossier::Origin;

AppDossier debianProgram() {
  AppDossier d;
  d.executablePath = "/usr/bin/curl";
  d.version = "7.88.1";
  d.build = "10+deb12u5";
  d.developer = "Alessandro Ghedini";
  d.copyright = "Copyright 1996 - 2023, Daniel Stenberg";
  d.category = "Network";
  d.summary = "command line tool for transferring data with URL syntax";
  d.origin = Origin::distribution;
  d.signingID = "deb.curl.curl";
  d.package = "curl 7.88.1-10+deb12u5 (amd64)";
  d.source = "Debian, bookworm/main, deb.debian.org";
  d.elf = d.pie = d.fullRelro = d.stackProtector = true;
  d.entitlements = {"cap_net_raw", "set-uid root", "set-gid mail"};
  d.architectures = {"x86_64"};
  d.sha256 = std::string(64, 'c');
  d.executableSize = 104857600;
  return d;
}

AppDossier bareTool() {
  AppDossier d;
  d.executablePath = "/home/sam/bin/tool";
  return d;
}

std::vector<std::string> labels(const std::vector<AppDossierRow>& rows) {
  std::vector<std::string> out;
  for (const AppDossierRow& row : rows) out.push_back(row.label);
  return out;
}

const AppDossierRow* rowNamed(const std::vector<AppDossierRow>& rows, const std::string& label) {
  for (const AppDossierRow& row : rows) {
    if (row.label == label) return &row;
  }
  return nullptr;
}

TEST(AppDossierRows, SimpleAndGeekRowsInTheirOrder) {
  const AppDossier d = debianProgram();
  EXPECT_EQ(labels(appDossierRows(d, false)),
            (std::vector<std::string>{"Version", "Developer", "Copyright", "Category"}));
  EXPECT_EQ(labels(appDossierRows(d, true)),
            (std::vector<std::string>{"Version", "Developer", "Copyright", "Category", "Package", "Signing ID",
                                      "Source", "Hardening", "Privileges", "Architectures", "SHA-256",
                                      "Executable size", "Executable"}));
  const auto geek = appDossierRows(d, true);
  EXPECT_EQ(rowNamed(geek, "Version")->value, "7.88.1 (10+deb12u5)");
  EXPECT_EQ(rowNamed(geek, "Hardening")->value, "PIE, full RELRO, stack protector, not sandboxed");
  EXPECT_EQ(rowNamed(geek, "Privileges")->value, "3: cap_net_raw, set-uid root, set-gid mail");
  EXPECT_EQ(rowNamed(geek, "Executable size")->value, "104.9 MB");
  EXPECT_EQ(*rowNamed(geek, "SHA-256"), (AppDossierRow{"SHA-256", std::string(64, 'c'), true, true}));
  EXPECT_EQ(*rowNamed(geek, "Executable"), (AppDossierRow{"Executable", "/usr/bin/curl", true, true}));
  EXPECT_EQ(*rowNamed(geek, "Package"), (AppDossierRow{"Package", "curl 7.88.1-10+deb12u5 (amd64)", false, true}));
}

TEST(AppDossierRows, CopyButtonsIdentifiersAndBareFiles) {
  AppDossier d = debianProgram();
  d.teamID = "QJ2HV6TW3Z";
  d.downloadedFrom = {"https://example.org/curl", "https://example.org/"};
  EXPECT_EQ(*rowNamed(appDossierRows(d, false), "Team ID"), (AppDossierRow{"Team ID", "QJ2HV6TW3Z", true, false}));
  EXPECT_TRUE(rowNamed(appDossierRows(d, true), "Team ID")->copy);
  for (const bool geek : {false, true}) {
    EXPECT_EQ(*rowNamed(appDossierRows(d, geek), "Downloaded from"),
              (AppDossierRow{"Downloaded from", "https://example.org/curl", true, true}));
  }
  // An entry id equal to the signing identifier shows once.
  d.desktopEntryID = "deb.curl.curl";
  EXPECT_EQ(rowNamed(appDossierRows(d, true), "Signing ID"), nullptr);
  d.desktopEntryID = "curl";
  EXPECT_NE(rowNamed(appDossierRows(d, true), "Signing ID"), nullptr);

  // Nothing known: no rows in simple mode, the hardening and the path in geek mode.
  EXPECT_TRUE(appDossierRows(bareTool(), false).empty());
  EXPECT_EQ(labels(appDossierRows(bareTool(), true)), (std::vector<std::string>{"Hardening", "Executable"}));
  EXPECT_EQ(rowNamed(appDossierRows(bareTool(), true), "Hardening")->value,
            "Not a program this computer can read, not sandboxed");
  AppDossier replaced = bareTool();
  replaced.replacedSinceStart = true;
  EXPECT_EQ(rowNamed(appDossierRows(replaced, true), "Executable")->value,
            "/home/sam/bin/tool (replaced since it started)");
}

TEST(AppDossierRows, EveryOriginHasItsLookInThisDesktopsWords) {
  struct Case {
    Origin origin;
    std::string detail;
    std::string label;
    Tone tone;
    std::string symbol;
  } cases[] = {
      {Origin::invalid, "the file differs", "Does not match its record: the file differs", Tone::Red,
       "xmark.circle.fill"},
      {Origin::distribution, "", "Debian system software", Tone::Accent, "checkmark.seal"},
      {Origin::storeProgram, "Snap", "Snap Store program", Tone::Accent, "checkmark.seal"},
      {Origin::storeProgram, "Flatpak", "Flatpak store program", Tone::Accent, "checkmark.seal"},
      {Origin::signedRepository, "Vendor", "Package from a signed repository: Vendor", Tone::Accent, "checkmark.seal"},
      {Origin::namedInIdentityList, "", "Named by this computer's identity list", Tone::Amber,
       "exclamationmark.triangle"},
      {Origin::unlistedPackage, "", "Package installed from a file", Tone::Amber, "exclamationmark.triangle"},
      {Origin::userChangeable, "", "A file your account can change", Tone::Amber, "exclamationmark.triangle"},
      {Origin::unsignedRepository, "Local", "Package from an unsigned repository: Local", Tone::Amber,
       "exclamationmark.triangle"},
      {Origin::unsignedProgram, "", "Not signed", Tone::Amber, "exclamationmark.triangle"},
  };
  for (const Case& c : cases) {
    AppDossier d;
    d.origin = c.origin;
    d.originDetail = c.detail;
    const AppDossierOriginLook look = appDossierOriginLook(d);
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.tone, c.tone) << c.label;
    EXPECT_EQ(look.symbol, c.symbol) << c.label;
    EXPECT_FALSE(look.explanation.empty()) << c.label;
    EXPECT_FALSE(testing::namesAnotherSystem(look.label + " " + look.explanation)) << c.label;
  }
  for (const char* text : {appdossier::title, appdossier::loading, appdossier::reveal, appdossier::geekNote}) {
    EXPECT_FALSE(testing::namesAnotherSystem(text)) << text;
  }
}

TEST(AppDossierRows, ByteCountsInDecimalUnits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 bytes"},       {1, "1 byte"},      {999, "999 bytes"},      {1000, "1.0 KB"},
      {268440, "268.4 KB"}, {999999, "1.0 MB"}, {104857600, "104.9 MB"}, {5000000000, "5.0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(dossierByteCount(bytes), text) << bytes;
}

// A read that waits until the test lets it finish, per path.
class GatedReads {
 public:
  AppDossier read(const std::string& path, const std::vector<std::int32_t>& pids = {}) {
    std::unique_lock lock(mutex_);
    ++started_;
    pidsRead_.push_back(pids);
    changed_.wait(lock, [&] { return open_.contains(path); });
    ++finished_;
    AppDossier d = path == "/usr/bin/curl" ? debianProgram() : bareTool();
    d.executablePath = path;
    return d;
  }
  void release(const std::string& path) {
    std::lock_guard lock(mutex_);
    open_.insert(path);
    changed_.notify_all();
  }
  int started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  // The processes each read was given, in the order the reads started.
  std::vector<std::vector<std::int32_t>> pidsRead() {
    std::lock_guard lock(mutex_);
    return pidsRead_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> open_;
  std::vector<std::vector<std::int32_t>> pidsRead_;
  int started_ = 0;
  int finished_ = 0;
};

struct Recorded {
  QStringList revealed;
  QStringList copied;
};

AppDossierViewModel::Ports portsOf(const std::shared_ptr<GatedReads>& reads,
                                   const std::shared_ptr<Recorded>& recorded) {
  AppDossierViewModel::Ports ports;
  ports.read = [reads](const std::string& path, const std::vector<std::int32_t>& pids) {
    return reads->read(path, pids);
  };
  ports.reveal = [recorded](const QString& path) { recorded->revealed << path; };
  ports.copy = [recorded](const QString& text) { recorded->copied << text; };
  return ports;
}

TEST(AppDossierViewModel, ResultOfAPathNoLongerShownIsDropped) {
  auto reads = std::make_shared<GatedReads>();
  auto recorded = std::make_shared<Recorded>();
  AppDossierViewModel model(QStringLiteral("/usr/bin/curl"), false, portsOf(reads, recorded));
  EXPECT_TRUE(model.loading());
  ASSERT_TRUE(testing::processEventsUntil([&] { return reads->started() == 1; }));
  model.setPath(QStringLiteral("/home/sam/bin/tool"));
  EXPECT_TRUE(model.loading());
  ASSERT_TRUE(testing::processEventsUntil([&] { return reads->started() == 2; }));

  reads->release("/home/sam/bin/tool");
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.loading(); }));
  EXPECT_EQ(model.dossier()->executablePath, "/home/sam/bin/tool");
  EXPECT_EQ(model.originLabel(), QStringLiteral("Not signed"));

  // The earlier read ends after the later one: the view keeps the program it shows.
  QSignalSpy changes(&model, &AppDossierViewModel::dossierChanged);
  reads->release("/usr/bin/curl");
  ASSERT_TRUE(testing::processEventsUntil([&] { return reads->finished() == 2; }));
  testing::drainMainThread();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(model.dossier()->executablePath, "/home/sam/bin/tool");
}

// The processes seen running the program reach the read, so it can compare the running one with
// the file; the same program with processes first known is read again, later ones wait.
TEST(AppDossierViewModel, ReadsWithTheProcessesSeenRunningTheProgram) {
  auto reads = std::make_shared<GatedReads>();
  auto recorded = std::make_shared<Recorded>();
  reads->release("/usr/bin/curl");
  reads->release("/home/sam/bin/tool");
  AppDossierViewModel model(QStringLiteral("/usr/bin/curl"), true, portsOf(reads, recorded));
  ASSERT_TRUE(testing::processEventsUntil([&] { return reads->finished() == 1; }));
  model.setProgram(QStringLiteral("/usr/bin/curl"), {4321, 4000});
  ASSERT_TRUE(testing::processEventsUntil([&] { return reads->finished() == 2; }));
  model.setProgram(QStringLiteral("/usr/bin/curl"), {4400, 4321, 4000});
  model.setProgram(QStringLiteral("/home/sam/bin/tool"), {77});
  ASSERT_TRUE(testing::processEventsUntil([&] { return reads->finished() == 3; }));
  testing::drainMainThread();
  EXPECT_EQ(reads->pidsRead(), (std::vector<std::vector<std::int32_t>>{{}, {4321, 4000}, {77}}));
  EXPECT_EQ(model.pids(), std::vector<std::int32_t>{77});
}

TEST(AppDossierViewModel, ModeRebuildsRowsWithoutReadingAgain) {
  auto reads = std::make_shared<GatedReads>();
  auto recorded = std::make_shared<Recorded>();
  reads->release("/usr/bin/curl");
  AppDossierViewModel model(QStringLiteral("/usr/bin/curl"), false, portsOf(reads, recorded));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.loading(); }));
  EXPECT_EQ(model.rows().size(), 4);
  EXPECT_EQ(model.note(), QString::fromLatin1(appdossier::geekNote));
  EXPECT_EQ(model.originTone(), Tone::Accent);

  QSignalSpy rows(&model, &AppDossierViewModel::rowsChanged);
  model.setGeek(true);
  EXPECT_EQ(rows.count(), 1);
  EXPECT_EQ(model.rows().size(), 13);
  EXPECT_TRUE(model.note().isEmpty());
  EXPECT_EQ(reads->started(), 1);

  // Copy and reveal go to the desktop's ports; a row without a copy button copies nothing.
  const QVariantList all = model.rows();
  int hash = -1, version = -1;
  for (int i = 0; i < all.size(); ++i) {
    const QString label = all[i].toMap().value(QStringLiteral("label")).toString();
    if (label == QStringLiteral("SHA-256")) hash = i;
    if (label == QStringLiteral("Version")) version = i;
  }
  ASSERT_GE(hash, 0);
  model.copyRow(version);
  model.copyRow(hash);
  model.copyRow(99);
  EXPECT_EQ(recorded->copied, QStringList{QString(64, QLatin1Char('c'))});
  EXPECT_EQ(all[hash].toMap().value(QStringLiteral("copyLabel")).toString(), QStringLiteral("Copy SHA-256"));
  model.reveal();
  EXPECT_EQ(recorded->revealed, QStringList{QStringLiteral("/usr/bin/curl")});
}

TEST(AppDossierViewModel, ReadsThisMachinesFileOffTheMainThread) {
  testing::TempFolder folder;
  const std::filesystem::path copy = folder.path() / "tool";
  std::filesystem::copy_file("/usr/bin/curl", copy);
  AppDossierViewModel model(QString::fromStdString(copy.string()), true);
  EXPECT_TRUE(model.loading());
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.loading(); }));
  ASSERT_TRUE(model.dossier().has_value());
  EXPECT_EQ(model.dossier()->sha256, testing::sha256Of(copy));
  QString hash;
  for (const QVariant& row : model.rows()) {
    if (row.toMap().value(QStringLiteral("label")).toString() == QStringLiteral("SHA-256")) {
      hash = row.toMap().value(QStringLiteral("value")).toString();
    }
  }
  EXPECT_EQ(hash.toStdString(), testing::sha256Of(copy));
}

TEST(AppDossierView, ShowsLoadingThenPanelAndGridNarrowAndWide) {
  auto reads = std::make_shared<GatedReads>();
  auto recorded = std::make_shared<Recorded>();
  AppDossierViewModel model(QStringLiteral("/usr/bin/curl"), true, portsOf(reads, recorded));
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Apps"), QStringLiteral("AppDossierView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  EXPECT_TRUE(view.property(QStringLiteral("dossierLoading"), "visible").toBool());
  EXPECT_FALSE(view.property(QStringLiteral("dossierPanel"), "visible").toBool());

  reads->release("/usr/bin/curl");
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.loading(); }));
  view.settle();
  EXPECT_FALSE(view.property(QStringLiteral("dossierLoading"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("originLabel"), "text").toString(), QStringLiteral("Debian system software"));
  EXPECT_EQ(view.property(QStringLiteral("rowLabel0"), "text").toString(), QStringLiteral("Version"));
  EXPECT_EQ(view.property(QStringLiteral("rowValue0"), "text").toString(), QStringLiteral("7.88.1 (10+deb12u5)"));
  EXPECT_FALSE(view.property(QStringLiteral("geekNote"), "visible").toBool());

  auto* root = qobject_cast<QQuickItem*>(view.root());
  ASSERT_NE(root, nullptr);
  root->setWidth(720);
  view.window()->resize(720, static_cast<int>(root->implicitHeight()));
  view.settle();
  EXPECT_TRUE(view.property(QStringLiteral("dossierHairline"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("dossierPanel"), "width").toDouble(), 230.0);
  root->setWidth(500);
  view.settle();
  EXPECT_FALSE(view.property(QStringLiteral("dossierHairline"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("dossierPanel"), "width").toDouble(), 500.0);
  view.window()->resize(500, static_cast<int>(root->implicitHeight()));
  view.settle();

  // The SHA-256 row's copy button and the reveal button reach the desktop.
  const QVariantList rows = model.rows();
  int hash = -1;
  for (int i = 0; i < rows.size(); ++i) {
    if (rows[i].toMap().value(QStringLiteral("label")).toString() == QStringLiteral("SHA-256")) hash = i;
  }
  ASSERT_GE(hash, 0);
  EXPECT_FALSE(view.property(QStringLiteral("copyButton0"), "visible").toBool());
  EXPECT_TRUE(view.click(QStringLiteral("copyButton%1").arg(hash)));
  EXPECT_EQ(recorded->copied, QStringList{QString(64, QLatin1Char('c'))});
  EXPECT_TRUE(view.click(QStringLiteral("revealButton")));
  EXPECT_EQ(recorded->revealed, QStringList{QStringLiteral("/usr/bin/curl")});

  model.setGeek(false);
  view.settle();
  EXPECT_TRUE(view.property(QStringLiteral("geekNote"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("geekNote"), "text").toString(), QString::fromLatin1(appdossier::geekNote));
  view.grab(QStringLiteral("dossier-view-test.png"));
}

}  // namespace
}  // namespace corvane
