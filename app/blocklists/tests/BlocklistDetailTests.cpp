// The blocklist page: its texts from the centre's state (tables), and the view offscreen over a
// centre with a store.

#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>
#include <deque>

#include "BlocklistTestFolder.hpp"
#include "ModelChangeLog.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/blocklists/BlocklistDetailModel.hpp"
#include "corvane/app/blocklists/BlocklistDetailTexts.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace blocklist_detail;
using Row = BlocklistCenter::Row;
using Match = BlocklistCenter::SearchResult::Match;

TEST(BlocklistDetailTexts, HeaderCount) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {-3, "No blocklist yet"},     {0, "No blocklist yet"},           {1, "1 domains blocked"},
      {999, "999 domains blocked"}, {12345, "12,345 domains blocked"}, {1234567, "1,234,567 domains blocked"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(headerText(count), text) << count;
}

TEST(BlocklistDetailTexts, RowDetailLine) {
  const auto row = [](bool enabled, std::int64_t count, std::string version, bool updating) {
    return Row{BlocklistSource::malware(), enabled, count, std::move(version), updating};
  };
  const std::pair<Row, const char*> cases[] = {
      {row(true, 81234, "28 Dec 2026, 18:30", false),
       "81,234 domains \u00b7 updated 28 Dec 2026, 18:30 \u00b7 Unlicense (public domain)"},
      {row(true, 1, "", false), "1 domains \u00b7 Unlicense (public domain)"},
      {row(false, 500, "", false), "500 domains \u00b7 Unlicense (public domain)"},
      {row(true, 0, "", true), "downloading... \u00b7 Unlicense (public domain)"},
      {row(true, 0, "", false), "not downloaded yet \u00b7 Unlicense (public domain)"},
      {row(false, 0, "", false), "off \u00b7 Unlicense (public domain)"},
      {row(false, 0, "1 Dec 2026, 09:00", true),
       "off \u00b7 updated 1 Dec 2026, 09:00 \u00b7 Unlicense (public domain)"},
  };
  for (const auto& [r, text] : cases) EXPECT_EQ(rowDetailLine(r), text);
}

TEST(BlocklistDetailTexts, VerdictMatchesAndTheAddButton) {
  EXPECT_EQ(verdict({{"Custom", "Malware"}, {}}), (Verdict{"Blocked by Custom, Malware", true}));
  EXPECT_EQ(verdict({{}, {{"Malware", "a.example"}}}), (Verdict{"Not on any enabled list", false}));
  BlocklistCenter::SearchResult many;
  for (int i = 0; i < 20; ++i) many.matches.push_back({"Malware", "m" + std::to_string(i) + ".example"});
  const auto shown = visibleMatches(many);
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown.front(), (Match{"Malware", "m0.example"}));
  EXPECT_EQ(shown.back(), (Match{"Malware", "m7.example"}));
  EXPECT_EQ(visibleMatches({{}, {{"Custom", "x.example"}}}).size(), 1u);

  const std::pair<const char*, bool> drafts[] = {{"", false},
                                                 {"localhost", false},
                                                 {"not a host_", false},
                                                 {"https://Ads.Example.com:443/x", true},
                                                 {"ads.example.com", true}};
  for (const auto& [draft, can] : drafts) EXPECT_EQ(canAdd(draft), can) << draft;
}

TEST(BlocklistDetailTexts, AttributionsAndProgressFollowTheRows) {
  std::vector<Row> rows{{BlocklistSource::trackers(), true, 5, "", false},
                        {BlocklistSource::malware(), false, 5, "", true},
                        {BlocklistSource::p2p(), true, 0, "", false}};
  EXPECT_EQ(attributions(rows),
            (std::vector<std::string>{BlocklistSource::trackers().attribution, BlocklistSource::p2p().attribution}));
  EXPECT_TRUE(anyUpdating(rows));
  rows[1].updating = false;
  EXPECT_FALSE(anyUpdating(rows));
}

class BlocklistDetailView : public ::testing::Test {
 protected:
  BlocklistDetailView() {
    BlocklistCenter::Setup setup{
        .directory = folder.path(),
        .feed = std::make_shared<const BlocklistFeed>(
            std::vector<std::string>{}, std::nullopt,
            [](const FeedRequest&) {
              return FeedResponse{std::nullopt, false, 200, "0.0.0.0 ads.example\n"};
            }),
        .mainThread = main,
        .background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); },
        .readAutoUpdate = [] { return false; },
        .storeAutoUpdate = [](bool) {},
        .nowText = [] { return std::string("28 Dec 2026, 18:30"); },
    };
    center = std::make_unique<BlocklistCenter>(std::move(setup));
    center->start(true);
    settle();
    model = std::make_unique<BlocklistDetailModel>(center.get());
  }
  void settle() {
    for (;;) {
      if (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        continue;
      }
      if (main->runPending() == 0) return;
    }
  }

  testing::BlocklistFolder folder;
  std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>(std::make_shared<ManualClock>());
  std::deque<std::function<void()>> jobs;
  std::unique_ptr<BlocklistCenter> center;
  std::unique_ptr<BlocklistDetailModel> model;
};

TEST_F(BlocklistDetailView, ShowsTheCentreAndEachControlCallsIt) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Blocklists", "BlocklistDetail", {{"model", QVariant::fromValue(model.get())}}));
  view.window()->resize(560, 900);
  qobject_cast<QQuickItem*>(view.root())->setWidth(560);
  view.settle();
  EXPECT_EQ(view.property("blocklistHeader", "text").toString(), "73 domains blocked");
  EXPECT_TRUE(view.property("blocklistNoCustom", "visible").toBool());
  EXPECT_FALSE(view.property("blocklistVerdict", "visible").toBool());
  EXPECT_FALSE(view.property("blocklistAdd", "enabled").toBool());

  // The malware list switched on: it downloads (progress in the header), then counts its domains.
  ASSERT_TRUE(view.click("blocklistSwitch-malware"));
  main->runPending();
  view.settle();
  EXPECT_TRUE(view.property("blocklistHeaderProgress", "visible").toBool());
  EXPECT_FALSE(view.property("blocklistUpdateAll", "visible").toBool());
  EXPECT_EQ(view.property("blocklistRowDetail-malware", "text").toString(),
            QString::fromUtf8("downloading... \u00b7 Unlicense (public domain)"));
  settle();
  view.settle();
  EXPECT_TRUE(view.property("blocklistUpdateAll", "visible").toBool());
  EXPECT_EQ(view.property("blocklistRowDetail-malware", "text").toString(),
            QString::fromUtf8("1 domains \u00b7 updated 28 Dec 2026, 18:30 \u00b7 Unlicense (public domain)"));
  EXPECT_EQ(view.property("blocklistHeader", "text").toString(), "74 domains blocked");

  // A custom domain typed as an address, added with Return; the field empties.
  model->setCustomDraft(QStringLiteral("HTTPS://Mine.Example/x"));
  view.settle();
  EXPECT_TRUE(view.property("blocklistAdd", "enabled").toBool());
  ASSERT_TRUE(view.click("blocklistAdd"));
  settle();
  view.settle();
  EXPECT_EQ(center->custom(), (std::vector<std::string>{"mine.example"}));
  EXPECT_TRUE(model->customDraft().isEmpty());
  EXPECT_FALSE(view.property("blocklistNoCustom", "visible").toBool());
  ASSERT_TRUE(view.click("blocklistRemove-mine.example"));
  settle();
  view.settle();
  EXPECT_TRUE(center->custom().empty());
  EXPECT_TRUE(view.property("blocklistNoCustom", "visible").toBool());

  // A search: the verdict in red and the match rows.
  model->setQuery(QStringLiteral("ads.example"));
  main->advance(std::chrono::milliseconds(220));
  settle();
  view.settle();
  EXPECT_TRUE(view.property("blocklistVerdict", "visible").toBool());
  EXPECT_EQ(view.property("blocklistVerdict", "text").toString(), "Blocked by Malware");

  ASSERT_TRUE(view.click("blocklistAutoUpdate"));
  EXPECT_TRUE(center->autoUpdate());
  EXPECT_EQ(model->attributions().size(), 2);
}

TEST_F(BlocklistDetailView, TypingAndADownloadLeaveTheOtherListRowsAsTheyWere) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Blocklists", "BlocklistDetail", {{"model", QVariant::fromValue(model.get())}}));
  view.resize(560, 900);
  KeyedListModel& lists = *model->lists();
  ASSERT_GE(lists.count(), 2);
  const int malware = lists.indexOf(QStringLiteral("malware"));
  ASSERT_GE(malware, 0);
  const QString other = lists.get(malware == 0 ? 1 : 0).value("id").toString();
  const QPointer<QObject> malwareRow = view.findObject("blocklistRow-malware");
  const QPointer<QObject> otherRow = view.findObject("blocklistRow-" + other);
  ASSERT_TRUE(malwareRow && otherRow);
  testing::ModelChangeLog log(lists);

  model->setCustomDraft(QStringLiteral("mine.example"));
  view.settleFrame();
  EXPECT_TRUE(log.take().empty()) << "a keystroke in the custom field changes no list row";

  ASSERT_TRUE(view.click("blocklistSwitch-malware"));
  main->runPending();
  settle();
  view.settleFrame();
  const std::vector<std::string> told = log.take();
  ASSERT_FALSE(told.empty());
  const std::string malwareChange = "change " + std::to_string(malware) + "-" + std::to_string(malware);
  for (const std::string& entry : told) EXPECT_EQ(entry, malwareChange) << "the download tells the malware row alone";
  EXPECT_EQ(view.findObject("blocklistRow-malware"), malwareRow.data());
  EXPECT_EQ(view.findObject("blocklistRow-" + other), otherRow.data());
  EXPECT_TRUE(view.property("blocklistSwitch-malware", "checked").toBool());
}

}  // namespace
}  // namespace corvane
