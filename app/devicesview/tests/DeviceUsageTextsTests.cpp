// The wording of the camera and microphone views, table by table.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "DesktopWords.hpp"
#include "corvane/app/devicesview/DeviceUsageTexts.hpp"

namespace corvane {
namespace {

using namespace devicetexts;
using enum AttributionConfidence;

DeviceUsage use(std::optional<AttributedApp> app, AttributionConfidence attribution,
                CaptureDevice device = CaptureDevice::camera) {
  return DeviceUsage{device, "uid-1", "Integrated Camera", std::move(app), attribution};
}

AttributedApp zoom() { return AttributedApp{2402, "us.zoom.Zoom", "/opt/zoom/zoom", "Zoom"}; }

TEST(DeviceUsageTexts, DurationsRoundToWholeSecondsAndNeverSayDays) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 s"},    {59.49, "59 s"},     {59.5, "1 min"},     {119, "1 min"}, {3599, "59 min"}, {3600, "1 h"},
      {3659, "1 h"}, {3660, "1 h 1 min"}, {7322, "2 h 2 min"}, {-2.4, "-2 s"}, {90000, "25 h"},  {42.7, "43 s"},
  };
  for (const auto& [seconds, expected] : cases) EXPECT_EQ(usageDurationText(seconds), expected) << seconds;
}

TEST(DeviceUsageTexts, PhrasesAndTitlesFollowTheAttribution) {
  EXPECT_EQ(appPhrase(use(zoom(), exact)), "Zoom");
  EXPECT_EQ(appPhrase(use(zoom(), inferred)), "probably Zoom");
  EXPECT_EQ(appPhrase(use(zoom(), unknown)), "an unknown app");
  EXPECT_EQ(capitalizedPhrase(use(zoom(), inferred)), "Probably Zoom");
  EXPECT_EQ(capitalizedPhrase(use(zoom(), unknown)), "An unknown app");
  EXPECT_EQ(capitalizedPhrase(use(AttributedApp{1, std::nullopt, std::nullopt, "cheese"}, exact)), "Cheese");
  EXPECT_EQ(namedProgram(use(zoom(), unknown)), "Unknown app") << "an unknown use names no program";
  EXPECT_EQ(programName(use(std::nullopt, exact)), "Unknown app");
}

TEST(DeviceUsageTexts, TheSummaryOfADeviceNamesAtMostOneProgramAfterTheFirst) {
  const Date now{800'000'000};
  const DeviceUsage a = use(zoom(), exact);
  const DeviceUsage b = use(AttributedApp{3, std::nullopt, std::nullopt, "Discord"}, inferred);
  const DeviceUsage c = use(AttributedApp{4, std::nullopt, std::nullopt, "C"}, exact);
  const DeviceUsage d = use(AttributedApp{5, std::nullopt, std::nullopt, "D"}, exact);
  const std::vector<DeviceSession> sessions{{a, now - 150, std::nullopt}};
  EXPECT_EQ(usageSummaryText({}, now, sessions), "not in use");
  EXPECT_EQ(usageSummaryText({a}, now, sessions), "Zoom, 2 min");
  EXPECT_EQ(usageSummaryText({b}, now, sessions), "probably Discord") << "no start, no duration";
  EXPECT_EQ(usageSummaryText({a, b}, now, sessions), "Zoom and probably Discord");
  EXPECT_EQ(usageSummaryText({a, b, c, d}, now, sessions), "Zoom and 3 more");
}

TEST(DeviceUsageTexts, TheStartIsTheLatestSessionOfTheSameUse) {
  const DeviceUsage a = use(zoom(), exact);
  DeviceUsage renamed = a;
  renamed.deviceName = "Another name";  // the same use: the key leaves names out
  const DeviceUsage other = use(AttributedApp{9, std::nullopt, std::nullopt, "Other"}, exact);
  const std::vector<DeviceSession> sessions{
      {a, Date{100}, Date{200}}, {other, Date{400}, std::nullopt}, {a, Date{300}, std::nullopt}};
  EXPECT_EQ(startDate(sessions, renamed), Date{300});
  EXPECT_EQ(startDate(sessions, use(zoom(), exact, CaptureDevice::microphone)), std::nullopt);
  EXPECT_EQ(elapsedText(use(zoom(), exact, CaptureDevice::microphone), Date{500}, sessions), "in use now");
  EXPECT_EQ(elapsedText(a, Date{500}, sessions), "since " + shortTimeText(Date{300}) + ", 3 min");
}

TEST(DeviceUsageTexts, KeysNameTheDeviceAndTheProgramByItsFirstKnownHandle) {
  EXPECT_EQ(usageKey(use(zoom(), exact)), "camera|uid-1|pid:2402");
  EXPECT_EQ(usageKey(use(AttributedApp{std::nullopt, "us.zoom.Zoom", "/opt/zoom/zoom", std::nullopt}, exact)),
            "camera|uid-1|bundle:us.zoom.Zoom");
  EXPECT_EQ(usageKey(use(AttributedApp{std::nullopt, std::nullopt, "/opt/zoom/zoom", std::nullopt}, exact)),
            "camera|uid-1|path:/opt/zoom/zoom");
  DeviceUsage bare{CaptureDevice::microphone, std::nullopt, std::nullopt, std::nullopt, unknown};
  EXPECT_EQ(usageKey(bare), "microphone|-|unknown");
  bare.app = AttributedApp{};
  EXPECT_EQ(usageKey(bare), "microphone|-|unknown");
}

TEST(DeviceUsageTexts, TechnicalLines) {
  DeviceUsage usage = use(AttributedApp{884, "google-chrome", std::nullopt, "Google Chrome"}, exact);
  EXPECT_EQ(processLine(usage), "pid 884, google-chrome");
  EXPECT_EQ(deviceLine(usage), "Integrated Camera, uid-1");
  usage.app = AttributedApp{};
  usage.deviceName.reset();
  EXPECT_EQ(processLine(usage), "no process attributed");
  EXPECT_EQ(deviceLine(usage), "uid-1");
  usage.deviceUID.reset();
  EXPECT_EQ(deviceLine(usage), "device not named");
  usage.app = AttributedApp{std::nullopt, "org.gnome.Cheese", std::nullopt, std::nullopt};
  EXPECT_EQ(processLine(usage), "org.gnome.Cheese");
}

TEST(DeviceUsageTexts, OnlyANamedProcessCanBeForceQuit) {
  const struct {
    DeviceUsage usage;
    bool nameable;
  } cases[] = {
      {use(zoom(), inferred), true},
      {use(zoom(), exact), true},
      {use(AttributedApp{std::nullopt, "us.zoom.Zoom", std::nullopt, "Zoom"}, exact), false},
      {use(zoom(), unknown), false},
      {use(std::nullopt, exact), false},
  };
  for (const auto& [usage, nameable] : cases) {
    EXPECT_EQ(isNameable(usage), nameable) << usageKey(usage);
    EXPECT_EQ(forceQuitTooltip(usage).starts_with("No process identified."), !nameable);
  }
  EXPECT_EQ(forceQuitTooltip(use(zoom(), exact)), "Kill Zoom (SIGKILL). The only way Corvane can stop the camera.");
}

TEST(DeviceUsageTexts, TheConfirmationNamesTheProgramAsSurelyAsItIsKnown) {
  const std::string inferredMessage = confirmationMessage(use(zoom(), inferred, CaptureDevice::microphone));
  EXPECT_EQ(inferredMessage,
            "Corvane thinks this is probably Zoom: the name is what the program told the sound server about itself, "
            "which the kernel does not vouch for. Zoom stops immediately and unsaved work in it is lost.");
  EXPECT_EQ(confirmationMessage(use(zoom(), exact, CaptureDevice::microphone)),
            "Zoom stops immediately and unsaved work in it is lost. Force quitting is the only way Corvane can stop "
            "the microphone; this computer decides who may use it.");
  EXPECT_EQ(confirmationMessage(use(zoom(), unknown)), "No app could be attributed.");
  EXPECT_EQ(confirmationTitle(use(zoom(), exact)), "Force quit Zoom?");
  EXPECT_EQ(confirmationAction(use(zoom(), unknown)), "Force Quit Unknown app");
}

TEST(DeviceUsageTexts, EachFailureSaysWhatHappened) {
  using Kind = TerminateError::Kind;
  EXPECT_EQ(terminateMessage({Kind::failed, EPERM}, "Zoom"),
            std::string("This computer refused: ") + std::strerror(EPERM) + ".");
  EXPECT_EQ(terminateMessage({Kind::missingProcess}, "Zoom"), "The process is already gone. Nothing was quit.");
  EXPECT_EQ(terminateMessage({Kind::protectedProcess}, "Cheese"),
            "Cheese is a system process. Corvane does not force quit system processes.");
  EXPECT_EQ(terminateMessage({Kind::processChanged}, "Zoom"),
            "The process id now belongs to a different program. Nothing was quit.");
}

TEST(DeviceUsageTexts, CardWords) {
  EXPECT_EQ(cardStatus(0), "Not in use");
  EXPECT_EQ(cardStatus(1), "In use");
  EXPECT_EQ(cardStatus(3), "In use by 3 apps");
  EXPECT_EQ(idleText(CaptureDevice::camera), "Nothing is using your camera.");
  EXPECT_EQ(idleText(CaptureDevice::microphone), "Nothing is listening.");
  EXPECT_EQ(cameraHint(true), "The camera's holders cannot be read. Camera apps show as unknown.");
  EXPECT_EQ(cameraHint(false), "Corvane cannot tell which app uses the camera right now.");
  EXPECT_TRUE(confidenceLook(unknown).amber);
  EXPECT_FALSE(confidenceLook(inferred).amber);
  EXPECT_EQ(confidenceLook(exact).label, "Exact");
}

TEST(DeviceUsageTexts, EachAttributionSaysWhereItsNameComesFrom) {
  // Exact: a holder of the device the kernel shows. Inferred: what the client told the sound server.
  struct Case {
    AttributionConfidence confidence;
    const char* source;  // in the help and the force quit's question; none for unknown
  };
  const Case cases[] = {{exact, "kernel"}, {inferred, "sound server"}, {unknown, nullptr}};
  for (const Case& c : cases) {
    for (const CaptureDevice device : {CaptureDevice::camera, CaptureDevice::microphone}) {
      const DeviceUsage usage = use(zoom(), c.confidence, device);
      const std::vector<std::string> texts{confidenceLook(c.confidence).help, confirmationMessage(usage),
                                           forceQuitTooltip(usage), cameraHint(true), cameraHint(false)};
      for (const std::string& text : texts) EXPECT_FALSE(testing::namesAnotherSystem(text)) << text;
      if (c.source == nullptr) continue;
      EXPECT_NE(confidenceLook(c.confidence).help.find(c.source), std::string::npos)
          << confidenceLook(c.confidence).help;
    }
  }
  EXPECT_NE(confirmationMessage(use(zoom(), inferred, CaptureDevice::microphone)).find("told the sound server"),
            std::string::npos);
}

}  // namespace
}  // namespace corvane
