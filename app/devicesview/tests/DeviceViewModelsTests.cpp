// The view models of the camera and microphone views over a simulated device centre on a manual
// clock, and the views drawn offscreen from the screenshot command's screens.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ModelChangeLog.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/devicesview/DeviceScreens.hpp"
#include "corvane/app/devicesview/DeviceStatusStripModel.hpp"
#include "corvane/app/devicesview/DeviceTimeline.hpp"
#include "corvane/app/devicesview/DeviceUsageTexts.hpp"
#include "corvane/app/devicesview/DevicesSectionModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using enum AttributionConfidence;
constexpr auto camera = CaptureDevice::camera;
constexpr auto microphone = CaptureDevice::microphone;

class FakeEnvironment final : public DeviceViewsEnvironment {
 public:
  FakeEnvironment(DeviceCenter* center, std::shared_ptr<ManualClock> clock) : center_(center), clock_(clock) {}
  DeviceCenter* devices() override { return center_; }
  Date now() const override { return clock_->now(); }
  bool isGeekMode() const override { return geek; }
  void openDevicesSection() override { ++opened; }
  std::optional<std::string> applicationPath(const std::string& id) const override {
    if (id == "org.gnome.Cheese") return "/usr/bin/cheese";
    return std::nullopt;
  }
  void setGeek(bool on) {
    geek = on;
    Q_EMIT modeChanged();
  }

  bool geek = false;
  int opened = 0;

 private:
  DeviceCenter* center_;
  std::shared_ptr<ManualClock> clock_;
};

AttributedApp zoom() { return AttributedApp{2402, "us.zoom.Zoom", "/opt/zoom/zoom", "Zoom"}; }
AttributedApp recorder() {
  return AttributedApp{3010, "org.gnome.SoundRecorder", "/usr/bin/gnome-sound-recorder", "Sound Recorder"};
}

DeviceUsage on(CaptureDevice device, std::optional<AttributedApp> app, AttributionConfidence attribution) {
  return DeviceUsage{device, device == camera ? "cam-1" : "mic-1", device == camera ? "Integrated Camera" : "Mic",
                     std::move(app), attribution};
}

struct DeviceViewsTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
  DeviceCenter center{clock};
  FakeEnvironment environment{&center, clock};
};

TEST_F(DeviceViewsTest, TheStripSaysWhoUsesEachDeviceAndThatMonitoringIsOff) {
  DeviceStatusStripModel strip(&environment);
  EXPECT_TRUE(strip.monitoring());
  EXPECT_FALSE(strip.edgeLit());
  EXPECT_EQ(strip.halves()->get(0)["summary"].toString(), "not in use");
  EXPECT_EQ(strip.halves()->get(0)["symbol"].toString(), "camera");
  EXPECT_EQ(strip.buttonTitle(), "Details");

  center.simulate({on(camera, zoom(), exact)}, camera, clock->now());
  clock->advance(std::chrono::seconds(150));
  testing::ModelChangeLog halves(*strip.halves());
  strip.refresh();
  EXPECT_EQ(halves.take(), (std::vector<std::string>{"change 0-0"})) << "the microphone's half is as it was";
  EXPECT_TRUE(strip.edgeLit());
  EXPECT_EQ(strip.halves()->get(0)["summary"].toString(), "Zoom, 2 min");
  EXPECT_EQ(strip.halves()->get(0)["symbol"].toString(), "camera.fill");
  EXPECT_EQ(strip.halves()->get(0)["symbolTone"].toInt(), static_cast<int>(Tone::AmberMark));
  EXPECT_EQ(strip.halves()->get(1)["summary"].toString(), "not in use");

  environment.setGeek(true);
  EXPECT_EQ(strip.buttonTitle(), "Camera & Mic");
  strip.openDetails();
  EXPECT_EQ(environment.opened, 1);

  QSignalSpy changes(&strip, &DeviceStatusStripModel::changed);
  center.setMonitoringEnabled(false);
  EXPECT_FALSE(strip.monitoring());
  EXPECT_FALSE(strip.edgeLit()) << "switching off ends the uses going on";
  EXPECT_GE(changes.count(), 1);
}

TEST_F(DeviceViewsTest, CardRowsFollowTheUsesWithTheirAttribution) {
  LiveDeviceCardModel card(&environment, microphone, false);
  EXPECT_FALSE(card.active());
  EXPECT_EQ(card.status(), "Not in use");
  EXPECT_EQ(card.idleText(), "Nothing is listening.");

  const Date start = clock->now();
  center.simulate({on(microphone, zoom(), inferred), on(microphone, std::nullopt, unknown),
                   on(microphone, AttributedApp{std::nullopt, "org.gnome.Cheese", "", "Cheese"}, exact)},
                  microphone, start);
  EXPECT_TRUE(card.active());
  EXPECT_EQ(card.status(), "In use by 3 apps");
  EXPECT_EQ(card.symbol(), "mic.fill");
  ASSERT_EQ(card.rows()->count(), 3);
  const QVariantMap inferredRow = card.rows()->get(0);
  EXPECT_EQ(inferredRow["title"].toString(), "Probably Zoom");
  EXPECT_TRUE(inferredRow["markVisible"].toBool());
  EXPECT_EQ(inferredRow["markTone"].toInt(), static_cast<int>(Tone::Secondary));
  EXPECT_TRUE(inferredRow["quitEnabled"].toBool()) << "an inferred use with a pid can be force quit";
  EXPECT_EQ(inferredRow["iconPath"].toString(), "/opt/zoom/zoom");
  const QVariantMap unknownRow = card.rows()->get(1);
  EXPECT_EQ(unknownRow["title"].toString(), "An unknown app");
  EXPECT_EQ(unknownRow["markTone"].toInt(), static_cast<int>(Tone::AmberMark));
  EXPECT_FALSE(unknownRow["showsIcon"].toBool());
  EXPECT_FALSE(unknownRow["quitEnabled"].toBool());
  const QVariantMap exactRow = card.rows()->get(2);
  EXPECT_EQ(exactRow["title"].toString(), "Cheese");
  EXPECT_FALSE(exactRow["markVisible"].toBool()) << "an exact use carries no mark";
  EXPECT_EQ(exactRow["iconPath"].toString(), "/usr/bin/cheese") << "an empty path falls back to the desktop id";
  EXPECT_FALSE(exactRow["quitEnabled"].toBool()) << "exact but without a pid";

  clock->advance(std::chrono::seconds(65));
  card.refresh();
  EXPECT_EQ(card.rows()->get(0)["elapsed"].toString(),
            QString::fromStdString("since " + devicetexts::shortTimeText(start) + ", 1 min"));

  // Dense: the named program as title, a tag on every row, the technical lines.
  card.setDense(true);
  EXPECT_EQ(card.rows()->get(0)["title"].toString(), "Zoom");
  EXPECT_EQ(card.rows()->get(1)["title"].toString(), "Unknown app");
  EXPECT_TRUE(card.rows()->get(1)["tagVisible"].toBool());
  EXPECT_EQ(card.rows()->get(1)["tagLabel"].toString(), "Unknown");
  EXPECT_EQ(card.rows()->get(0)["processLine"].toString(), "pid 2402, us.zoom.Zoom");
  EXPECT_EQ(card.rows()->get(0)["iconSize"].toInt(), 28);
}

TEST_F(DeviceViewsTest, AnUnknownUseWithAnAppIsStillTitledUnknownWhenDense) {
  LiveDeviceCardModel card(&environment, camera, true);
  center.simulate({on(camera, zoom(), unknown)}, camera, clock->now());
  EXPECT_EQ(card.rows()->get(0)["title"].toString(), "Unknown app");
  EXPECT_FALSE(card.rows()->get(0)["quitEnabled"].toBool());
}

TEST_F(DeviceViewsTest, TheCameraHintShowsOnlyOnTheCameraWhileMonitoringRunsWithoutAttribution) {
  LiveDeviceCardModel cameraCard(&environment, camera, false);
  LiveDeviceCardModel microphoneCard(&environment, microphone, false);
  EXPECT_FALSE(cameraCard.showsHint());
  center.setSimulatedAttributionAvailable(false);
  EXPECT_TRUE(cameraCard.showsHint());
  EXPECT_FALSE(microphoneCard.showsHint());
  EXPECT_EQ(cameraCard.hintText(), "Corvane cannot tell which app uses the camera right now.");
  cameraCard.setDense(true);
  EXPECT_EQ(cameraCard.hintText(), "The camera's holders cannot be read. Camera apps show as unknown.");
  center.setMonitoringEnabled(false);
  EXPECT_FALSE(cameraCard.showsHint()) << "nothing runs, nothing to explain";
}

TEST_F(DeviceViewsTest, ForceQuitAsksThenEndsTheProgramsUsesOnBothDevices) {
  LiveDeviceCardModel card(&environment, microphone, false);
  center.simulate({on(camera, zoom(), exact)}, camera, clock->now());
  center.simulate({on(microphone, zoom(), exact), on(microphone, recorder(), exact)}, microphone, clock->now());
  const QString key = card.rows()->get(0)["key"].toString();
  card.askForceQuit(key);
  ASSERT_TRUE(card.confirming());
  EXPECT_EQ(card.confirmTitle(), "Force quit Zoom?");
  EXPECT_EQ(card.confirmAction(), "Force Quit Zoom");
  card.cancelForceQuit();
  EXPECT_FALSE(card.confirming());
  EXPECT_EQ(center.usages(microphone).size(), 2u) << "cancel quits nothing";

  card.askForceQuit(key);
  card.confirmForceQuit();
  EXPECT_FALSE(card.failureShown());
  EXPECT_TRUE(center.usages(camera).empty());
  ASSERT_EQ(center.usages(microphone).size(), 1u);
  EXPECT_EQ(center.usages(microphone)[0].app, recorder());
  EXPECT_EQ(card.rows()->count(), 1);
  EXPECT_EQ(center.history().size(), 2u) << "both ends are recorded, as a real end would be";
}

TEST_F(DeviceViewsTest, ASystemProgramIsForceQuitOnlyFromTheGeekAlert) {
  LiveDeviceCardModel card(&environment, microphone, false);
  center.simulate({on(microphone, recorder(), exact)}, microphone, clock->now());
  const QString key = card.rows()->get(0)["key"].toString();
  card.askForceQuit(key);
  card.confirmForceQuit();
  ASSERT_TRUE(card.failureShown());
  EXPECT_EQ(card.failureMessage(), "Sound Recorder is a system process. Corvane does not force quit system processes.");
  EXPECT_FALSE(card.failureOffersForce()) << "simple mode offers only OK";
  card.forceQuitAnyway();
  EXPECT_EQ(center.usages(microphone).size(), 1u);
  environment.setGeek(true);
  EXPECT_TRUE(card.failureOffersForce());
  card.forceQuitAnyway();
  EXPECT_FALSE(card.failureShown());
  EXPECT_TRUE(center.usages(microphone).empty());
}

TEST_F(DeviceViewsTest, AUseWithoutAProcessCannotBeAskedToQuit) {
  LiveDeviceCardModel card(&environment, camera, false);
  center.simulate({on(camera, AttributedApp{std::nullopt, "us.zoom.Zoom", std::nullopt, "Zoom"}, exact)}, camera,
                  clock->now());
  card.askForceQuit(card.rows()->get(0)["key"].toString());
  EXPECT_FALSE(card.confirming());
  const auto refused = center.terminate(*center.usages(camera)[0].app, true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, TerminateError::Kind::missingProcess);
}

TEST_F(DeviceViewsTest, ALiveCentreWithoutItsMonitorsForceQuitKillsNothing) {
  DeviceCenter live(clock, false);
  const auto refused = live.terminate(zoom(), false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, TerminateError::Kind::missingProcess);
  int calls = 0;
  live.setTerminator([&](const AttributedApp& app, bool force) -> std::expected<void, TerminateError> {
    ++calls;
    EXPECT_EQ(app, zoom());
    EXPECT_TRUE(force);
    return std::unexpected(TerminateError{TerminateError::Kind::processChanged});
  });
  EXPECT_EQ(live.terminate(zoom(), true).error().kind, TerminateError::Kind::processChanged);
  EXPECT_EQ(calls, 1);
}

TEST_F(DeviceViewsTest, TheSectionListsPastUsesLatestFirstAndTurnsMonitoringBackOn) {
  DevicesSectionModel section(&environment);
  EXPECT_FALSE(section.hasHistory());
  const Date t0 = clock->now();
  center.simulate({on(camera, zoom(), inferred)}, camera, t0 - 3000);
  center.simulate({}, camera, t0 - 2400);
  center.simulate({on(microphone, recorder(), exact)}, microphone, t0 - 600);
  center.simulate({}, microphone, t0 - 300);
  center.simulate({on(microphone, zoom(), exact)}, microphone, t0 - 60);
  ASSERT_TRUE(section.hasHistory());
  ASSERT_EQ(section.history()->count(), 2) << "the use going on is not history";
  EXPECT_EQ(section.history()->get(0)["title"].toString(), "Sound Recorder");
  EXPECT_EQ(section.history()->get(0)["duration"].toString(), "5 min");
  EXPECT_EQ(section.history()->get(1)["title"].toString(), "Probably Zoom");
  EXPECT_EQ(section.history()->get(1)["device"].toString(), "Camera");
  EXPECT_FALSE(section.camera()->dense());
  environment.setGeek(true);
  EXPECT_TRUE(section.camera()->dense()) << "geek mode shows the technical cards";

  section.clearHistory();
  EXPECT_FALSE(section.hasHistory());
  EXPECT_EQ(center.usages(microphone).size(), 1u) << "clearing keeps the use going on";

  center.setMonitoringEnabled(false);
  EXPECT_FALSE(section.monitoring());
  section.turnOnMonitoring();
  EXPECT_TRUE(section.monitoring());
  EXPECT_TRUE(center.monitoringEnabled());
}

TEST_F(DeviceViewsTest, TheTimelineDrawsTodaysUsesAndThePresent) {
  DeviceTodayTimelineModel timeline(&environment);
  const DayInterval today = calendarDay(clock->now());
  ASSERT_EQ(timeline.lanes()->count(), 2);
  EXPECT_EQ(timeline.lanes()->get(0)["summary"].toString(), "Not used");
  EXPECT_TRUE(timeline.lanes()->get(1)["bars"].toList().isEmpty());
  EXPECT_DOUBLE_EQ(timeline.marker(), dayFraction(today, clock->now()));
  EXPECT_EQ(timeline.hours(), (QStringList{"00:00", "06:00", "12:00", "18:00", "24:00"}));

  testing::ModelChangeLog lanes(*timeline.lanes());
  center.simulate({on(microphone, zoom(), exact)}, microphone, clock->now() - 600);
  EXPECT_EQ(lanes.take(), (std::vector<std::string>{"change 1-1"})) << "the camera's lane is as it was";
  const QVariantList bars = timeline.lanes()->get(1)["bars"].toList();
  ASSERT_EQ(bars.size(), 1);
  EXPECT_TRUE(bars[0].toMap()["live"].toBool());
  EXPECT_EQ(bars[0].toMap()["tone"].toInt(), static_cast<int>(Tone::AmberMark));
  EXPECT_TRUE(timeline.lanes()->get(0)["bars"].toList().isEmpty()) << "the camera's lane ignores the microphone";
  EXPECT_EQ(timeline.lanes()->get(1)["accessibleName"].toString(), "Microphone today");
  EXPECT_TRUE(timeline.lanes()->get(1)["summary"].toString().endsWith(" to now"));
}

class DeviceViews : public ::testing::TestWithParam<const char*> {};

TEST_P(DeviceViews, EachScreenShowsItsStateInBothAppearances) {
  testing::ViewHarness::eachAppearance(
      registerDeviceScreens, QString::fromLatin1(GetParam()),
      [which = std::string(GetParam())](testing::ViewHarness& view) {
        auto visible = [&](const char* item) { return view.property(item, "visible").toBool(); };
        if (which == "devices-strip-") {
          EXPECT_TRUE(visible("deviceHalves"));
          EXPECT_EQ(view.property("deviceSummary-camera", "text").toString(), "probably Google Chrome, 6 min");
          EXPECT_EQ(view.property("deviceSummary-microphone", "text").toString(), "Google Chrome and Discord");
        } else if (which == "devices-cards-") {
          EXPECT_TRUE(visible("devicesList"));
          EXPECT_FALSE(visible("devicesOff"));
          EXPECT_TRUE(visible("devicesClearHistory"));
          EXPECT_NE(view.findObject("liveDeviceCard-Camera"), nullptr);
        } else if (which == "devices-rows-") {
          EXPECT_TRUE(visible("forceQuitConfirmation-Microphone"));
          EXPECT_FALSE(visible("forceQuitConfirmation-Camera"));
          EXPECT_EQ(view.property("forceQuitConfirmation-MicrophoneTitle", "text").toString(),
                    "Force quit Google Chrome?");
          EXPECT_TRUE(visible("cameraHint"));
        } else if (which == "devices-timeline-") {
          EXPECT_TRUE(visible("timelineLane-camera"));
        } else {
          EXPECT_TRUE(visible("devicesOff"));
          EXPECT_FALSE(visible("devicesList"));
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Screens, DeviceViews,
                         ::testing::Values("devices-strip-", "devices-cards-", "devices-rows-", "devices-timeline-",
                                           "devices-off-"));

}  // namespace
}  // namespace corvane
