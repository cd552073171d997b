#include "corvane/app/devices/ProcessLookup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "TempFolder.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(ProcessLookupTest, SystemPathsAreThoseOfTheSystemsOwnFolders) {
  struct Case {
    const char* path;
    bool system;
  };
  const Case cases[] = {
      {"/usr/bin/pw-record", true},
      {"/usr/lib/firefox-esr/firefox-esr", true},
      {"/bin/sh", true},
      {"/sbin/init", true},
      {"/lib/systemd/systemd", true},
      {"/lib64/ld-linux-x86-64.so.2", true},
      {"/libx32/ld.so", true},
      {"/libexec/helper", false},
      {"/usr/local/bin/tool", false},
      {"/usr/local/", false},
      {"/usr/../usr/local/bin/tool", false},
      {"/usr/../home/me/tool", false},
      {"/usr/./bin/sh", true},
      {"/usr", false},
      {"/usr/", true},
      {"/lib", false},
      {"/lib/", true},
      {"/library/thing", false},
      {"/opt/app/bin/app", false},
      {"/home/me/.local/bin/app", false},
      {"/System/Library/app", false},
      {"usr/bin/sh", false},
      {"", false},
      {"/usrx/bin/sh", false},
      {"/binaries/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessLookup::isSystemPath(c.path), c.system) << c.path;
}

TEST(ProcessLookupTest, AnApplicationUnitNamesItsDesktopID) {
  struct Case {
    const char* unit;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"app-gnome-org.gnome.Terminal-4021.scope", "org.gnome.Terminal"},
      {"app-org.kde.konsole-77.scope", "org.kde.konsole"},
      {"app-flatpak-org.mozilla.firefox-12345.scope", "org.mozilla.firefox"},
      {"app-gnome-firefox\\x2desr-9.scope", "firefox-esr"},
      {"app-gnome-org.gnome.Nautilus@a1b2.service", "org.gnome.Nautilus"},
      {"app-org.gnome.Evolution\\x2dalarm\\x2dnotify.service", "org.gnome.Evolution-alarm-notify"},
      {"app-gnome-x-y-z.scope", std::nullopt},
      {"app-firefox.scope", std::nullopt},
      {"app-gnome-firefox-.scope", std::nullopt},
      {"app--1.scope", std::nullopt},
      {"app.slice", std::nullopt},
      {"session-2.scope", std::nullopt},
      {"user@1000.service", std::nullopt},
      {"app-gnome-bad\\x2-1.scope", std::nullopt},
      {"app-gnome-bad\\q2d-1.scope", std::nullopt},
      {"app-gnome-a\\x2fb-1.scope", std::nullopt},
      {"vte-spawn-0a1b.scope", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessLookup::applicationIDOfUnit(c.unit), c.id) << c.unit;

  EXPECT_EQ(ProcessLookup::applicationIDOfCgroup(
                "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4021.scope"),
            "org.gnome.Terminal");
  // A program a terminal started in a scope of its own: the innermost application wins.
  EXPECT_EQ(ProcessLookup::applicationIDOfCgroup("/user.slice/app.slice/app-gnome-org.gnome.Terminal-1.scope/"
                                                 "app-org.gnome.Terminal-vim-2.scope"),
            "vim");
  EXPECT_EQ(ProcessLookup::applicationIDOfCgroup("/a/app-gnome-outer-1.scope/app-gnome-inner-2.scope"), "inner");
  EXPECT_EQ(ProcessLookup::applicationIDOfCgroup("/a/app-gnome-outer-1.scope/sub"), "outer");
  EXPECT_EQ(ProcessLookup::applicationIDOfCgroup("/system.slice/cron.service"), std::nullopt);
  EXPECT_EQ(ProcessLookup::applicationIDOfCgroup("/"), std::nullopt);
}

// A /proc of processes with their executables and cgroups, and a desktop of entries.
struct ProcessLookupFixture : ::testing::Test {
  testing::TempFolder folder;
  fs::path proc = folder / "proc";
  fs::path bin = folder / "bin";

  ProcessLookupFixture() {
    fs::create_directories(proc);
    fs::create_directories(bin);
    fs::create_directories(folder / "share/applications");
  }

  void process(int pid, const std::string& exe, const std::string& cgroup) {
    const fs::path dir = proc / std::to_string(pid);
    fs::create_directories(dir);
    if (!exe.empty()) fs::create_symlink(exe, dir / "exe");
    std::ofstream(dir / "cgroup") << "12:cpu:/x\n0::" << cgroup << "\n";
  }

  void entry(const std::string& id, const std::string& name, const std::string& exec) {
    std::ofstream(folder / "share/applications" / id)
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << " %u\n";
  }

  void program(const std::string& name) {
    std::ofstream(bin / name) << "#!/bin/sh\n";
    fs::permissions(bin / name, fs::perms::owner_all);
  }

  ProcessLookup lookup() {
    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {folder / "share"};
    settings.searchPath = {folder / "nowhere", bin};
    return ProcessLookup({proc, std::make_shared<const DesktopEntryIndex>(settings)});
  }
};

TEST_F(ProcessLookupFixture, APathIsTheExecutableTheProcessRuns) {
  process(41, "/usr/bin/pw-record", "/");
  process(42,
          "/home/me/bin/t\xE2\x82"
          "a",
          "/");
  process(43, "", "/");
  const ProcessLookup processes = lookup();
  EXPECT_EQ(processes.path(41), "/usr/bin/pw-record");
  EXPECT_EQ(processes.path(42),
            "/home/me/bin/t\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(processes.path(43), std::nullopt);
  EXPECT_EQ(processes.path(44), std::nullopt);
  EXPECT_EQ(processes.path(0), std::nullopt);
  EXPECT_EQ(processes.path(-1), std::nullopt);
}

TEST_F(ProcessLookupFixture, TheLowestRunningInstanceGivesPidAndPathAndTheEntryTheName) {
  entry("org.example.Cam.desktop", "Cam Studio", "cam-studio");
  program("cam-studio");
  const std::string scope = "/user.slice/user@1000.service/app.slice/";
  process(900, "/opt/cam/cam-studio", scope + "app-gnome-org.example.Cam-900.scope");
  process(310, "/opt/cam/cam-studio", scope + "app-org.example.Cam-310.scope");
  process(5000, "/opt/cam/helper", scope + "app-gnome-org.example.Cam-900.scope/sub");
  process(12, "/usr/bin/other", scope + "app-gnome-org.example.Other-12.scope");
  process(11, "/opt/cam/cam-studio", scope + "session-2.scope");
  std::ofstream(proc / "self") << "not a process";
  const ProcessLookup processes = lookup();

  const AttributedApp cam = processes.app("org.example.Cam.desktop");
  EXPECT_EQ(cam, (AttributedApp{310, "org.example.Cam.desktop", "/opt/cam/cam-studio", "Cam Studio"}));
  EXPECT_EQ(processes.app("org.example.Cam").pid, 310);
  EXPECT_EQ(processes.app("org.example.Cam").bundleIdentifier, "org.example.Cam");
}

TEST_F(ProcessLookupFixture, AnApplicationNotRunningIsItsEntrysProgramAndName) {
  entry("org.example.Cam.desktop", "Cam Studio", "cam-studio");
  entry("org.example.Abs.desktop", "Absolute", "/opt/abs/abs");
  entry("org.example.Gone.desktop", "Gone", "not-installed");
  program("cam-studio");
  process(77, "/opt/x", "/user.slice/app-gnome-org.example.Other-77.scope");
  const ProcessLookup processes = lookup();

  EXPECT_EQ(processes.app("org.example.Cam.desktop"),
            (AttributedApp{std::nullopt, "org.example.Cam.desktop", (bin / "cam-studio").string(), "Cam Studio"}));
  EXPECT_EQ(processes.app("org.example.Abs.desktop").path, "/opt/abs/abs");
  const AttributedApp gone = processes.app("org.example.Gone.desktop");
  EXPECT_EQ(gone, (AttributedApp{std::nullopt, "org.example.Gone.desktop", std::nullopt, "Gone"}));
  EXPECT_EQ(processes.app("org.example.Unknown"),
            (AttributedApp{std::nullopt, "org.example.Unknown", std::nullopt, std::nullopt}));
  EXPECT_EQ(processes.app(""), (AttributedApp{std::nullopt, "", std::nullopt, std::nullopt}));
}

TEST(ProcessLookupTest, ThisProcessIsFoundByItsOwnPath) {
  const ProcessLookup processes({"/proc", nullptr});
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  ASSERT_FALSE(error);
  EXPECT_EQ(processes.path(static_cast<std::int32_t>(::getpid())), self.string());
  EXPECT_EQ(processes.app("org.example.NothingRunsThis").pid, std::nullopt);
}

}  // namespace
}  // namespace corvane
