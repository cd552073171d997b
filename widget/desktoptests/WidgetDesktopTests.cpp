// The traffic widget on a real X server with a window manager, as a user meets it: the window
// states the manager is asked for (below, off the taskbar and pager, on every workspace), the
// context menu under a real right click, "Keep above other windows", one widget per user, and its
// size and place kept over a restart.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "RealDesktop.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/XdgAutostartLoginItem.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One X server with a window manager for the whole suite.
class WidgetDesktop : public ::testing::Test {
 protected:
  static inline testing::RealDesktopServer desktop;

  static void SetUpTestSuite() { desktop.start("corvane-widget-desktop", 1280, 800, {"openbox", "icewm", "xfwm4"}); }
  static void TearDownTestSuite() { desktop.stop(); }

  void SetUp() override {
    if (!desktop.skipReason.empty()) GTEST_SKIP() << desktop.skipReason;
    ASSERT_TRUE(desktop.managerProblem.empty()) << desktop.managerProblem;
    home = desktop.folder / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
  }

  std::vector<std::string> environment() const {
    return {"DISPLAY=" + desktop.display,
            "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(),
            "XDG_RUNTIME_DIR=" + (home / "run").string(),
            "QT_QPA_PLATFORM=xcb"};
  }

  std::unique_ptr<testing::Background> startWidget(const std::string& log) const {
    return std::make_unique<testing::Background>(CORVANE_WIDGET_PROGRAM, std::vector<std::string>{}, environment(),
                                                 home / log);
  }

  // The widget's visible window, once it is shown at `width` pixels wide.
  std::optional<std::string> widgetWindow(int width = 170) const {
    std::optional<std::string> found;
    testing::eventually(
        [&] {
          for (const std::string& window :
               testing::lines(desktop.xdotool({"search", "--onlyvisible", "--name", "^Corvane Traffic$"}))) {
            const auto g = desktop.geometry(window);
            if (g && g->width == width && g->height == 170) {
              found = window;
              return true;
            }
          }
          return false;
        },
        50ms, 20s);
    return found;
  }

  std::string property(const std::string& window, const std::string& name) const {
    return desktop.run("xprop", {"-id", window, name});
  }

  // Opens the menu with a right click into the window and picks the entry `downs` rows down.
  void pick(const std::string& window, int downs) const {
    desktop.xdotool({"mousemove", "--window", window, "80", "80", "click", "3"});
    const bool opened = testing::eventually(
        [&] {
          return testing::lines(desktop.xdotool({"search", "--onlyvisible", "--class", "corvane-widget"})).size() >= 2;
        },
        50ms, 10s);
    ASSERT_TRUE(opened) << "no menu came up under the right click";
    std::vector<std::string> keys{"key", "--delay", "80"};
    for (int i = 0; i < downs; ++i) keys.push_back("Down");
    keys.push_back("Return");
    desktop.xdotool(keys);
  }

  std::string defaults() const { return testing::readAll(home / "config" / "corvane" / "defaults.json"); }

  fs::path home;
};

TEST_F(WidgetDesktop, SitsBelowOffTheTaskbarAndPagerOnEveryWorkspace) {
  auto widget = startWidget("widget.log");
  const auto window = widgetWindow();
  ASSERT_TRUE(window) << testing::readAll(home / "widget.log");
  std::string states;
  const bool asked = testing::eventually(
      [&] {
        states = property(*window, "_NET_WM_STATE");
        return states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
               states.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos &&
               states.find("_NET_WM_STATE_BELOW") != std::string::npos;
      },
      50ms, 10s);
  EXPECT_TRUE(asked) << states;
  const std::string workspace = property(*window, "_NET_WM_DESKTOP");
  const bool everyWorkspace =
      workspace.find("4294967295") != std::string::npos || states.find("_NET_WM_STATE_STICKY") != std::string::npos;
  EXPECT_TRUE(everyWorkspace) << workspace << states;
}

TEST_F(WidgetDesktop, ARightClickOpensTheMenuAndKeepAboveLiftsIt) {
  auto widget = startWidget("widget.log");
  const auto window = widgetWindow();
  ASSERT_TRUE(window) << testing::readAll(home / "widget.log");
  // Small, Medium, then "Keep above other windows".
  pick(*window, 3);
  std::string states;
  const bool lifted = testing::eventually(
      [&] {
        states = property(*window, "_NET_WM_STATE");
        return states.find("_NET_WM_STATE_ABOVE") != std::string::npos &&
               states.find("_NET_WM_STATE_BELOW") == std::string::npos;
      },
      50ms, 10s);
  EXPECT_TRUE(lifted) << states;
  EXPECT_NE(defaults().find("\"corvane.widget.keepAbove\" : true"), std::string::npos) << defaults();
  EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << "still off the taskbar: " << states;
}

TEST_F(WidgetDesktop, StartAtLoginWritesTheWidgetsAutostartEntryAndTakesItBack) {
  auto widget = startWidget("widget.log");
  const auto window = widgetWindow();
  ASSERT_TRUE(window) << testing::readAll(home / "widget.log");
  const fs::path entry = home / "config" / "autostart" / "quillot.corvane.widget.desktop";
  // Small, Medium, "Keep above other windows", then "Start at login".
  pick(*window, 4);
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(entry); }, 50ms, 10s));
  EXPECT_EQ(XdgAutostartLoginItem::programOf(testing::readAll(entry)), std::string(CORVANE_WIDGET_PROGRAM));
  pick(*window, 4);
  EXPECT_TRUE(testing::eventually([&] { return !fs::exists(entry); }, 50ms, 10s)) << "switched off again";
}

TEST_F(WidgetDesktop, ASecondStartLeavesOneWindowAndEndsWell) {
  auto widget = startWidget("widget.log");
  ASSERT_TRUE(widgetWindow()) << testing::readAll(home / "widget.log");
  SubprocessOptions options;
  options.timeLimit = 20s;
  options.environment = environment();
  const auto second = Subprocess::run(CORVANE_WIDGET_PROGRAM, {}, options);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->succeeded()) << second->output << second->errorOutput;
  EXPECT_TRUE(widget->running());
  EXPECT_EQ(testing::lines(desktop.xdotool({"search", "--onlyvisible", "--name", "^Corvane Traffic$"})).size(), 1u);
}

TEST_F(WidgetDesktop, SizeAndPlaceSurviveARestart) {
  std::optional<testing::Geometry> before;
  {
    auto widget = startWidget("first.log");
    const auto window = widgetWindow();
    ASSERT_TRUE(window) << testing::readAll(home / "first.log");
    pick(*window, 2);  // Medium
    ASSERT_TRUE(widgetWindow(364)) << "the medium size is 364 wide";
    desktop.xdotool({"windowmove", *window, "300", "200"});
    ASSERT_TRUE(testing::eventually([&] { return defaults().find("\"corvane.widget.x\" : 300") != std::string::npos; },
                                    50ms, 10s))
        << defaults();
    before = desktop.geometry(*window);
  }
  ASSERT_TRUE(before);
  auto widget = startWidget("second.log");
  const auto window = widgetWindow(364);
  ASSERT_TRUE(window) << "the medium size came back: " << testing::readAll(home / "second.log");
  std::optional<testing::Geometry> after;
  EXPECT_TRUE(testing::eventually(
      [&] {
        after = desktop.geometry(*window);
        return after == before;
      },
      50ms, 10s))
      << "at " << (after ? after->x : -1) << "," << (after ? after->y : -1) << " instead of " << before->x << ","
      << before->y;
}

}  // namespace
}  // namespace corvane
