// The application on a real X server, as a user meets it: Xvfb and a window manager, Corvane in
// demo mode with the demo user away, and xdotool's real pointer and key presses. Window managers
// such as xfwm4 leave the keyboard on the main window after a click into the prompt panel, which
// offscreen tests that deliver keys inside Qt never see. The outcome is read from what the
// application writes: the prompt's "withdrawn" line, then the held connection's flow line with its
// verdict, dated before the prompt's deadline.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "RealDesktop.hpp"
#include "RootCheck.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::Background;
using testing::Geometry;
using testing::installed;
using testing::lines;
using testing::readAll;

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

class DemoCorvane;

// One X server with a window manager and a tray for the whole suite.
class RealDesktop : public ::testing::Test {
 protected:
  static constexpr int screenWidth = 1280;
  static constexpr int screenHeight = 800;
  static inline std::string skipReason;
  static inline fs::path folder;
  static inline std::string display;
  static inline std::string windowManager;
  static inline std::string managerProblem;

  static inline testing::RealDesktopServer desktop;

  static void SetUpTestSuite() {
    // xfwm4 keeps the keyboard on the main window after a click into the panel (the fault this
    // catches); icewm and openbox hand it over. icewm has a tray, so there the panel grows out of
    // its icon. CORVANE_DESKTOP_WM picks one of them.
    desktop.start("corvane-desktop", screenWidth, screenHeight, {"xfwm4", "icewm", "openbox"});
    skipReason = desktop.skipReason;
    managerProblem = desktop.managerProblem;
    folder = desktop.folder;
    display = desktop.display;
    windowManager = desktop.windowManager;
  }

  static void TearDownTestSuite() { desktop.stop(); }

  void SetUp() override {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    ASSERT_TRUE(managerProblem.empty()) << managerProblem;
  }

  static std::string xdotool(const std::vector<std::string>& arguments) { return desktop.xdotool(arguments); }

  static std::optional<Geometry> geometry(const std::string& window) { return desktop.geometry(window); }

  // Every visible window with its name and frame, a line each, to say what was there instead.
  static std::string shownWindows() {
    std::string out;
    for (const std::string& window : lines(xdotool({"search", "--onlyvisible", "--name", "."}))) {
      const std::optional<Geometry> g = geometry(window);
      std::string name = xdotool({"getwindowname", window});
      while (!name.empty() && name.back() == '\n') name.pop_back();
      out += window + " \"" + name.substr(0, 80) + "\"";
      if (g) {
        out += " " + std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
               std::to_string(g->height);
      }
      out += "\n";
    }
    return out;
  }

  // The prompt in front answered as a person does: a click into the panel once it has settled,
  // then `key`; its connection's verdict is `expected`.
  static void answerTheFrontPrompt(const DemoCorvane& corvane, const char* key, const char* expected);

  // The visible window named `title` whose height is within the bounds.
  static std::optional<std::string> visibleWindow(const std::string& title, int minHeight, int maxHeight) {
    for (const std::string& window : lines(xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}))) {
      const std::optional<Geometry> g = geometry(window);
      if (g && g->height > minHeight && g->height < maxHeight) return window;
    }
    return std::nullopt;
  }
};

// Corvane in demo mode in a home of its own; the demo user stays away so every prompt waits. By
// default the program of the build; `program` and `environment` name another copy and more settings,
// `arguments` another command line (without --demo: the live application).
class DemoCorvane {
 public:
  DemoCorvane(const fs::path& folder, const std::string& name, const std::string& display,
              const fs::path& program = CORVANE_PROGRAM, const std::vector<std::string>& environment = {},
              std::vector<std::string> arguments = {"--demo", "--seconds", "90"})
      : log_(folder / (name + ".log")) {
    const fs::path home = folder / name;
    fs::create_directories(home / ".config" / "corvane");
    // A new prompt every few seconds while none waits (the demo's default is a minute and more).
    std::ofstream(home / ".config" / "corvane" / "defaults.json") << R"({"CorvanePromptInterval": 3})";
    std::vector<std::string> variables{"DISPLAY=" + display,
                                       "HOME=" + home.string(),
                                       "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                       "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                       "XDG_STATE_HOME=" + (home / ".local/state").string(),
                                       "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                       "XDG_RUNTIME_DIR=" + (folder / "run").string(),
                                       "CORVANE_DEMO_ANSWERS=nobody",
                                       "QT_QPA_PLATFORM=xcb"};
    variables.insert(variables.end(), environment.begin(), environment.end());
    program_ = std::make_unique<Background>(program, std::move(arguments), variables, log_);
  }
  bool started() const { return program_->started(); }
  pid_t pid() const { return program_->pid(); }
  std::vector<std::string> lines() const { return corvane::lines(readAll(log_)); }
  std::string text() const { return readAll(log_); }

  // The ids of the prompts that wait now, oldest first (the panel shows the first).
  std::vector<std::vector<std::string>> waiting() const {
    std::vector<std::vector<std::string>> prompts;
    for (const std::string& line : lines()) {
      const std::vector<std::string> w = words(line);
      if (w.size() >= 7 && w[0] == "prompt") prompts.push_back(w);
      if (w.size() == 2 && w[0] == "withdrawn") {
        std::erase_if(prompts, [&](const std::vector<std::string>& p) { return p[1] == w[1]; });
      }
    }
    return prompts;
  }

  // After the prompt's "withdrawn" line, the verdict of its connection's flow, when that flow is
  // dated before the prompt's deadline (an answer, not the deadline's refusal).
  std::optional<std::string> answeredVerdict(const std::vector<std::string>& prompt) const {
    bool withdrawn = false;
    for (const std::string& line : lines()) {
      const std::vector<std::string> w = words(line);
      if (w.size() == 2 && w[0] == "withdrawn" && w[1] == prompt[1]) withdrawn = true;
      if (withdrawn && w.size() >= 6 && w[0] == "flow" && w[3] == prompt[2] && w[4] == prompt[3]) {
        if (w[1] >= prompt[6]) return "deadline";
        return w[2];
      }
    }
    return std::nullopt;
  }

 private:
  fs::path log_;
  std::unique_ptr<Background> program_;
};

void RealDesktop::answerTheFrontPrompt(const DemoCorvane& corvane, const char* key, const char* expected) {
  std::vector<std::string> front;
  ASSERT_TRUE(testing::eventually(
      [&] {
        const auto waiting = corvane.waiting();
        if (!waiting.empty()) front = waiting.front();
        return !waiting.empty();
      },
      50ms, 30s))
      << "no prompt came:\n"
      << corvane.text();
  std::optional<std::string> panel;
  ASSERT_TRUE(testing::eventually([&] { return (panel = visibleWindow("Corvane", 50, 600)).has_value(); }, 50ms, 20s))
      << "the prompt panel did not appear";
  // The panel grows out of the tray icon first, in a larger frame that reaches off the screen:
  // click once it has kept a frame on the screen past the reveal's length. A panel left on the
  // frame it grew in never gets there.
  const auto onScreen = [](const Geometry& g) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screenWidth && g.y + g.height <= screenHeight;
  };
  // Its final frame is about the screen's centre line; the frame it grows in is wider and
  // off centre, and on a loaded machine it can stay put there for a while before the last step.
  const auto centred = [](const Geometry& g) { return std::abs(g.x + g.width / 2 - screenWidth / 2) <= 2; };
  std::optional<Geometry> settled;
  int unchanged = 0;
  ASSERT_TRUE(testing::eventually(
      [&] {
        const std::optional<Geometry> now = geometry(*panel);
        unchanged = now && settled && *now == *settled ? unchanged + 1 : 0;
        settled = now;
        // Three times the reveal's length unchanged: a reveal held up by a busy start-up can
        // keep its larger frame, which fits the screen under some window managers, for a while.
        return unchanged >= 6 && onScreen(*settled) && centred(*settled);
      },
      200ms, 15s))
      << "the panel " << *panel << " did not settle on the centre of the " << screenWidth << "x" << screenHeight
      << " screen; last at "
      << (settled ? std::to_string(settled->x) + "," + std::to_string(settled->y) + " " +
                        std::to_string(settled->width) + "x" + std::to_string(settled->height)
                  : std::string("no frame"));
  // Click, then the key after a person's pause (a second click would hide the fault: by then the
  // window manager has moved the keyboard about). On the connection's details, clear of the
  // buttons and of a tray along the screen's top.
  // The pointer arrives and clicks at once, as a quick hand does.
  xdotool({"mousemove", std::to_string(settled->x + 300), std::to_string(settled->y + 100), "click", "1"});
  std::this_thread::sleep_for(300ms);
  xdotool({"key", key});
  std::optional<std::string> verdict;
  (void)testing::eventually([&] { return (verdict = corvane.answeredVerdict(front)).has_value(); }, 50ms, 10s);
  ASSERT_TRUE(verdict.has_value()) << "the prompt was not answered; the panel " << *panel << " at " << settled->x << ","
                                   << settled->y << " " << settled->width << "x" << settled->height << ", the pointer "
                                   << xdotool({"getmouselocation"}) << ":\n"
                                   << corvane.text();
  EXPECT_EQ(*verdict, expected) << "for prompt " << front[1];
}

TEST_F(RealDesktop, AClickIntoThePromptThenReturnEscapeOrCtrlDAnswersIt) {
  DemoCorvane corvane(folder, "keys", display);
  ASSERT_TRUE(corvane.started());
  struct Case {
    const char* key;
    const char* verdict;
  };
  for (const Case c : {Case{"Return", "allow"}, Case{"Escape", "deny"}, Case{"ctrl+d", "deny"}}) {
    SCOPED_TRACE(std::string(c.key) + " under " + windowManager);
    ASSERT_NO_FATAL_FAILURE(answerTheFrontPrompt(corvane, c.key, c.verdict));
  }
}

TEST_F(RealDesktop, TheFirstLaunchShowsTheSectionsAndTheStatus) {
  DemoCorvane corvane(folder, "first-launch", display);
  ASSERT_TRUE(corvane.started());
  // The main window is titled by its selected section, never by a guide in place of the sections.
  std::optional<std::string> window;
  ASSERT_TRUE(
      testing::eventually([&] { return (window = visibleWindow("Overview", 400, 2000)).has_value(); }, 50ms, 30s))
      << "the main window did not show its first section; the windows shown:\n"
      << shownWindows() << "Corvane's output:\n"
      << corvane.text() << "the window manager's:\n"
      << readAll(folder / "wm.log");
  const std::optional<Geometry> g = geometry(*window);
  ASSERT_TRUE(g.has_value());
  // The View menu's Ctrl+3 changes the section, so the sections are there to choose. The click, low
  // on the right, is beside the prompt panel and the sidebar's status.
  // A window shown on a busy machine can take the keyboard after the first press has gone by, so
  // the click and the key come again while the section stays; a guide in the sections' place
  // never lets the key through.
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    xdotool({"mousemove", std::to_string(g->x + g->width - 60), std::to_string(g->y + g->height - 40)});
    xdotool({"click", "1"});
    xdotool({"key", "ctrl+3"});
    moved = testing::eventually([&] { return !visibleWindow("Overview", 400, 2000).has_value(); }, 50ms, 10s);
  }
  EXPECT_TRUE(moved) << "the View menu's command did not move off the first section; the windows shown:\n"
                     << shownWindows();
}

// The fields of the last "state" line the test console wrote (guide, step, section, status...).
std::map<std::string, std::string> latestState(const std::string& text) {
  std::map<std::string, std::string> state;
  for (const std::string& line : lines(text)) {
    if (!line.starts_with("state ")) continue;
    state.clear();
    for (const std::string& word : words(line.substr(6))) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) state[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  return state;
}

// A folder of the test's below /opt, where the application counts as installed; removed with it.
struct InstalledPlace {
  fs::path path = fs::path("/opt") / ("cvtest-desktop-" + std::to_string(::getpid()));
  InstalledPlace() {
    fs::remove_all(path);
    fs::create_directories(path);
    fs::permissions(path, fs::perms(0755));
  }
  ~InstalledPlace() { fs::remove_all(path); }
  InstalledPlace(const InstalledPlace&) = delete;
  InstalledPlace& operator=(const InstalledPlace&) = delete;
};

// The first launch of the application as the package installs it (below /opt, set-group-ID to the
// filter's client group), live, with the filter running and filtering, started by other means
// than systemd, which cannot be asked here. The guide comes up on its fail-mode step, its install
// and start steps ended by the connected filter's word, and Ctrl+3 shows the Connections section
// (the window takes its title), with the guide beside it.
TEST_F(RealDesktop, TheInstalledFirstLaunchWithTheFilterRunningReachesConnectionsWithCtrl3) {
  if (auto why = testing::unlessRoot("The filter's identity manifest and the installed copy")) GTEST_SKIP() << *why;
  const InstalledPlace place;
  const gid_t clientGroup = 3'600'000 + static_cast<gid_t>(::getpid() % 300'000);
  const fs::path application = place.path / "Corvane";
  fs::copy_file(CORVANE_PROGRAM, application, fs::copy_options::overwrite_existing);
  ASSERT_EQ(::chown(application.c_str(), 0, clientGroup), 0);
  ASSERT_EQ(::chmod(application.c_str(), 02755), 0);

  const fs::path live = folder / "live";
  const fs::path run = live / "run", group = live / "group", etc = live / "etc";
  for (const fs::path& made : {run, group, etc}) {
    fs::create_directories(made);
    fs::permissions(made, fs::perms::owner_all);
  }
  fs::create_directories(etc / "identities.d");
  std::ofstream(etc / "identities.d" / "corvane.json")
      << R"([{"path": ")" << application.string()
      << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
  std::ofstream(etc / "filter.json") << R"({"ownerUID": )" << ::getuid() << "}";
  std::ofstream(etc / "content-filter.json") << R"({"description":"Corvane","enabled":true,"filterSockets":true})";
  // systemctl as on a machine that systemd does not run: every question fails.
  const fs::path systemctl = live / "systemctl";
  std::ofstream(systemctl) << "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/systemctl.log\"\n"
                              "echo 'System has not been booted with systemd as init system (PID 1). Can'\"'\"'t "
                              "operate.' >&2\nexit 1\n";
  fs::permissions(systemctl, fs::perms(0755));

  // The filter's real group is the made-up one, so the tests-only setting naming it as the client
  // group is honoured.
  Background filter(
      "/usr/bin/setpriv", {"--regid=" + std::to_string(clientGroup), "--clear-groups", CORVANE_FILTER_EXECUTABLE},
      {"CORVANE_RUN_DIR=" + run.string(), "CORVANE_GROUP_DIR=" + group.string(), "CORVANE_ETC_DIR=" + etc.string(),
       "CORVANE_SYSTEM_DIR=" + (live / "system").string(), "CORVANE_KEYCHAIN_DIR=" + (live / "keychain").string(),
       "CORVANE_FILTER_BACKEND=stand-in", "CORVANE_LOG_STDERR=1",
       "CORVANE_TRUSTED_CODE_UID=" + std::to_string(::getuid()), "CORVANE_CLIENT_GID=" + std::to_string(clientGroup)},
      live / "filter.log");
  const fs::path service = run / (std::string(filterServiceName) + ".sock");
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(service) || !filter.running(); }, 20ms, 20s) &&
              filter.running())
      << readAll(live / "filter.log");

  DemoCorvane corvane(folder, "installed-live", display, application,
                      {"CORVANE_RUN_DIR=" + run.string(), "CORVANE_ETC_DIR=" + etc.string(),
                       "CORVANE_APP_FILTER_EXECUTABLE=" CORVANE_FILTER_EXECUTABLE,
                       "CORVANE_SYSTEMCTL=" + systemctl.string(), "CORVANE_TEST_CONSOLE=1"},
                      {"--seconds", "90"});
  ASSERT_TRUE(corvane.started());
  const auto says = [&](const std::map<std::string, std::string>& wanted) {
    const std::map<std::string, std::string> now = latestState(corvane.text());
    return std::all_of(wanted.begin(), wanted.end(), [&](const auto& field) {
      const auto found = now.find(field.first);
      return found != now.end() && found->second == field.second;
    });
  };
  const auto transcript = [&] {
    return "Corvane's output:\n" + corvane.text() + "the filter's:\n" + readAll(live / "filter.log") +
           "systemctl was asked:\n" + readAll(live / "systemctl.log") + "the windows shown:\n" + shownWindows();
  };
  ASSERT_TRUE(testing::eventually(
      [&] {
        return says({{"guide", "shown"}, {"step", "failmode"}, {"status", "Protected"}});
      },
      50ms, 40s))
      << "the guide did not come to its fail-mode step over the running filter\n"
      << transcript();
  EXPECT_FALSE(readAll(live / "systemctl.log").empty()) << "systemd was asked and could not answer";

  std::optional<std::string> window;
  ASSERT_TRUE(
      testing::eventually([&] { return (window = visibleWindow("Corvane", 600, 2000)).has_value(); }, 50ms, 30s))
      << "the main window did not come up with the guide\n"
      << transcript();
  const std::optional<Geometry> g = geometry(*window);
  ASSERT_TRUE(g.has_value());
  // As a person does: a click into the window (low on the sidebar, clear of its rows and status),
  // then the key; again while nothing moved, for a window that took the keyboard late.
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    xdotool({"mousemove", std::to_string(g->x + 100), std::to_string(g->y + g->height / 2 + 120)});
    xdotool({"click", "1"});
    xdotool({"key", "ctrl+3"});
    moved = testing::eventually([&] { return visibleWindow("Connections", 600, 2000).has_value(); }, 50ms, 10s);
  }
  EXPECT_TRUE(moved) << "Ctrl+3 did not show the Connections section\n" << transcript();
  EXPECT_TRUE(testing::eventually(
      [&] {
        return says({{"guide", "beside"}, {"section", "connections"}, {"status", "Protected"}});
      },
      50ms, 10s))
      << "the guide did not go beside the Connections section\n"
      << transcript();
}

// The session bus of a desktop whose tray is a StatusNotifierItem host (GNOME's tray extension,
// KDE): a private bus in `place` with the tray's watcher, which writes down who registers, and the
// settings portal, both python3-dbusmock's. `asUser` starts each of its programs as another user
// (setpriv's words), for a desktop that is not this test's.
struct DesktopSessionBus {
  DesktopSessionBus(const fs::path& placeIn, const fs::path& busDaemon, const fs::path& python,
                    std::vector<std::string> asUserIn = {})
      : place(placeIn), asUser(std::move(asUserIn)) {
    const fs::path socket = place / "session-bus";
    address = "unix:path=" + socket.string();
    std::ofstream(place / "watcher.py") << R"(import dbus
BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False

def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [('RegisterStatusNotifierItem', 's', '', ''),
                                 ('RegisterStatusNotifierHost', 's', '', '')])
    mock.AddProperties(MAIN_IFACE, {'IsStatusNotifierHostRegistered': dbus.Boolean(True),
                                    'ProtocolVersion': dbus.Int32(0),
                                    'RegisteredStatusNotifierItems': dbus.Array([], signature='s')})
)";
    std::ofstream(place / "portal.py") << R"(import dbus
BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Settings'
SYSTEM_BUS = False

def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [('Read', 'ss', 'v', 'ret = dbus.UInt32(0, variant_level=1)')])
)";
    bus = started(busDaemon, {"--session", "--nofork", "--nopidfile", "--address=" + address}, "bus.log");
    if (!testing::eventually([&] { return fs::exists(socket) || !bus->running(); }, 20ms, 10s) || !bus->running()) {
      problem = "the session bus did not start:\n" + readAll(place / "bus.log");
      return;
    }
    watcher = started(python,
                      {"-m", "dbusmock", "--session", "-t", (place / "watcher.py").string(), "-l",
                       (place / "watcher-calls.log").string()},
                      "watcher.log");
    portal = started(python,
                     {"-m", "dbusmock", "--session", "-t", (place / "portal.py").string(), "-l",
                      (place / "portal-calls.log").string()},
                     "portal.log");
    if (!testing::eventually(
            [&] { return owned("org.kde.StatusNotifierWatcher") && owned("org.freedesktop.portal.Desktop"); }, 50ms,
            30s)) {
      problem = "the watcher and the portal did not come on the bus:\n" + readAll(place / "watcher.log") +
                readAll(place / "portal.log");
    }
  }

  std::vector<std::string> environment() const { return {"DBUS_SESSION_BUS_ADDRESS=" + address}; }
  std::string watcherCalls() const { return readAll(place / "watcher-calls.log"); }
  std::string portalCalls() const { return readAll(place / "portal-calls.log"); }

  // The bus name of the first tray icon that registered with the watcher
  // ("org.kde.StatusNotifierItem-PID-N"); none before one did.
  std::optional<std::string> registeredItem() const {
    for (const std::string& line : lines(watcherCalls())) {
      const std::size_t at = line.find("RegisterStatusNotifierItem \"");
      if (at == std::string::npos) continue;
      const std::size_t from = at + std::string("RegisterStatusNotifierItem \"").size();
      const std::size_t to = line.find('"', from);
      if (to != std::string::npos && to > from) return line.substr(from, to - from);
    }
    return std::nullopt;
  }

  // A click on the tray icon as the desktop's tray passes it on: the item's Activate.
  bool activate(const std::string& item) const {
    const auto result =
        run("/usr/bin/dbus-send", {"--session", "--print-reply", "--dest=" + item, "/StatusNotifierItem",
                                   "org.kde.StatusNotifierItem.Activate", "int32:1200", "int32:10"});
    return result && result->succeeded();
  }

  bool owned(const std::string& name) const {
    const auto result =
        run("/usr/bin/dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    return result && result->output.find("boolean true") != std::string::npos;
  }

  fs::path place;
  std::vector<std::string> asUser;
  std::string address;
  std::string problem;
  std::unique_ptr<Background> bus, watcher, portal;

 private:
  std::unique_ptr<Background> started(const fs::path& program, std::vector<std::string> arguments,
                                      const std::string& log) const {
    if (asUser.empty()) return std::make_unique<Background>(program, std::move(arguments), environment(), place / log);
    std::vector<std::string> words(asUser.begin() + 1, asUser.end());
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return std::make_unique<Background>(asUser.front(), std::move(words), environment(), place / log);
  }

  std::optional<SubprocessResult> run(const fs::path& program, std::vector<std::string> arguments) const {
    SubprocessOptions options;
    options.timeLimit = 10s;
    options.environment = environment();
    if (asUser.empty()) return optionalResult(Subprocess::run(program, arguments, options));
    std::vector<std::string> words(asUser.begin() + 1, asUser.end());
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return optionalResult(Subprocess::run(asUser.front(), words, options));
  }

  template <typename Result>
  static std::optional<SubprocessResult> optionalResult(Result&& result) {
    if (!result) return std::nullopt;
    return std::move(*result);
  }
};

// The installed application: a set-group-ID copy, on a desktop for which Qt would take its GTK
// theme, which GTK refuses to start in. The libraries ignore the bus address in such a process, so
// the desktop's session bus here (a private one, with a tray's watcher and the settings portal)
// reaches the program only through the address it read itself: the tray icon registers with the
// watcher, the appearance is read from the portal (on the default connection, which notifications
// also take), and a prompt is answered as on any desktop.
TEST_F(RealDesktop, TheInstalledSetGroupIdApplicationOnGnomeAnswersAPromptWithTheDesktopsBus) {
  if (auto why = testing::unlessRoot("A set-group-ID copy of the application")) GTEST_SKIP() << *why;
  const fs::path gtkTheme = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so";
  if (!fs::exists(gtkTheme)) GTEST_SKIP() << "qt6-gtk-platformtheme is not installed (scripts/bootstrap installs it).";
  const std::optional<fs::path> busDaemon = installed("dbus-daemon");
  const fs::path python = "/usr/bin/python3";
  SubprocessOptions probe;
  probe.timeLimit = 20s;
  const auto mockThere = Subprocess::run(python, {"-c", "import dbusmock"}, probe);
  if (!busDaemon || !mockThere || !mockThere->succeeded()) {
    GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed (scripts/bootstrap installs both).";
  }

  const fs::path place = folder / "installed";
  fs::create_directories(place);
  // A made-up group of this test process's own, as the package's corvane-client.
  const gid_t clientGroup = 3'600'000 + static_cast<gid_t>(::getpid() % 300'000);
  const fs::path application = place / "Corvane";
  fs::copy_file(CORVANE_PROGRAM, application, fs::copy_options::overwrite_existing);
  ASSERT_EQ(::chown(application.c_str(), 0, clientGroup), 0);
  ASSERT_EQ(::chmod(application.c_str(), 02755), 0);

  const DesktopSessionBus session(place, *busDaemon, python);
  ASSERT_TRUE(session.problem.empty()) << session.problem;
  const std::vector<std::string> onBus = session.environment();

  // Started with variables that would load code, which it drops before Qt reads them.
  DemoCorvane corvane(folder, "installed", display, application,
                      {"XDG_CURRENT_DESKTOP=GNOME", onBus.front(), "QT_PLUGIN_PATH=" + (place / "plugins").string(),
                       "QML2_IMPORT_PATH=" + (place / "qml").string()});
  ASSERT_TRUE(corvane.started());
  ASSERT_NO_FATAL_FAILURE(answerTheFrontPrompt(corvane, "Return", "allow"));
  // It ran set-group-ID: the group only in the saved slot.
  const std::string proc = "/proc/" + std::to_string(corvane.pid());
  const std::string status = readAll(proc + "/status");
  EXPECT_NE(status.find("\t" + std::to_string(clientGroup) + "\t"), std::string::npos) << status;
  // And executed itself again without them: its starting environment, which the filter reads.
  std::string environment = readAll(proc + "/environ");
  std::replace(environment.begin(), environment.end(), '\0', '\n');
  EXPECT_EQ(environment.find("QT_PLUGIN_PATH="), std::string::npos) << environment;
  EXPECT_EQ(environment.find("QML2_IMPORT_PATH="), std::string::npos) << environment;
  EXPECT_NE(environment.find("XDG_CURRENT_DESKTOP=GNOME"), std::string::npos) << environment;
  EXPECT_TRUE(testing::eventually([&] { return session.registeredItem().has_value(); }, 50ms, 20s))
      << "the tray icon never registered with the watcher:\n"
      << session.watcherCalls() << corvane.text();
  const std::string portalCalls = session.portalCalls();
  EXPECT_NE(portalCalls.find("Read \"org.freedesktop.appearance\" \"color-scheme\""), std::string::npos)
      << "the appearance was not read from the portal:\n"
      << portalCalls << corvane.text();
}

// The installed package as its owner meets it, live: the set-group-ID copy below /opt started by a
// user of the test's own (not root), on that user's desktop session bus with a tray, against the
// real filter judging the owner's network namespace, on a desktop that mounts the unified cgroup
// v2 hierarchy on /sys/fs/cgroup and on one that mounts none (the filter then mounts the root for
// itself). The tray panel opens before any flow and again once flows came; the first unknown
// program the owner runs is asked about, Corvane's own connections (its local-network scan among
// them) never are, and Ctrl-C ends the program.
class InstalledOwnersDesktop : public RealDesktop, public ::testing::WithParamInterface<bool> {};

TEST_P(InstalledOwnersDesktop, AsksForTheFirstUnknownProgramNeverForItselfAndQuitsOnCtrlC) {
  const bool desktopCgroup = GetParam();
  if (auto why = testing::unlessRoot("The installed copy, the netfilter host and a user of the test's own"))
    GTEST_SKIP() << *why;
  if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  const std::optional<fs::path> busDaemon = installed("dbus-daemon");
  const fs::path python = "/usr/bin/python3";
  SubprocessOptions probe;
  probe.timeLimit = 20s;
  const auto mockThere = Subprocess::run(python, {"-c", "import dbusmock"}, probe);
  if (!busDaemon || !mockThere || !mockThere->succeeded() || !fs::exists("/usr/bin/curl")) {
    GTEST_SKIP() << "dbus-daemon, python3-dbusmock or curl is not installed (scripts/bootstrap installs them).";
  }

  // Made-up ids of this test process's own: the owner, its own group, the package's client group.
  const uid_t owner = 3'700'000 + static_cast<uid_t>(::getpid() % 200'000);
  const gid_t ownGroup = static_cast<gid_t>(owner);
  const gid_t clientGroup = 3'500'000 + static_cast<gid_t>(::getpid() % 200'000);
  const InstalledPlace installedPlace;
  const fs::path application = installedPlace.path / "Corvane";
  fs::copy_file(CORVANE_PROGRAM, application, fs::copy_options::overwrite_existing);
  ASSERT_EQ(::chown(application.c_str(), 0, clientGroup), 0);
  ASSERT_EQ(::chmod(application.c_str(), 02755), 0);

  testing::LinkedNamespaces namespaces("10.231.0.1", "10.231.0.2");
  ASSERT_TRUE(namespaces.ok()) << namespaces.error();
  const fs::path live = folder / ("owners-" + std::string(desktopCgroup ? "v2" : "none"));
  const fs::path run = live / "run", group = live / "group", etc = live / "etc";
  for (const fs::path& made : {run, group, etc}) {
    fs::create_directories(made);
    fs::permissions(made, fs::perms::owner_all);
  }
  // As the package lays them out: the owner reaches the filter's socket (the client group's) and
  // reads the configuration folder.
  fs::permissions(live, fs::perms(0711));
  fs::permissions(run, fs::perms(0711));
  fs::permissions(etc, fs::perms(0755));
  // The owner's account, seen by the owner's programs alone (the bus and the libraries look it up):
  // the machine's accounts and the owner's, bound over /etc in a mount namespace of their own.
  const fs::path home = live / "home";
  std::ofstream(live / "accounts-passwd") << readAll("/etc/passwd") << "corvane-owner-" << owner << ":x:" << owner
                                          << ":" << ownGroup << "::" << home.string() << ":/bin/sh\n";
  std::ofstream(live / "accounts-group") << readAll("/etc/group") << "corvane-owner-" << owner << ":x:" << ownGroup
                                         << ":\ncorvane-client-" << clientGroup << ":x:" << clientGroup << ":\n";
  for (const char* file : {"accounts-passwd", "accounts-group"}) fs::permissions(live / file, fs::perms(0644));
  const std::string asTheOwner = "mount --bind '" + (live / "accounts-passwd").string() +
                                 "' /etc/passwd && mount --bind '" + (live / "accounts-group").string() +
                                 "' /etc/group && exec /usr/bin/setpriv --reuid=" + std::to_string(owner) +
                                 " --regid=" + std::to_string(ownGroup) + " --clear-groups \"$@\"";
  // Started in the owner's namespace as `ip netns exec` starts it, on a desktop's cgroup mount
  // where this world has one; as the owner, or as root for the filter.
  const auto inTheOwnersNamespace = [&](std::vector<std::string> command, bool owners) {
    std::string script =
        desktopCgroup ? "mount -t cgroup2 -o nosuid,nodev,noexec cgroup2 /sys/fs/cgroup || exit 97; " : "";
    script += owners ? asTheOwner : "exec \"$@\"";
    std::vector<std::string> words{"netns", "exec", namespaces.client.name(), "/bin/sh", "-c", script, "world"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
  };
  fs::create_directories(etc / "identities.d");
  std::ofstream(etc / "identities.d" / "corvane.json")
      << R"([{"path": ")" << application.string()
      << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
  std::ofstream(etc / "filter.json") << R"({"ownerUID": )" << owner << "}";
  std::ofstream(etc / "content-filter.json") << R"({"description":"Corvane","enabled":true,"filterSockets":true})";
  const fs::path systemctl = live / "systemctl";
  std::ofstream(systemctl) << "#!/bin/sh\necho 'System has not been booted with systemd as init system (PID 1). "
                              "Can'\"'\"'t operate.' >&2\nexit 1\n";
  fs::permissions(systemctl, fs::perms(0755));

  std::vector<std::string> filterWords{"/usr/bin/setpriv", "--regid=" + std::to_string(clientGroup), "--clear-groups",
                                       CORVANE_INSTALLED_FILTER_EXECUTABLE};
  Background filter(
      "/usr/sbin/ip", inTheOwnersNamespace(filterWords, false),
      {"CORVANE_RUN_DIR=" + run.string(), "CORVANE_GROUP_DIR=" + group.string(), "CORVANE_ETC_DIR=" + etc.string(),
       "CORVANE_SYSTEM_DIR=" + (live / "system").string(), "CORVANE_KEYCHAIN_DIR=" + (live / "keychain").string(),
       "CORVANE_FILTER_BACKEND=netfilter", "CORVANE_LOG_STDERR=1",
       "CORVANE_TRUSTED_CODE_UID=" + std::to_string(::getuid()), "CORVANE_CLIENT_GID=" + std::to_string(clientGroup)},
      live / "filter.log");
  const auto filterLog = [&] { return readAll(live / "filter.log"); };
  const fs::path service = run / (std::string(filterServiceName) + ".sock");
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(service) || !filter.running(); }, 20ms, 30s) &&
              filter.running())
      << filterLog();
  // Which world ran: the desktop's mount, or the root the filter mounted for itself.
  const std::string covering = desktopCgroup ? "on the root of the cgroup v2 hierarchy (/sys/fs/cgroup)"
                                             : "on the root of the cgroup v2 hierarchy (mounted for the filter alone)";
  ASSERT_TRUE(testing::eventually(
      [&] { return filterLog().find("kernel connect record loaded " + covering) != std::string::npos; }, 50ms, 20s))
      << filterLog();
  ASSERT_NE(filterLog().find("filter host backend: netfilter"), std::string::npos) << filterLog();

  // The owner's desktop: a home and a session bus of the owner's, with a tray.
  for (const fs::path& made : {home, home / ".config", home / ".local/share", home / ".local/state", home / ".cache",
                               live / "owner-run", live / "session"}) {
    fs::create_directories(made);
    ASSERT_EQ(::chown(made.c_str(), owner, ownGroup), 0);
  }
  fs::permissions(live / "owner-run", fs::perms::owner_all);
  const DesktopSessionBus session(
      live / "session", *busDaemon, python,
      {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", asTheOwner, "owner"});
  ASSERT_TRUE(session.problem.empty()) << session.problem;

  const std::vector<std::string> applicationWords{"/usr/bin/env",
                                                  "DISPLAY=" + display,
                                                  "HOME=" + home.string(),
                                                  "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                                  "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                                  "XDG_STATE_HOME=" + (home / ".local/state").string(),
                                                  "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                                  "XDG_RUNTIME_DIR=" + (live / "owner-run").string(),
                                                  session.environment().front(),
                                                  "QT_QPA_PLATFORM=xcb",
                                                  "CORVANE_RUN_DIR=" + run.string(),
                                                  "CORVANE_ETC_DIR=" + etc.string(),
                                                  "CORVANE_APP_FILTER_EXECUTABLE=" CORVANE_INSTALLED_FILTER_EXECUTABLE,
                                                  "CORVANE_SYSTEMCTL=" + systemctl.string(),
                                                  "CORVANE_TEST_CONSOLE=1",
                                                  application.string(),
                                                  "--seconds",
                                                  "170"};
  const fs::path applicationLog = live / "corvane.log";
  Background corvane("/usr/sbin/ip", inTheOwnersNamespace(applicationWords, true), {}, applicationLog);
  ASSERT_TRUE(corvane.started());
  const auto transcript = [&] {
    return "Corvane's output:\n" + readAll(applicationLog) + "the filter's:\n" + filterLog() +
           "the tray's watcher was called:\n" + session.watcherCalls() + "the windows shown:\n" + shownWindows();
  };
  const auto promptLines = [&] {
    std::vector<std::vector<std::string>> prompts;
    for (const std::string& line : lines(readAll(applicationLog))) {
      std::vector<std::string> w = words(line);
      if (w.size() >= 5 && w[0] == "prompt") prompts.push_back(std::move(w));
    }
    return prompts;
  };
  ASSERT_TRUE(testing::eventually(
      [&] {
        const std::map<std::string, std::string> state = latestState(readAll(applicationLog));
        const auto status = state.find("status");
        return status != state.end() && status->second == "Protected";
      },
      50ms, 40s))
      << "the application did not link to the filter as its owner\n"
      << transcript();
  std::optional<std::string> item;
  ASSERT_TRUE(testing::eventually([&] { return (item = session.registeredItem()).has_value(); }, 50ms, 30s))
      << "the tray icon never registered\n"
      << transcript();

  // The tray panel: shown by a click on the icon while no flow came yet, then put away.
  // Told apart by its width: the tray panel's 330 or 440, the prompt's 480, the main window's more.
  const auto panelShown = [&] {
    for (const std::string& window : lines(xdotool({"search", "--onlyvisible", "--name", "^Corvane$"}))) {
      const std::optional<Geometry> g = geometry(window);
      if (g && g->width >= 300 && g->width <= 460 && g->height > 100) return true;
    }
    return false;
  };
  ASSERT_TRUE(session.activate(*item)) << transcript();
  ASSERT_TRUE(testing::eventually(panelShown, 50ms, 20s)) << "the tray panel did not open\n" << transcript();
  ASSERT_TRUE(session.activate(*item)) << transcript();
  ASSERT_TRUE(testing::eventually([&] { return !panelShown(); }, 50ms, 20s)) << "the tray panel did not go away\n"
                                                                             << transcript();

  // The owner's first unknown program.
  const auto asked = std::chrono::steady_clock::now();
  Background curl("/usr/sbin/ip",
                  inTheOwnersNamespace({"/usr/bin/curl", "-s", "--max-time", "100", "http://10.231.0.2:8080/"}, true),
                  {}, live / "curl.log");
  const auto curlAsked = [&] {
    const auto prompts = promptLines();
    return std::any_of(prompts.begin(), prompts.end(), [](const auto& p) { return p[2] == "curl"; });
  };
  ASSERT_TRUE(testing::eventually(curlAsked, 10ms, 30s)) << "no prompt came for curl\n" << transcript();
  const auto promptedAfter =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  // How long the prompt took, for the reader (speed is measured in bench/, not asserted here).
  std::cout << "[ measured ] curl's prompt came " << promptedAfter.count() << " ms after it started\n";

  // The panel again, now with flows in its Recent list: it opens and the program keeps answering.
  ASSERT_TRUE(session.activate(*item)) << transcript();
  ASSERT_TRUE(testing::eventually(panelShown, 50ms, 20s)) << "the tray panel did not open with flows\n" << transcript();
  // A while for the local-network scan's probes and the panel's layout to run.
  std::this_thread::sleep_for(3s);
  for (const auto& prompt : promptLines()) {
    EXPECT_NE(prompt[2], "Corvane") << "Corvane was asked about its own connection:\n" << transcript();
  }
  EXPECT_EQ(filterLog().find(" full, blocking"), std::string::npos) << "a prompt share filled up\n" << transcript();

  // Ctrl-C, as in the terminal it was started from.
  ASSERT_EQ(::kill(corvane.pid(), SIGINT), 0);
  EXPECT_TRUE(testing::eventually([&] { return !corvane.running(); }, 50ms, 30s))
      << "Ctrl-C did not end the application\n"
      << transcript();
}

INSTANTIATE_TEST_SUITE_P(Desktops, InstalledOwnersDesktop, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OnCgroupV2" : "WithoutCgroupV2");
                         });

}  // namespace
}  // namespace corvane
