// The widget's reading kept current, offscreen, fed by the application's real feed writing into a
// scratch folder: a new snapshot is shown without a timer, a snapshot with traffic turns off at its
// 90 s moment, and what is no good snapshot (missing, damaged, oversized, linked) shows as off.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/kit/SingleInstance.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/shared/traffic/WidgetSnapshotFile.hpp"
#include "corvane/widget/TrafficReloader.hpp"
#include "corvane/widget/TrafficWidgetModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The application's feed and the widget's reading, both in one scratch group folder.
class FedWidget : public ::testing::Test {
 protected:
  FedWidget() {
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    fs::create_directories(folder.path() / "data" / "corvane" / "group");
    TrafficFeed::WidgetLink link = TrafficFeed::defaultWidgetLink(clock);
    // The widget is placed: the lock a running widget holds is not needed to say so here.
    link.probe = [](std::function<void(bool)> answer) { answer(true); };
    feed.setWidgetLink(std::move(link));
  }

  void start() {
    file = widgetFileURL();
    ASSERT_TRUE(file);
    reloader = std::make_unique<TrafficReloader>(TrafficProvider(clock, [this] { return readWidgetSnapshot(*file); }),
                                                 file, clock, [this](const TrafficEntry& entry) {
                                                   model.setEntry(entry);
                                                   ++shown;
                                                 });
    reloader->start();
  }

  TrafficSnapshot live(double down, Date at) const {
    TrafficSnapshot s;
    s.generatedAt = at;
    s.upBytesPerSecond = 512;
    s.downBytesPerSecond = down;
    s.topApps = {{"Firefox", std::nullopt, "/usr/bin/firefox", 512, down}};
    return s;
  }

  testing::TempFolder folder;
  ClockPtr clock = std::make_shared<SystemClock>();
  TrafficFeed feed;
  TrafficWidgetModel model{nullptr};
  std::optional<fs::path> file;
  std::unique_ptr<TrafficReloader> reloader;
  int shown = 0;
};

TEST_F(FedWidget, ANewSnapshotFromTheFeedIsShownOnItsWrite) {
  start();
  EXPECT_TRUE(model.off()) << "no file yet";
  const int before = shown;
  feed.publish(live(1536, clock->now()));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.off(); }));
  EXPECT_GT(shown, before);
  EXPECT_EQ(model.downNumber(), QStringLiteral("1.5"));
  EXPECT_EQ(model.apps()->count(), 1);
  // The feed's next write, of an idle snapshot a minute later, replaces the figures.
  TrafficSnapshot idle = live(0, clock->now() + 61);
  idle.upBytesPerSecond = 0;
  idle.topApps.clear();
  feed.publish(idle);
  ASSERT_TRUE(testing::processEventsUntil([&] { return model.downAccessibleLabel() == "Down 0 B/s"; }));
  EXPECT_FALSE(model.off()) << "an idle snapshot stays valid";
  EXPECT_TRUE(model.noApps());
}

TEST_F(FedWidget, TrafficTurnsOffAtItsNinetySecondMomentWithoutAWrite) {
  start();
  // Written 88.5 s ago: live now, and off by the reloader's own timer a moment later (the moment
  // leaves a loaded machine time to see the write before it).
  feed.publish(live(4096, clock->now() - 88.5));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.off(); }));
  const auto written = fs::last_write_time(*file);
  EXPECT_LE(reloader->remainingMilliseconds(), 1500);
  ASSERT_TRUE(testing::processEventsUntil([&] { return model.off(); }));
  EXPECT_EQ(fs::last_write_time(*file), written) << "no write turned it off";
  EXPECT_GT(reloader->remainingMilliseconds(), 800'000) << "next, the reload interval";
}

TEST_F(FedWidget, TheFolderIsWatchedOnceTheFeedMakesIt) {
  fs::remove_all(folder.path() / "data");
  start();
  EXPECT_EQ(reloader->watched(), QStringList{QString::fromStdString(folder.path().string())});
  fs::create_directories(folder.path() / "data" / "corvane" / "group");
  ASSERT_TRUE(testing::processEventsUntil(
      [&] { return reloader->watched() == QStringList{QString::fromStdString(file->parent_path().string())}; }));
  feed.publish(live(2048, clock->now()));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.off(); }));
}

// The application writes the file only while the widget is placed: while the widget's one-instance
// lock is held, as the running widget holds it.
TEST(WidgetPlaced, TheFeedWritesOnlyWhileTheWidgetsLockIsHeld) {
  testing::TempFolder folder;
  ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  fs::create_directories(folder.path() / "data" / "corvane" / "group");
  const auto file = widgetFileURL();
  const auto lock = widgetLockFile();
  ASSERT_TRUE(file && lock);
  auto clock = std::make_shared<SystemClock>();
  TrafficSnapshot live;
  live.generatedAt = clock->now();
  live.downBytesPerSecond = 2048;
  {
    TrafficFeed feed;
    feed.setWidgetLink(TrafficFeed::defaultWidgetLink(clock));
    feed.publish(live);
    QCoreApplication::processEvents();
    feed.publish(live);
    EXPECT_FALSE(fs::exists(*file)) << "no widget, no file";
  }
  SingleInstance widget(lock->parent_path(), QStringLiteral("widget"));
  ASSERT_EQ(widget.start(), SingleInstance::Role::primary);
  EXPECT_EQ(lock->filename(), "widget.lock");
  TrafficFeed feed;
  feed.setWidgetLink(TrafficFeed::defaultWidgetLink(clock));
  feed.publish(live);
  ASSERT_TRUE(testing::processEventsUntil([&] { return fs::exists(*file); }));
  EXPECT_EQ(readWidgetSnapshot(*file), live);
}

struct SpoiledCase {
  const char* name;
  std::function<void(const fs::path& file)> spoil;
};

class SpoiledFile : public FedWidget, public ::testing::WithParamInterface<SpoiledCase> {};

TEST_P(SpoiledFile, ShowsTheOffState) {
  start();
  feed.publish(live(1536, clock->now()));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.off(); }));
  GetParam().spoil(*file);
  ASSERT_TRUE(testing::processEventsUntil([&] { return model.off(); }));
}

INSTANTIATE_TEST_SUITE_P(Files, SpoiledFile,
                         ::testing::Values(SpoiledCase{"Removed", [](const fs::path& f) { fs::remove(f); }},
                                           SpoiledCase{"Damaged",
                                                       [](const fs::path& f) {
                                                         const fs::path next = f.parent_path() / "next";
                                                         std::ofstream(next) << "{\"generatedAt\":";
                                                         fs::rename(next, f);
                                                       }},
                                           SpoiledCase{"Oversized",
                                                       [](const fs::path& f) {
                                                         std::ifstream in(f);
                                                         std::string text(std::istreambuf_iterator<char>(in), {});
                                                         text.resize(widgetFileLimit + 1, ' ');
                                                         const fs::path next = f.parent_path() / "next";
                                                         std::ofstream(next) << text;
                                                         fs::rename(next, f);
                                                       }},
                                           SpoiledCase{"Linked",
                                                       [](const fs::path& f) {
                                                         const fs::path real = f.parent_path() / "elsewhere.json";
                                                         fs::copy_file(f, real);
                                                         const fs::path link = f.parent_path() / "link";
                                                         fs::create_symlink(real, link);
                                                         fs::rename(link, f);
                                                       }}),
                         [](const ::testing::TestParamInfo<SpoiledCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace corvane
