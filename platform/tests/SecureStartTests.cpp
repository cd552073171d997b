// The start of the set-group-ID clients: the injecting variables cleared and, in a secure
// execution, executed again without them; the group kept only for connecting; every child with the
// user's own group. The root tests run a set-group-ID copy of a small program (the probe) as a
// made-up user with a made-up group, as the package installs the application and corvanectl.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/InjectingVariables.hpp"
#include "corvane/platform/linux/SecureStart.hpp"
#include "corvane/platform/linux/StartEnvironment.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(InjectingVariables, EveryNameOfTheListCountsButLdBindNow) {
  struct Case {
    const char* name;
    bool injecting;
  };
  for (const Case c :
       {Case{"LD_PRELOAD", true}, Case{"LD_ANYTHING_NEW", true}, Case{"LD_BIND_NOW", false},
        Case{"QT_PLUGIN_PATH", true}, Case{"QML2_IMPORT_PATH", true}, Case{"GIO_EXTRA_MODULES", true},
        Case{"GST_PLUGIN_PATH_1_0", true}, Case{"OPENSSL_CONF", true}, Case{"PATH", false},
        Case{"QT_QPA_PLATFORM", false}, Case{"QT_PLUGIN_PATHS", false}, Case{"DBUS_SESSION_BUS_ADDRESS", false}}) {
    EXPECT_EQ(isInjectingVariable(c.name), c.injecting) << c.name;
  }
}

// The allow-list of a set-group-ID start: each name it keeps with a value of its form and a
// malformed one, and names it never keeps, whatever their value (code loaders no list of known
// names would hold, the accessibility overrides, Qt's other platforms).
TEST(StartEnvironment, OnlyNamedVariablesOfTheirFormAreKept) {
  using securestart::StartVariable;
  struct Case {
    const char* name;
    const char* value;
    StartVariable verdict;
  };
  const StartVariable kept = StartVariable::kept, notNamed = StartVariable::notNamed,
                      malformed = StartVariable::malformed;
  for (const Case c : {
           Case{"DISPLAY", ":0", kept},
           Case{"DISPLAY", ":10.1", kept},
           Case{"DISPLAY", "localhost:11.0", kept},
           Case{"DISPLAY", "unix/tmp/.X11-unix/X0:0", kept},
           Case{"DISPLAY", "0", malformed},
           Case{"DISPLAY", ":0x", malformed},
           Case{"DISPLAY", "/tmp/evil:0", malformed},
           Case{"DISPLAY", ":0\n", malformed},
           Case{"WAYLAND_DISPLAY", "wayland-0", kept},
           Case{"WAYLAND_DISPLAY", "/run/user/1000/wayland-1", kept},
           Case{"WAYLAND_DISPLAY", "../../tmp/w", malformed},
           Case{"WAYLAND_DISPLAY", "/run/user/1000/../../tmp/w", malformed},
           Case{"XAUTHORITY", "/run/user/1000/gdm/Xauthority", kept},
           Case{"XAUTHORITY", ".Xauthority", malformed},
           Case{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", kept},
           Case{"DBUS_SESSION_BUS_ADDRESS", "unixexec:path=/bin/sh,argv1=-c", malformed},
           Case{"DBUS_SESSION_BUS_ADDRESS", "tcp:host=127.0.0.1,port=1", malformed},
           Case{"XDG_RUNTIME_DIR", "/run/user/1000", kept},
           Case{"XDG_RUNTIME_DIR", "run/user/1000", malformed},
           Case{"HOME", "/home/ada", kept},
           Case{"HOME", "/home/ada/..", malformed},
           Case{"HOME", "/home/ada\x01", malformed},
           Case{"HOME", "", malformed},
           Case{"XDG_DATA_DIRS", "/usr/local/share:/usr/share", kept},
           Case{"XDG_DATA_DIRS", "/usr/share::/tmp", malformed},
           Case{"XDG_DATA_DIRS", "/usr/share:share", malformed},
           Case{"PATH", "/usr/bin:/bin", kept},
           Case{"PATH", "/usr/bin:.", malformed},
           Case{"LANG", "de_DE.UTF-8", kept},
           Case{"LANG", "C.UTF-8", kept},
           Case{"LANG", "sr_RS@latin", kept},
           Case{"LANG", "POSIX", kept},
           Case{"LANG", "../../tmp/locale", malformed},
           Case{"LC_MESSAGES", "/tmp/x", malformed},
           Case{"LC_TIME", "en_GB.UTF-8", kept},
           Case{"LANGUAGE", "en_GB:en", kept},
           Case{"LANGUAGE", "en:/tmp", malformed},
           Case{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME", kept},
           Case{"XDG_CURRENT_DESKTOP", "GNOME;rm", malformed},
           Case{"XDG_SESSION_TYPE", "wayland", kept},
           Case{"DESKTOP_SESSION", "plasma", kept},
           Case{"TERM", "xterm-256color", kept},
           Case{"TZ", "Europe/Berlin", kept},
           Case{"TZ", ":../../tmp/zone", malformed},
           Case{"QT_QPA_PLATFORM", "xcb", kept},
           Case{"QT_QPA_PLATFORM", "wayland", kept},
           Case{"QT_QPA_PLATFORM", "wayland-egl", kept},
           Case{"QT_QPA_PLATFORM", "vnc:port=5900", malformed},
           Case{"QT_QPA_PLATFORM", "offscreen", malformed},
           Case{"QT_QPA_PLATFORM", "xcb:nonsense", malformed},
           Case{"QT_SCALE_FACTOR", "1.5", kept},
           Case{"QT_SCALE_FACTOR", "1.5;x", malformed},
           Case{"CORVANE_RUN_DIR", "/tmp/run", kept},
           Case{"CORVANE_RUN_DIR", "/tmp/run\x1b[2J", malformed},
           Case{"SPA_PLUGIN_DIR", "/home/ada/spa", notNamed},
           Case{"SPA_SUPPORT_LIB", "support/libspa-support", notNamed},
           Case{"PIPEWIRE_MODULE_DIR", "/home/ada/pw", notNamed},
           Case{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", notNamed},
           Case{"QT_ACCESSIBILITY", "1", notNamed},
           Case{"NO_AT_BRIDGE", "0", notNamed},
           Case{"GTK_MODULES", "gail:atk-bridge", notNamed},
           Case{"QT_PLUGIN_PATH", "/home/ada/plugins", notNamed},
           Case{"QT_QPA_PLATFORMTHEME", "gtk3", notNamed},
           Case{"LD_PRELOAD", "/home/ada/evil.so", notNamed},
           Case{"SOME_LIBRARY_NOBODY_KNOWS_PATH", "/home/ada", notNamed},
           Case{"display", ":0", notNamed},
           Case{"CORVANE_RESTARTED_CLEAN", "1", notNamed},
           Case{"CORVANE_USER_ENVIRONMENT_0", "PATH%3D/bin", notNamed},
       }) {
    EXPECT_EQ(securestart::judgeStartVariable(c.name, c.value), c.verdict) << c.name << "=" << c.value;
  }
}

TEST(StartEnvironment, TheKeptEntriesKeepTheirOrderAndTheFirstOfEachName) {
  EXPECT_EQ(securestart::keptStartEnvironment({"SPA_PLUGIN_DIR=/x", "LANG=C", "NOEQUALS", "HOME=/home/ada",
                                               "LANG=../../x", "DISPLAY=bad", "DISPLAY=:1", "HOME=/root"}),
            (std::vector<std::string>{"LANG=C", "HOME=/home/ada"}))
      << "a malformed first DISPLAY is not made good by a second: a library may read either";
}

// The user's own environment rides through the start's own execution escaped, one variable per
// entry, so nothing of it reads as a variable of that start (/proc/PID/environ, which the filter
// reads, shows names of the start's own only) and every byte comes back.
TEST(SecureStart, TheUsersEnvironmentIsCarriedAcrossTheRestartWhole) {
  const std::vector<std::string> user{"QT_PLUGIN_PATH=/home/ada/plugins", "A=b=c", "P=100%3D%25",
                                      "EMPTY=", "LD_PRELOAD=/x.so"};
  const std::vector<std::string> carried = securestart::carriedEntries(user);
  ASSERT_EQ(carried.size(), user.size());
  for (const std::string& entry : carried) {
    EXPECT_TRUE(entry.starts_with(securestart::carriedPrefix)) << entry;
    EXPECT_EQ(std::count(entry.begin(), entry.end(), '='), 1) << entry;
  }
  EXPECT_EQ(securestart::carriedEnvironment(carried), user);
  // Out of order among other variables, and entries of our prefix that carry nothing.
  std::vector<std::string> mixed{"HOME=/home/ada",
                                 carried[2],
                                 carried[0],
                                 std::string(securestart::carriedPrefix),
                                 std::string(securestart::carriedPrefix) + "x=junk",
                                 carried[1],
                                 carried[4],
                                 carried[3]};
  EXPECT_EQ(securestart::carriedEnvironment(mixed), user);
  EXPECT_TRUE(securestart::carriedEnvironment({"HOME=/home/ada"}).empty());
}

TEST(SecureStart, TheInjectingNamesOfAStartingEnvironmentInOrderOnce) {
  const std::string block =
      "PATH=/usr/bin\0QT_PLUGIN_PATH=/a\0LD_BIND_NOW=1\0LD_PRELOAD=/b\0QT_PLUGIN_PATH=/c\0"
      "NOEQUALS\0GCONV_PATH\0"s;
  EXPECT_EQ(securestart::injectingNamesIn(block),
            (std::vector<std::string>{"QT_PLUGIN_PATH", "LD_PRELOAD", "GCONV_PATH"}));
  EXPECT_TRUE(securestart::injectingNamesIn("HOME=/root\0"s).empty());
  EXPECT_EQ(securestart::injectingNamesIn("LD_AUDIT=/x"), std::vector<std::string>{"LD_AUDIT"});
}

TEST(SecureStart, OnlyUnixSocketBusAddressesAreUsed) {
  struct Case {
    const char* address;
    bool usable;
  };
  for (const Case c :
       {Case{"unix:path=/run/user/1000/bus", true}, Case{"unix:abstract=/tmp/dbus-x,guid=0123", true},
        Case{"unix:path=/a;unix:path=/b", true}, Case{"unixexec:path=/bin/sh,argv1=-c", false},
        Case{"autolaunch:", false}, Case{"tcp:host=127.0.0.1,port=1", false}, Case{"unix:path=/a;autolaunch:", false},
        Case{"unix:tmpdir=/tmp", false}, Case{"unix:path=/a,abstract=b", false}, Case{"unix:path=", false},
        Case{"", false}, Case{"unix:runtime=yes", false}, Case{"launchd:env=X", false}}) {
    EXPECT_EQ(securestart::usableBusAddress(c.address).has_value(), c.usable) << c.address;
  }
}

TEST(SecureStart, TheRuntimeBusIsEscapedAsDBusAddressesAre) {
  EXPECT_EQ(securestart::runtimeBusAddress("/run/user/1000"), "unix:path=/run/user/1000/bus");
  EXPECT_EQ(securestart::runtimeBusAddress("/tmp/a b,c;d=é"), "unix:path=/tmp/a%20b%2cc%3bd%3d%c3%a9/bus");
}

// Every name the test settings' list holds, and a member of each family.
std::vector<std::string> everyTestSetting() {
  std::vector<std::string> names(testseams::exactTestSettings().begin(), testseams::exactTestSettings().end());
  for (const std::string_view family : testseams::testSettingFamilies()) names.push_back(std::string(family) + "PROBE");
  return names;
}

// Refused with the reason of the standing: each installed folder, the product's unit as root, a
// set-group-ID run (but the few the staged copies' tests still drive); obeyed only by a test build
// of its own, whose folder merely looks like an installed one.
TEST(TestSeams, EverySettingIsRefusedByEveryStandingButATestBuildsOwn) {
  struct Case {
    testseams::Standing standing;
    std::optional<std::string> why;  // none: obeyed
    bool keptWhenKeptBySecureStart = false;
  };
  std::vector<Case> cases{
      {{false, "/work/build/app/Corvane", ""}, std::nullopt},
      {{false, "/usr/libexec/corvane2/quillot.corvane.filter", ""}, std::nullopt},
      {{false, "/opt/usr/bin/corvanectl", ""}, std::nullopt},
      {{true, "/work/build/app/Corvane", ""}, "runs set-group-ID", true},
      {{false, "/work/build/filter/quillot.corvane.filter", "quillot.corvane.filter.service"},
       "runs as root in the unit quillot.corvane.filter.service"},
      {{true, "/work/build/app/Corvane", "quillot.corvane.update-install.service"},
       "runs as root in the unit quillot.corvane.update-install.service"},
  };
  // Where the package puts programs, and systemd finds the root daemons.
  EXPECT_EQ(std::vector<std::string_view>(testseams::installedProgramFolders().begin(),
                                          testseams::installedProgramFolders().end()),
            (std::vector<std::string_view>{"/usr/bin/", "/usr/lib/corvane/", "/usr/libexec/corvane/", "/usr/sbin/"}));
  for (const std::string_view folder : testseams::installedProgramFolders()) {
    cases.push_back({{false, std::string(folder) + "quillot.corvane.filter", ""}, "runs from " + std::string(folder)});
    // The installed folder decides before the set-group-ID start's exceptions.
    cases.push_back({{true, std::string(folder) + "Corvane", ""}, "runs from " + std::string(folder)});
  }
  for (const std::string& name : everyTestSetting()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(testseams::isTestSetting(name));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.standing.executable + (c.standing.secureExecution ? " set-group-ID" : "") + " " +
                   c.standing.rootUnit);
      const bool kept = c.keptWhenKeptBySecureStart && testseams::keptBySecureStart(name);
      EXPECT_EQ(testseams::refusalFor(c.standing, name), kept ? std::nullopt : c.why);
    }
  }
  // A family's beginning alone names nothing.
  for (const std::string_view family : testseams::testSettingFamilies()) {
    EXPECT_FALSE(testseams::isTestSetting(family)) << family;
  }
}

TEST(TestSeams, TheProductsUnitIsTheUnifiedHierarchysServiceOfOurName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"0::/system.slice/quillot.corvane.filter.service\n", "quillot.corvane.filter.service"},
      {"0::/system.slice/quillot.corvane.guard.service/kernel\n", "quillot.corvane.guard.service"},
      {"12:cpu:/\n0::/system.slice/quillot.corvane.update-install.service\n", "quillot.corvane.update-install.service"},
      {"0::/user.slice/user-1000.slice/session-2.scope\n", ""},
      {"0::/system.slice/quillot.corvane.filter.socket\n", ""},
      {"0::/system.slice/other-quillot.corvane.filter.service\n", ""},
      {"0::/system.slice/quillot.corvane..service\n", ""},
      {"1:name=systemd:/system.slice/quillot.corvane.filter.service\n0::/init.scope\n", ""},
      {"", ""},
  };
  for (const auto& [file, unit] : cases) EXPECT_EQ(testseams::productUnitIn(file), unit) << file;
}

// The set-group-ID start drops every test setting but those the program judges itself.
TEST(StartEnvironment, NoTestSettingIsKeptButThoseTheProgramJudges) {
  for (const std::string& name : everyTestSetting()) {
    const securestart::StartVariable judged = securestart::judgeStartVariable(name, "/seam");
    if (testseams::keptBySecureStart(name))
      EXPECT_EQ(judged, securestart::StartVariable::kept) << name;
    else
      EXPECT_EQ(judged, securestart::StartVariable::notNamed) << name;
  }
}

// The probe's lines, the "start" lines counted apart.
struct ProbeRun {
  int starts = 0;
  std::vector<std::string> lines;
  std::string output;

  std::string line(const std::string& label) const {
    for (const std::string& l : lines) {
      if (l == label || l.starts_with(label + " ")) return l;
    }
    return "";
  }
  bool has(const std::string& wanted) const { return std::find(lines.begin(), lines.end(), wanted) != lines.end(); }
  // Whether a line starts with `prefix`.
  bool anyStartsWith(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  }
};

class SetGroupIdProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("A set-group-ID copy run as a made-up user")) GTEST_SKIP() << *why;
    // Made-up ids of this test process's own, so tests running beside it never share them.
    user = 3'100'000 + static_cast<uid_t>(::getpid() % 400'000) * 2;
    realGroup = user;
    clientGroup = user + 1;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(CORVANE_SECURE_START_PROBE, setGroupId);
    ASSERT_EQ(::chown(setGroupId.c_str(), 0, clientGroup), 0);
    ASSERT_EQ(::chmod(setGroupId.c_str(), 02755), 0);
    fs::copy_file(CORVANE_SECURE_START_PROBE, plain);
    ASSERT_EQ(::chmod(plain.c_str(), 0755), 0);
    fs::create_directory(socketFolder);
    ASSERT_EQ(::chown(socketFolder.c_str(), user, realGroup), 0);
    fs::permissions(socketFolder, fs::perms::owner_all);
  }

  // The probe as the made-up user, with `environment` besides the inherited one.
  ProbeRun run(const fs::path& program, std::vector<std::string> arguments, std::vector<std::string> environment) {
    // Only these variables, whatever the test runs with.
    std::vector<std::string> words{"--reuid=" + std::to_string(user),
                                   "--regid=" + std::to_string(realGroup),
                                   "--clear-groups",
                                   "--",
                                   "/usr/bin/env",
                                   "-i",
                                   "PATH=/usr/bin:/bin",
                                   "CORVANE_PROBE_MARK=kept"};
    words.insert(words.end(), environment.begin(), environment.end());
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    SubprocessOptions options;
    options.timeLimit = std::chrono::seconds(30);
    const auto result = Subprocess::run("/usr/bin/setpriv", words, options);
    ProbeRun out;
    if (!result) {
      ADD_FAILURE() << result.error().message;
      return out;
    }
    EXPECT_TRUE(result->succeeded()) << result->output << result->errorOutput;
    out.output = result->output + result->errorOutput;
    std::istringstream in(result->output);
    for (std::string l; std::getline(in, l);) {
      std::replace(l.begin(), l.end(), '\t', ' ');
      if (l == "start")
        ++out.starts;
      else
        out.lines.push_back(l);
    }
    return out;
  }

  std::string ids(gid_t a, gid_t b, gid_t c) const {
    return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
  }

  testing::TempFolder folder;
  fs::path setGroupId = folder / "probe-setgid";
  fs::path plain = folder / "probe-plain";
  fs::path socketFolder = folder / "sockets";
  uid_t user = 0;
  gid_t realGroup = 0;
  gid_t clientGroup = 0;
};

TEST_F(SetGroupIdProbe, AStartWithInjectingVariablesExecutesItselfOnceWithoutThem) {
  const ProbeRun probe = run(setGroupId, {"environ"},
                             {"QT_PLUGIN_PATH=/nowhere/plugins", "GIO_MODULE_DIR=/nowhere/gio",
                              "LD_LIBRARY_PATH=/nowhere/lib", "QML2_IMPORT_PATH=/nowhere/qml"});
  EXPECT_EQ(probe.starts, 2) << probe.output;
  // /proc/PID/environ, which the filter reads, no longer names any of them.
  EXPECT_EQ(probe.line("starting"), "starting") << probe.output;
  EXPECT_EQ(probe.line("now"), "now") << probe.output;
  EXPECT_EQ(probe.line("groups"), "groups " + ids(realGroup, realGroup, clientGroup)) << probe.output;
  // Its programs get the user's own environment back, every variable of it, and nothing of the start's own.
  for (const std::string entry : {"QT_PLUGIN_PATH=/nowhere/plugins", "GIO_MODULE_DIR=/nowhere/gio",
                                  "LD_LIBRARY_PATH=/nowhere/lib", "CORVANE_PROBE_MARK=kept", "PATH=/usr/bin:/bin"}) {
    EXPECT_TRUE(probe.has("child " + entry)) << entry << "\n" << probe.output;
    EXPECT_TRUE(probe.has("detached " + entry)) << entry << "\n" << probe.output;
  }
  EXPECT_TRUE(probe.has("child LC_ALL=C")) << probe.output;
  for (const std::string& own :
       {std::string(securestart::restartedVariable), std::string(securestart::carriedPrefix)}) {
    EXPECT_FALSE(probe.anyStartsWith("child " + own)) << probe.output;
    EXPECT_FALSE(probe.anyStartsWith("detached " + own)) << probe.output;
  }
}

// Every setting that exists for tests is refused, with its sentence, by a set-group-ID run and by
// a program in each installed folder, and obeyed by a plain copy of the test's own. Those a staged
// set-group-ID copy's whole-desktop and trust tests still drive are refused only where installed.
TEST_F(SetGroupIdProbe, TestSettingsAreRefusedAloudBySetGroupIdAndInstalledRuns) {
  struct Seam {
    std::string name;
    bool keptBySetGroupIdCopy = false;
  };
  // Settings the programs read for tests alone; the list must keep them.
  const std::vector<Seam> known{
      {"CORVANE_TEST_CONSOLE", true},
      {"CORVANE_APP_FILTER_EXECUTABLE", true},
      {"CORVANE_SYSTEMCTL", true},
      {"CORVANE_APP_TRUST_UID"},
      {"CORVANECTL_TRUST_UID"},
      {"CORVANE_TRUSTED_CODE_UID"},
      {"CORVANE_MANAGED_TRUST_UID"},
      {"CORVANECTL_FILTER_EXECUTABLE", true},
      {"CORVANE_BLOCKLIST_FEED_KEY_FILE"},
      {"CORVANE_BLOCKLIST_FEED_URLS"},
      {"CORVANE_BLOCKLIST_CA_FILE"},
      {"CORVANE_BLOCKLIST_UPSTREAM_STEVENBLACK"},
      {"CORVANE_AGENT_PRICES_URLS"},
      {"CORVANE_AGENT_PRICES_KEY_FILE"},
      {"CORVANE_AGENT_PRICES_CA_FILE"},
      {"CORVANE_BENCH_APP_PROGRAM"},
      {"CORVANE_DNS_BUS"},
      {"CORVANE_FILTER_SWITCH"},
      {"CORVANE_GUARD_SWITCH"},
      {"CORVANE_SYSTEMD_RUN_DIR"},
      {"CORVANE_INSTANCE_TMP_DIR"},
      {"CORVANE_FAST_PATH_CGROUP"},
      {"CORVANE_HELPER_UNIT_CGROUP"},
      {"CORVANE_FILTER_STAGE_TIMES"},
      {"CORVANE_UPDATE_TEST_ANSWER"},
      {"CORVANE_UPDATE_FEED_URLS"},
      {"CORVANE_UPDATE_KEY_FILE"},
      {"CORVANE_UPDATE_APT_GET"},
      {"CORVANE_UPDATE_DPKG_ADMINDIR"},
      {"CORVANE_NFQUEUE_PROC"},
      {"CORVANE_DPKG_DIR"},
      {"CORVANE_CLIENT_GID"},
      {"CORVANE_TEST_AUTHORIZATION"},
      {"CORVANE_INSPECTOR_RELAY_LOOPS"},
      {"CORVANE_INSPECTOR_UPSTREAM_CA_FILE"},
      {"CORVANE_PROXY_RELAYS_TOTAL"},
      {"CORVANE_PROXY_RELAYS_PER_UID"},
      {"CORVANE_HOSTS_FILE"},
      {"CORVANE_GUARD_MOUNTINFO"},
      {"CORVANE_GUARD_MOUNT_ROOT"},
      {"CORVANE_INSTALLED_PROGRAM"},
      {"CORVANE_PLAY_VERSION"},
      {"CORVANE_DNS_SETTING"},
      {"CORVANE_RESOLVED_DROPIN_DIR"},
      {"CORVANE_INSPECTOR_RECORD"},
      {"CORVANE_CA_LOCAL_DIR"},
  };
  for (const Seam& seam : known) {
    EXPECT_TRUE(testseams::isTestSetting(seam.name)) << seam.name;
    EXPECT_EQ(testseams::keptBySecureStart(seam.name), seam.keptBySetGroupIdCopy) << seam.name;
  }
  // The runs below go over the whole list.
  std::vector<Seam> seams;
  for (const std::string& name : everyTestSetting()) seams.push_back({name, testseams::keptBySecureStart(name)});
  std::vector<std::string> environment{"CORVANE_LOG_STDERR=1"};
  std::vector<std::string> names{"seams"};
  for (const Seam& seam : seams) {
    environment.push_back(seam.name + "=/seam/" + seam.name);
    names.push_back(seam.name);
  }
  // Placements that packaging needs, and the users' and administrators' own switches, are no test
  // settings.
  for (const char* placement :
       {"CORVANE_RUN_DIR", "CORVANE_ETC_DIR", "CORVANE_SYSTEM_DIR", "CORVANE_RESOLV_CONF", "CORVANE_LOG_STDERR",
        "CORVANE_LOG_DEBUG", "CORVANECTL_DEBUG", "CORVANE_NFQUEUE", "CORVANE_FAST_PATH", "CORVANE_FILTER_BACKEND",
        "CORVANE_APPEARANCE", "CORVANE_DEMO_ANSWERS", "CorvaneDemo", "CORVANE_SCREENSHOT_3D",
        "CORVANE_BLOCKLIST_UPSTREAM_"}) {
    EXPECT_FALSE(testseams::isTestSetting(placement)) << placement;
  }

  // Each folder the package installs programs into, made for this run when missing.
  std::vector<std::pair<std::string, ProbeRun>> fromInstalled;
  for (const std::string_view folder : testseams::installedProgramFolders()) {
    const fs::path installedFolder = std::string(folder);
    const bool madeFolder = !fs::exists(installedFolder);
    fs::create_directories(installedFolder);
    const fs::path installed = installedFolder / ("cvtest-seams-probe-" + std::to_string(::getpid()));
    fs::copy_file(CORVANE_SECURE_START_PROBE, installed, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chmod(installed.c_str(), 0755), 0);
    fromInstalled.emplace_back(std::string(folder), run(installed, names, environment));
    fs::remove(installed);
    if (madeFolder) fs::remove(installedFolder);
  }

  const ProbeRun secure = run(setGroupId, names, environment);
  const ProbeRun own = run(plain, names, environment);
  for (const Seam& seam : seams) {
    SCOPED_TRACE(seam.name);
    const std::string obeyed = "seam " + seam.name + "=/seam/" + seam.name;
    const std::string refused = "seam " + seam.name + " refused";
    EXPECT_TRUE(own.has(obeyed)) << own.output;
    EXPECT_EQ(own.output.find(seam.name + " is a setting for tests"), std::string::npos) << own.output;

    for (const auto& [folder, probe] : fromInstalled) {
      EXPECT_TRUE(probe.has(refused)) << folder << "\n" << probe.output;
      EXPECT_NE(probe.output.find(testseams::refusalSentence(seam.name, "runs from " + folder)), std::string::npos)
          << probe.output;
    }

    if (seam.keptBySetGroupIdCopy) {
      EXPECT_TRUE(secure.has(obeyed)) << secure.output;
      continue;
    }
    EXPECT_TRUE(secure.has(refused)) << secure.output;
    const std::string sentence = testseams::refusalSentence(seam.name, "runs set-group-ID");
    const std::size_t said = secure.output.find(sentence);
    EXPECT_NE(said, std::string::npos) << secure.output;
    // Once, though the start dropped it and the program then asked for it.
    EXPECT_EQ(secure.output.find(sentence, said + 1), std::string::npos) << secure.output;
  }
}

// Root in a cgroup of the product's unit name refuses every setting for tests, though its program
// lies in a build folder; root in a cgroup of another name obeys them.
TEST(TestSeams, RootInTheProductsUnitRefusesEverySettingForTests) {
  if (auto why = testing::unlessRoot("a process of root's in a cgroup of its own")) GTEST_SKIP() << *why;
  const fs::path hierarchy = "/sys/fs/cgroup/unified";
  const fs::path root = fs::exists(hierarchy / "cgroup.procs") ? hierarchy : fs::path("/sys/fs/cgroup");
  if (!fs::exists(root / "cgroup.procs")) GTEST_SKIP() << "No cgroup v2 hierarchy is mounted.";
  const std::string own = std::to_string(::getpid());
  std::vector<std::string> names{"seams"};
  std::vector<std::string> environment{"PATH=/usr/bin:/bin", "CORVANE_LOG_STDERR=1"};
  for (const std::string& name : everyTestSetting()) {
    names.push_back(name);
    environment.push_back(name + "=/seam/" + name);
  }
  for (const std::string& unit : {"quillot.corvane.cvtest-" + own + ".service", "cvtest-" + own + ".scope"}) {
    SCOPED_TRACE(unit);
    const bool product = unit.starts_with("quillot.corvane.");
    const fs::path cgroup = root / unit;
    ASSERT_TRUE(fs::create_directory(cgroup)) << cgroup;
    // The shell joins the cgroup and becomes the probe, which reads its standing afresh.
    std::vector<std::string> words{"-c", "echo $$ > \"$0\"/cgroup.procs && exec /usr/bin/env -i \"$@\"",
                                   cgroup.string()};
    words.insert(words.end(), environment.begin(), environment.end());
    words.push_back(CORVANE_SECURE_START_PROBE);
    words.insert(words.end(), names.begin(), names.end());
    SubprocessOptions options;
    options.timeLimit = std::chrono::seconds(30);
    const auto result = Subprocess::run("/bin/sh", words, options);
    std::error_code ignored;
    fs::remove(cgroup, ignored);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_TRUE(result->succeeded()) << result->output << result->errorOutput;
    const std::string output = result->output + result->errorOutput;
    for (const std::string& name : everyTestSetting()) {
      const std::string refused = "seam " + name + " refused";
      const std::string obeyed = "seam " + name + "=/seam/" + name;
      EXPECT_NE(output.find((product ? refused : obeyed) + "\n"), std::string::npos) << name << "\n" << output;
      EXPECT_EQ(output.find(testseams::refusalSentence(name, "runs as root in the unit " + unit)) != std::string::npos,
                product)
          << name << "\n"
          << output;
    }
  }
}

// The set-group-ID start keeps only the variables it names, of their form: a code loader no list
// of names held (PipeWire's plugin folder, whose library would take the group kept for connecting),
// the accessibility overrides and another platform of Qt's never reach a library. Its programs get
// every one of them back.
TEST_F(SetGroupIdProbe, OnlyTheAllowListReachesTheProgramAndItsChildrenGetTheRestBack) {
  const std::vector<std::string> given{"SPA_PLUGIN_DIR=/nowhere/spa",
                                       "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                       "QT_ACCESSIBILITY=1",
                                       "QT_QPA_PLATFORM=vnc:port=5900",
                                       "HOME=/home/../etc",
                                       "DISPLAY=:7",
                                       "LANG=de_DE.UTF-8",
                                       "XDG_RUNTIME_DIR=/run/user/7"};
  const ProbeRun probe = run(setGroupId, {"environ"}, given);
  EXPECT_EQ(probe.starts, 2) << "PipeWire's folder is in the starting environment, which the filter reads\n"
                             << probe.output;
  EXPECT_EQ(probe.line("starting"), "starting") << probe.output;
  EXPECT_EQ(probe.line("names"), "names DISPLAY LANG PATH XDG_RUNTIME_DIR") << probe.output;
  EXPECT_EQ(probe.line("mark"), "") << probe.output;
  for (const std::string& entry : given) {
    EXPECT_TRUE(probe.has("child " + entry)) << entry << "\n" << probe.output;
    EXPECT_TRUE(probe.has("detached " + entry)) << entry << "\n" << probe.output;
  }
  // Without a variable of a known loader it is not executed again, and keeps the same list.
  const ProbeRun once = run(setGroupId, {"environ"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "NO_AT_BRIDGE=0"});
  EXPECT_EQ(once.starts, 1) << once.output;
  EXPECT_EQ(once.line("names"), "names PATH") << once.output;
  EXPECT_TRUE(once.has("child QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")) << once.output;
  EXPECT_TRUE(once.has("child CORVANE_PROBE_MARK=kept")) << once.output;
}

TEST_F(SetGroupIdProbe, AStartThatHasExecutedItselfAgainNeverDoesTwice) {
  // As if the environment still held a variable after the restart: the program goes on, its own
  // copy cleared, rather than executing itself again and again.
  const ProbeRun probe =
      run(setGroupId, {"environ"}, {std::string(securestart::restartedVariable) + "=1", "QT_PLUGIN_PATH=/nowhere"});
  EXPECT_EQ(probe.starts, 1) << probe.output;
  EXPECT_EQ(probe.line("starting"), "starting QT_PLUGIN_PATH") << probe.output;
  EXPECT_EQ(probe.line("now"), "now") << "the libraries never see it: " << probe.output;
}

TEST_F(SetGroupIdProbe, ACleanStartAndAStartWithoutTheGroupRunOnce) {
  const ProbeRun clean = run(setGroupId, {"environ"}, {});
  EXPECT_EQ(clean.starts, 1) << clean.output;
  EXPECT_EQ(clean.line("starting"), "starting") << clean.output;
  // Without the group (a build run from its folder) the variables are cleared but the program is
  // not executed again, and its groups stay as they are.
  const ProbeRun plainRun = run(plain, {"environ"}, {"QT_PLUGIN_PATH=/nowhere", "SPA_PLUGIN_DIR=/nowhere/spa"});
  EXPECT_EQ(plainRun.starts, 1) << plainRun.output;
  EXPECT_EQ(plainRun.line("now"), "now") << plainRun.output;
  // It holds nothing its caller does not: only the known loaders' variables go, and its programs
  // get them back.
  EXPECT_EQ(plainRun.line("mark"), "mark kept") << plainRun.output;
  EXPECT_TRUE(plainRun.has("child QT_PLUGIN_PATH=/nowhere")) << plainRun.output;
  EXPECT_TRUE(plainRun.has("child SPA_PLUGIN_DIR=/nowhere/spa")) << plainRun.output;
  EXPECT_EQ(plainRun.line("groups"), "groups " + ids(realGroup, realGroup, realGroup)) << plainRun.output;
}

TEST_F(SetGroupIdProbe, EveryChildHasTheUsersOwnGroupInAllSlotsEvenWhileTheScopeHolds) {
  const ProbeRun probe = run(setGroupId, {"children"}, {});
  const std::string r = std::to_string(realGroup);
  const std::string k = std::to_string(clientGroup);
  // Gid: real, effective, saved, file system.
  EXPECT_EQ(probe.line("self"), "self " + r + " " + r + " " + k + " " + r) << probe.output;
  EXPECT_EQ(probe.line("in-scope"), "in-scope " + r + " " + k + " " + k + " " + k) << probe.output;
  EXPECT_EQ(probe.line("after-scope"), "after-scope " + r + " " + r + " " + k + " " + r) << probe.output;
  EXPECT_EQ(probe.line("holder"), "holder " + r + " " + k + " " + k + " " + k) << probe.output;
  const std::string allReal = " " + r + " " + r + " " + r + " " + r;
  EXPECT_EQ(probe.line("run-child"), "run-child" + allReal) << probe.output;
  EXPECT_EQ(probe.line("beside-scope-child"), "beside-scope-child" + allReal) << probe.output;
  // Written by the detached child itself, whenever it ran.
  EXPECT_EQ(probe.line("detached-child"), "detached-child" + allReal) << probe.output;
}

TEST_F(SetGroupIdProbe, TheClientsConnectionsCarryTheGroupAndNothingElseDoes) {
  const ProbeRun probe = run(setGroupId, {"connect", socketFolder.string()}, {});
  EXPECT_EQ(probe.line("ipc-peer-gid"), "ipc-peer-gid " + std::to_string(clientGroup)) << probe.output;
  EXPECT_EQ(probe.line("plain-peer-gid"), "plain-peer-gid " + std::to_string(realGroup)) << probe.output;
  // Without the group, the client connects with the user's own.
  const ProbeRun plainRun = run(plain, {"connect", socketFolder.string()}, {});
  EXPECT_EQ(plainRun.line("ipc-peer-gid"), "ipc-peer-gid " + std::to_string(realGroup)) << plainRun.output;
}

}  // namespace
}  // namespace corvane
