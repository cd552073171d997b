// The DNS section: its texts and rows by tables, its model over a DNS centre whose helper is
// missing, off or on (the banner and its install button, the "Queries / min" figure and the
// counters that filter the log, the resolvers and the hosts block), and the view offscreen in both
// modes.

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>

#include "FakeHelperRegistration.hpp"
#include "ModelChangeLog.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/dns/DNSSectionModel.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using Status = HelperRegistration::Status;
using Kind = DNSQueryRecord::Result::Kind;
constexpr const char* resolvedPath = "/usr/lib/systemd/systemd-resolved";

DNSQueryRecord record(std::string name, Kind kind, std::vector<std::string> answers = {}, std::string program = {}) {
  DNSQueryRecord out;
  out.id = Uuid::random();
  out.name = std::move(name);
  out.type = "A";
  out.carrier.path = resolvedPath;
  out.result = {kind, static_cast<std::uint8_t>(kind == Kind::failed ? 2 : 0)};
  out.answers = std::move(answers);
  if (!program.empty()) out.apps.push_back(AppIdentity{std::nullopt, std::nullopt, std::move(program), std::nullopt});
  return out;
}

TEST(DNSSectionTexts, ResultsProgramsAndAnswers) {
  EXPECT_EQ(dnsResultText({Kind::answered, 0}), "Answered");
  EXPECT_EQ(dnsResultText({Kind::noSuchName, 3}), "No such name");
  EXPECT_EQ(dnsResultText(DNSQueryRecord::Result::failed(2)), "Failed (code 2)");
  EXPECT_EQ(dnsResultText({Kind::bypass, 0}), "Bypass");
  EXPECT_EQ(dnsResultTone({Kind::failed, 2}), Tone::Red);
  EXPECT_EQ(dnsResultTone({Kind::bypass, 0}), Tone::Amber);
  EXPECT_EQ(dnsProgramText(record("a.example", Kind::answered)), "systemd-resolved") << "until a program uses it";
  EXPECT_EQ(dnsProgramText(record("a.example", Kind::answered, {}, "/usr/bin/firefox")), "firefox");
  EXPECT_EQ(dnsAnswersText({}), "—");
  EXPECT_EQ(dnsAnswersText({"192.0.2.1"}), "192.0.2.1");
  EXPECT_EQ(dnsAnswersText({"192.0.2.1", "192.0.2.2", "192.0.2.3"}), "192.0.2.1 +2");
  EXPECT_EQ(dnsPendingText(0), "No changes to apply.");
  EXPECT_EQ(dnsPendingText(1), "1 change to apply.");
  EXPECT_EQ(dnsPendingText(3), "3 changes to apply.");
}

TEST(DNSSectionTexts, TheLogFilterByResultAndText) {
  const DNSQueryRecord answered = record("www.Debian.org", Kind::answered, {"192.0.2.80"}, "/usr/bin/firefox");
  const DNSQueryRecord missing = record("nothing.example", Kind::noSuchName);
  const DNSQueryRecord failed = record("broken.example", Kind::failed);
  const DNSQueryRecord bypass = record("encrypted lookups", Kind::bypass, {}, "/opt/chat/chat");
  const struct {
    const DNSQueryRecord* row;
    DNSResultFilter filter;
    const char* text;
    bool passes;
  } cases[] = {
      {&answered, DNSResultFilter::all, "", true},           {&answered, DNSResultFilter::answered, "", true},
      {&answered, DNSResultFilter::failed, "", false},       {&missing, DNSResultFilter::failed, "", true},
      {&failed, DNSResultFilter::failed, "", true},          {&failed, DNSResultFilter::answered, "", false},
      {&bypass, DNSResultFilter::bypass, "", true},          {&answered, DNSResultFilter::bypass, "", false},
      {&answered, DNSResultFilter::all, "debian", true},     {&answered, DNSResultFilter::all, "FIREFOX", true},
      {&answered, DNSResultFilter::all, "192.0.2.80", true}, {&answered, DNSResultFilter::all, "quad9", false},
      {&bypass, DNSResultFilter::all, "chat", true},         {&missing, DNSResultFilter::failed, "debian", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dnsRowMatches(*c.row, c.filter, c.text), c.passes)
        << c.row->name << " filter " << static_cast<int>(c.filter) << " text " << c.text;
  }
}

TEST(DNSSectionTexts, TheHelperBannerForEachState) {
  using State = DNSHelperClient::State;
  EXPECT_EQ(dnsHelperBanner({State::Kind::enabled, {}}), std::nullopt);
  EXPECT_EQ(dnsHelperBanner({State::Kind::notRegistered, {}}), std::string(dnstexts::helperNotInstalled));
  const std::optional<std::string> missing = dnsHelperBanner(DNSHelperClient::unavailable());
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->starts_with(DNSHelperClient::missingMessage)) << *missing;
}

TEST(DNSSectionTexts, ResolverRowsSayWhereEachServerComesFrom) {
  ResolverSnapshot snapshot;
  snapshot.inEffect = {
      {"a", "Wired connection 1", "enp3s0", {"192.0.2.1", "2001:db8::1"}, InterfaceResolver::Source::network, true},
      {"b", "Office VPN", std::nullopt, {"198.51.100.53"}, InterfaceResolver::Source::vpn, false}};
  const std::vector<DNSResolverRow> rows = dnsResolverRows(snapshot);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (DNSResolverRow{"a", "Wired connection 1", "enp3s0 · from the network · primary",
                                     "192.0.2.1, 2001:db8::1"}));
  EXPECT_EQ(rows[1].detail, "from the VPN");
}

// A centre with the helper the case asks for, fed by the test.
class DNSSectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writeFileAtomically(hosts, "127.0.0.1\tlocalhost\n", 0644)); }
  void make(Status status) {
    DNSCenter::Setup setup;
    setup.helper.registration = registration = std::make_shared<testing::FakeRegistration>(status);
    setup.helper.background = [](std::function<void()> work) { work(); };
    setup.helper.socketPath = folder / "no-helper.sock";
    setup.readSnapshot = [this] { return snapshot; };
    setup.hostsFile = hosts;
    setup.backupsFolder = folder / "backups";
    setup.systemResolverExecutable = resolvedPath;
    setup.clock = clock;
    center = std::make_unique<DNSCenter>(setup);
    bool done = false;
    center->setActive(true, [&] { done = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
    section = std::make_unique<DNSSectionModel>(center.get(), clock);
  }
  void lookup(std::string name, std::uint8_t code, std::vector<std::string> answers, double ago) {
    DNSActivity activity;
    activity.id = Uuid::random();
    activity.date = clock->now() - ago;
    activity.app.path = resolvedPath;
    activity.resolver = "192.0.2.53";
    activity.name = std::move(name);
    activity.type = 1;
    activity.responseCode = code;
    activity.answers = std::move(answers);
    center->recordActivity(activity);
  }
  QVariantMap counter(const QString& id) const { return section->counters()->get(section->counters()->indexOf(id)); }
  QString hostsKey(int row) const { return section->hostsRows()->get(row).value("key").toString(); }
  QStringList names() const {
    QStringList out;
    for (int row = 0; row < section->logRows()->count(); ++row)
      out.append(section->logRows()->get(row).value("name").toString());
    return out;
  }

  testing::TempFolder folder;
  std::filesystem::path hosts = folder / "hosts";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<testing::FakeRegistration> registration;
  ResolverSnapshot snapshot{
      {},
      {{"a", "Wired connection 1", "enp3s0", {"192.0.2.1"}, InterfaceResolver::Source::network, true}},
      {"198.51.100.1"}};
  std::unique_ptr<DNSCenter> center;
  std::unique_ptr<DNSSectionModel> section;
};

TEST_F(DNSSectionTest, TheLogPaneShowsQueriesPerMinuteAndItsCountersFilterTheRows) {
  make(Status::enabled);
  EXPECT_EQ(section->pane(), DNSSectionModel::LogPane) << "the pane at its default";
  EXPECT_TRUE(section->logEmpty());
  EXPECT_EQ(section->logEmptyText().toStdString(), dnstexts::logEmpty);
  lookup("old.example", 0, {"192.0.2.9"}, 90);
  lookup("www.debian.org", 0, {"192.0.2.80"}, 30);
  lookup("nothing.example", 3, {}, 20);
  lookup("broken.example", 2, {}, 10);
  EXPECT_EQ(section->logRows()->count(), 0) << "coalesced to one recomputation";
  section->flush();
  EXPECT_EQ(names(), (QStringList{"broken.example", "nothing.example", "www.debian.org", "old.example"}));
  const QVariantMap perMinute = counter("perMinute");
  EXPECT_EQ(perMinute.value("title").toString(), "Queries / min");
  EXPECT_EQ(perMinute.value("value").toString(), "3") << "the lookup of 90 s ago is not in the minute";
  EXPECT_EQ(section->queriesPerMinute(), "3");
  EXPECT_EQ(counter("answered").value("value").toString(), "2");
  EXPECT_EQ(counter("failed").value("value").toString(), "2");

  QSignalSpy changes(section.get(), &DNSSectionModel::logChanged);
  section->selectCounter("failed");
  EXPECT_EQ(names(), (QStringList{"broken.example", "nothing.example"}));
  EXPECT_TRUE(counter("failed").value("selected").toBool());
  EXPECT_FALSE(counter("perMinute").value("selected").toBool());
  section->selectCounter("nonesuch");
  EXPECT_EQ(names().size(), 2) << "an unknown counter changes nothing";
  section->setFilterText("broken");
  EXPECT_EQ(names(), (QStringList{"broken.example"}));
  section->setFilterText("debian");
  EXPECT_TRUE(section->logEmpty());
  EXPECT_EQ(section->logEmptyText().toStdString(), dnstexts::logNoMatch);
  section->selectCounter("perMinute");
  EXPECT_EQ(names(), (QStringList{"www.debian.org"}));
  EXPECT_GE(changes.count(), 4);
  const QVariantMap row = section->logRows()->get(0);
  EXPECT_EQ(row.value("result").toString(), "Answered");
  EXPECT_EQ(row.value("answers").toString(), "192.0.2.80");
  EXPECT_EQ(row.value("program").toString(), "systemd-resolved");

  section->togglePause();
  EXPECT_TRUE(center->isPaused());
  EXPECT_EQ(section->pauseLabel(), "Resume");
  section->clearLog();
  section->flush();
  EXPECT_EQ(center->log().records().size(), 0u);
}

TEST_F(DNSSectionTest, WithoutTheHelperTheBannerOffersItsInstallAndTheChangesWait) {
  const struct {
    const char* name;
    Status status;
    bool banner;
    bool install;
    bool actions;
  } cases[] = {
      {"no helper in this copy", Status::notFound, true, false, false},
      {"not installed", Status::disabled, true, true, false},
      {"installed", Status::enabled, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.status);
    EXPECT_EQ(section->helperBannerVisible(), c.banner);
    EXPECT_EQ(section->installHelperVisible(), c.install);
    EXPECT_EQ(section->helperActionsEnabled(), c.actions);
    EXPECT_EQ(section->counters()->count(), 4) << "the log works whatever the helper";
  }

  make(Status::disabled);
  EXPECT_EQ(section->helperBannerText().toStdString(), dnstexts::helperNotInstalled);
  EXPECT_EQ(section->installHelperLabel(), "Install Helper");
  section->applyResolver();
  EXPECT_EQ(center->resolverMessage(), std::nullopt) << "nothing is sent to a helper that is not there";
  section->installHelper();
  ASSERT_TRUE(testing::processEventsUntil([&] { return !section->helperBannerVisible(); }));
  EXPECT_EQ(registration->enables, 1) << "the install button registers the helper";
  EXPECT_TRUE(section->helperActionsEnabled());
  EXPECT_EQ(section->installHelperLabel(), "Install Helper");
}

TEST_F(DNSSectionTest, TheResolversPaneShowsWhatIsInEffectAndEditsTheChoice) {
  make(Status::enabled);
  section->selectPane(DNSSectionModel::ResolversPane);
  EXPECT_EQ(section->pane(), DNSSectionModel::ResolversPane);
  section->selectPane(7);
  EXPECT_EQ(section->pane(), DNSSectionModel::ResolversPane);
  ASSERT_EQ(section->resolverRows()->count(), 1);
  EXPECT_EQ(section->resolverRows()->get(0).value("servers").toString(), "192.0.2.1");
  EXPECT_EQ(section->globalServers(), "198.51.100.1");
  EXPECT_EQ(section->presetTitles().size(), static_cast<qsizetype>(std::size(allResolverPresets)));
  EXPECT_EQ(section->presetIndex(), 0);
  EXPECT_FALSE(section->customVisible());
  EXPECT_EQ(section->presetTitle(), "The network's own servers");
  section->choosePreset(4);
  EXPECT_EQ(center->choice().preset, ResolverPreset::custom);
  EXPECT_EQ(section->presetTitle(), "Servers of my own");
  EXPECT_TRUE(section->customVisible());
  section->setCustomServers("192.0.2.7, 2001:db8::7");
  EXPECT_EQ(center->choice().custom, (std::vector<std::string>{"192.0.2.7", "2001:db8::7"}));
  EXPECT_EQ(section->customServers(), "192.0.2.7, 2001:db8::7");
  section->choosePreset(99);
  EXPECT_EQ(center->choice().preset, ResolverPreset::custom);
}

TEST_F(DNSSectionTest, TheHostsPaneEditsTheCorvaneBlockAndTellsWhatIsPending) {
  make(Status::enabled);
  EXPECT_EQ(section->hostsRows()->count(), 0);
  EXPECT_FALSE(section->hostsPending());
  EXPECT_EQ(section->pendingText().toStdString(), dnstexts::noChanges);
  section->addHostsEntry(" 0.0.0.0 ", "ads.example.com, Tracker.example.com");
  section->addHostsEntry("", "nothing.example");
  ASSERT_EQ(section->hostsRows()->count(), 1);
  EXPECT_EQ(section->hostsRows()->get(0).value("address").toString(), "0.0.0.0");
  EXPECT_EQ(section->hostsRows()->get(0).value("names").toString(), "ads.example.com tracker.example.com");
  EXPECT_TRUE(section->hostsPending());
  EXPECT_NE(section->pendingText().toStdString(), dnstexts::noChanges);
  section->setHostsEntryEnabled(0, false);
  EXPECT_FALSE(section->hostsRows()->get(0).value("enabled").toBool());
  section->appear();
  EXPECT_EQ(section->hostsRows()->count(), 1) << "coming back to the section keeps the pending changes";
  section->discardHosts();
  EXPECT_EQ(section->hostsRows()->count(), 0);
  EXPECT_EQ(section->hostsNotice(), "Changes discarded.");
  section->addHostsEntry("0.0.0.0", "ads.example.com");
  section->removeHostsEntry(0);
  EXPECT_EQ(section->hostsRows()->count(), 0);

  // With nothing pending, showing the section reads the file as it is now.
  const std::string now = "127.0.0.1\tlocalhost\n192.0.2.5\tprinter\n";
  ASSERT_TRUE(writeFileAtomically(hosts, now, 0644));
  section->appear();
  EXPECT_EQ(center->hostsDigest(), sha256Hex(Sha256::of(std::string_view(now))));
}

TEST_F(DNSSectionTest, AHostsEntryChangedOrRemovedIsToldAsThatRowAlone) {
  make(Status::enabled);
  section->addHostsEntry("0.0.0.0", "ads.example.com");
  section->addHostsEntry("0.0.0.0", "tracker.example.com");
  section->addHostsEntry("192.0.2.5", "printer");
  ASSERT_EQ(section->hostsRows()->count(), 3);
  const QString tracker = hostsKey(1);
  const QString printer = hostsKey(2);
  testing::ModelChangeLog log(*section->hostsRows());

  section->setHostsEntryEnabled(1, false);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 1-1"})) << "switching an entry off changes its row only";
  EXPECT_EQ(hostsKey(1), tracker);
  EXPECT_FALSE(section->hostsRows()->get(1).value("enabled").toBool());

  section->removeHostsEntry(0);
  // The rows below keep their keys and move up with their new index, not each taking the content
  // of the row under it.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"remove 0-0", "change 0-1"}));
  EXPECT_EQ(hostsKey(0), tracker);
  EXPECT_EQ(hostsKey(1), printer);
  EXPECT_EQ(section->hostsRows()->get(1).value("index").toInt(), 1) << "the index the actions send follows";

  // The same entry twice is two rows of their own.
  section->addHostsEntry("192.0.2.5", "printer");
  ASSERT_EQ(section->hostsRows()->count(), 3);
  EXPECT_NE(hostsKey(2), hostsKey(1));
  EXPECT_EQ(log.take(), (std::vector<std::string>{"insert 2-2"}));
  section->discardHosts();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"remove 0-2"}));
}

TEST_F(DNSSectionTest, ALookupUpdatesTheCountersItChangesInPlace) {
  make(Status::enabled);
  lookup("www.debian.org", 0, {"192.0.2.80"}, 5);
  section->flush();
  testing::ModelChangeLog log(*section->counters());
  lookup("broken.example", 2, {}, 3);
  section->flush();
  // "perMinute" and "failed" count it; "answered" and "bypass" stay as they were.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 0-0", "change 2-2"}));
  EXPECT_EQ(counter("failed").value("value").toString(), "1");
  section->selectCounter("failed");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 0-0", "change 2-2"})) << "the selection moves";
}

TEST_F(DNSSectionTest, TheShownRowsStayTheSameItemsWhileOthersChange) {
  make(Status::enabled);
  section->addHostsEntry("0.0.0.0", "ads.example.com");
  section->addHostsEntry("0.0.0.0", "tracker.example.com");
  lookup("www.debian.org", 0, {"192.0.2.80"}, 5);
  section->flush();
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Dns", "DNSSectionView", {{"model", QVariant::fromValue(section.get())}}));
  view.resize(920, 640);
  const QPointer<QObject> answered = view.findObject("dnsCounter-answered");
  ASSERT_TRUE(answered);
  lookup("broken.example", 2, {}, 3);
  section->flush();
  view.settleFrame();
  EXPECT_EQ(view.findObject("dnsCounter-answered"), answered.data()) << "a lookup keeps the counter cells";
  EXPECT_EQ(view.property("dnsCounter-failed", "value").toString(), "1");

  section->selectPane(DNSSectionModel::HostsPane);
  view.settleFrame();
  const QString ads = hostsKey(0);
  const QString tracker = hostsKey(1);
  const QPointer<QObject> adsRow = view.findObject("dnsHostsRow-" + ads);
  const QPointer<QObject> trackerRow = view.findObject("dnsHostsRow-" + tracker);
  ASSERT_TRUE(adsRow && trackerRow);
  ASSERT_TRUE(view.click("dnsHostsSwitch-" + tracker));
  view.settleFrame();
  EXPECT_FALSE(center->draft().managed[1].enabled);
  EXPECT_FALSE(view.property("dnsHostsSwitch-" + tracker, "checked").toBool());
  EXPECT_EQ(view.findObject("dnsHostsRow-" + ads), adsRow.data()) << "the other row is the same item";
  EXPECT_EQ(view.findObject("dnsHostsRow-" + tracker), trackerRow.data()) << "the switched row is updated in place";
  section->removeHostsEntry(0);
  view.settleFrame();
  EXPECT_FALSE(adsRow) << "the removed row's item goes";
  EXPECT_EQ(view.findObject("dnsHostsRow-" + tracker), trackerRow.data());
}

TEST_F(DNSSectionTest, TheViewDrawsEachPaneInBothModes) {
  make(Status::disabled);
  lookup("www.debian.org", 0, {"192.0.2.80"}, 5);
  lookup("broken.example", 2, {}, 3);
  section->flush();
  for (const bool geek : {true, false}) {
    SCOPED_TRACE(geek ? "geek" : "simple");
    section->setGeekMode(geek);
    section->selectPane(DNSSectionModel::LogPane);
    testing::ViewHarness view;
    ASSERT_TRUE(view.load("Corvane.Dns", "DNSSectionView", {{"model", QVariant::fromValue(section.get())}}));
    view.window()->resize(920, 640);
    qobject_cast<QQuickItem*>(view.root())->setSize(QSizeF(920, 640));
    view.settle();
    EXPECT_TRUE(view.property("dnsHelperBanner", "visible").toBool());
    EXPECT_TRUE(view.property("dnsInstallHelper", "visible").toBool());
    EXPECT_EQ(view.property("dnsCounter-perMinute", "title").toString(), "Queries / min");
    EXPECT_EQ(view.property("dnsCounter-perMinute", "value").toString(), "2");
    EXPECT_TRUE(view.property("dnsLogPane", "visible").toBool());
    EXPECT_FALSE(view.property("dnsResolversPane", "visible").toBool());
    view.grab(geek ? "dns-section-log-geek.png" : "dns-section-log-simple.png");
    ASSERT_TRUE(view.click("tab1"));
    view.settle();
    EXPECT_EQ(section->pane(), DNSSectionModel::ResolversPane);
    EXPECT_TRUE(view.property("dnsResolversPane", "visible").toBool());
    EXPECT_FALSE(view.property("dnsApply", "enabled").toBool()) << "no helper yet";
    ASSERT_TRUE(view.click("tab2"));
    view.settle();
    EXPECT_TRUE(view.property("dnsHostsPane", "visible").toBool());
    EXPECT_EQ(view.property("dnsHostsEmpty", "text").toString().toStdString(), dnstexts::hostsEmpty);
  }
}

}  // namespace
}  // namespace corvane
