#include "corvane/platform/linux/XdgAutostartLoginItem.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

struct XdgAutostart : ::testing::Test {
  fs::path autostart() const { return folder.path() / "config" / "autostart"; }
  fs::path entry() const { return autostart() / XdgAutostartLoginItem::entryName; }
  // An executable program at `name` under the test's folder.
  fs::path program(const std::string& name) const {
    const fs::path path = folder.path() / "apps" / name;
    writeText(path, "#!/bin/sh\n", fs::perms(0755));
    return path;
  }
  testing::TempFolder folder;
};

TEST_F(XdgAutostart, AnEntryWrittenForAnAwkwardPathReadsBackAsThatProgram) {
  const char* names[] = {"Corvane", "with space/Corvane", "quote\"d",         "dollar$HOME", "back\\slash",
                         "tick`s",  "per%cent %u",        "semi;colon&pipe|", "ünïcode"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path executable = program(name);
    XdgAutostartLoginItem item(executable, autostart());
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemService::enabled);
    const auto text = readFile(entry());
    ASSERT_TRUE(text);
    EXPECT_EQ(XdgAutostartLoginItem::programOf(*text), executable.string());
    EXPECT_EQ(fs::status(entry()).permissions() & fs::perms::all, fs::perms(0644));
    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(item.status(), LoginItemService::notRegistered);
  }
}

TEST_F(XdgAutostart, TheWrittenEntryIsAValidDesktopEntry) {
  const fs::path validator = "/usr/bin/desktop-file-validate";
  if (!fs::exists(validator)) GTEST_SKIP() << "desktop-file-validate is missing (desktop-file-utils)";
  XdgAutostartLoginItem item(program("with space/quote\"d $x\\y%z`"), autostart());
  ASSERT_TRUE(item.registerItem());
  const auto run = Subprocess::run(validator, {entry().string()}, {});
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->succeeded()) << run->output << run->errorOutput;
  // It prints hints and warnings too; a clean entry prints nothing.
  EXPECT_EQ(run->output + run->errorOutput, "");
}

TEST_F(XdgAutostart, TheTrafficWidgetsEntryIsItsOwnBesideTheApplications) {
  XdgAutostartLoginItem application(program("Corvane"), autostart());
  XdgAutostartLoginItem widget(program("corvane-widget"), autostart(), XdgAutostartLoginItem::Entry::trafficWidget());
  ASSERT_TRUE(application.registerItem());
  ASSERT_TRUE(widget.registerItem());
  const fs::path widgetEntry = autostart() / "quillot.corvane.widget.desktop";
  const auto text = readFile(widgetEntry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nName=Corvane Traffic\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("\nComment=Live up and down traffic and the apps using it.\n"), std::string::npos);
  EXPECT_EQ(XdgAutostartLoginItem::programOf(*text), (folder.path() / "apps" / "corvane-widget").string());
  EXPECT_EQ(widget.status(), LoginItemService::enabled);
  ASSERT_TRUE(widget.unregisterItem());
  EXPECT_FALSE(fs::exists(widgetEntry));
  EXPECT_EQ(application.status(), LoginItemService::enabled) << "the application's entry stays";
  EXPECT_EQ(widget.status(), LoginItemService::notRegistered);
}

TEST_F(XdgAutostart, TheStatusOfAnEntryFollowsTheDesktopsKeys) {
  const std::string present = program("Corvane").string();
  const std::string plain = folder.path() / "apps" / "plain";
  writeText(plain, "not a program", fs::perms(0644));
  struct Case {
    const char* what;
    std::string text;
    int status;
  };
  const Case cases[] = {
      {"enabled", "[Desktop Entry]\nType=Application\nExec=" + present + "\n", LoginItemService::enabled},
      {"quoted program with arguments", "[Desktop Entry]\nExec=\"" + present + "\" --demo\n",
       LoginItemService::enabled},
      {"CRLF lines", "[Desktop Entry]\r\nExec=" + present + "\r\n", LoginItemService::enabled},
      {"switched off by Hidden", "[Desktop Entry]\nExec=" + present + "\nHidden=true\n",
       LoginItemService::requiresApproval},
      {"switched off in GNOME", "[Desktop Entry]\nExec=" + present + "\nX-GNOME-Autostart-enabled=false\n",
       LoginItemService::requiresApproval},
      {"a Hidden key of another group", "[Desktop Entry]\nExec=" + present + "\n[Desktop Action x]\nHidden=true\n",
       LoginItemService::enabled},
      {"program gone", "[Desktop Entry]\nExec=/nonexistent/Corvane\n", LoginItemService::notFound},
      {"program not executable", "[Desktop Entry]\nExec=" + plain + "\n", LoginItemService::notFound},
      {"relative program", "[Desktop Entry]\nExec=Corvane\n", LoginItemService::notFound},
      {"no Exec", "[Desktop Entry]\nType=Application\n", LoginItemService::notFound},
      {"unclosed quote", "[Desktop Entry]\nExec=\"" + present + "\n", LoginItemService::notFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(XdgAutostartLoginItem::statusOf(c.text), c.status);
    writeText(entry(), c.text);
    EXPECT_EQ(XdgAutostartLoginItem(present, autostart()).status(), c.status);
  }
}

TEST_F(XdgAutostart, RegisteringReplacesAnEntryTheOwnerSwitchedOffAndMakesTheFolder) {
  const fs::path executable = program("Corvane");
  XdgAutostartLoginItem item(executable, autostart());
  EXPECT_EQ(item.status(), LoginItemService::notRegistered);
  ASSERT_TRUE(item.registerItem());
  EXPECT_TRUE(fs::is_directory(autostart()));
  writeText(entry(), "[Desktop Entry]\nExec=" + executable.string() + "\nHidden=true\n");
  EXPECT_EQ(item.status(), LoginItemService::requiresApproval);
  ASSERT_TRUE(item.registerItem());
  EXPECT_EQ(item.status(), LoginItemService::enabled);
}

TEST_F(XdgAutostart, UnregisteringNothingSucceedsAndAFailureNamesTheEntry) {
  XdgAutostartLoginItem item(program("Corvane"), autostart());
  EXPECT_TRUE(item.unregisterItem());
  // A folder where the entry should be cannot be unlinked, even by root.
  fs::create_directories(entry() / "inside");
  const auto removed = item.unregisterItem();
  ASSERT_FALSE(removed);
  EXPECT_NE(removed.error().find(entry().string()), std::string::npos) << removed.error();
  EXPECT_EQ(item.status(), LoginItemService::notRegistered);
}

TEST_F(XdgAutostart, PathsADesktopEntryCannotHoldAreRefused) {
  EXPECT_FALSE(XdgAutostartLoginItem::entryText("relative/Corvane"));
  EXPECT_FALSE(XdgAutostartLoginItem::entryText("/opt/line\nbreak/Corvane"));
  XdgAutostartLoginItem item("/opt/tab\there/Corvane", autostart());
  EXPECT_FALSE(item.registerItem());
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(XdgAutostart, TheDefaultFolderIsTheOwnersConfigurationHomes) {
  const testing::EnvironmentGuard config("XDG_CONFIG_HOME", (folder.path() / "xdg").string());
  EXPECT_EQ(XdgAutostartLoginItem::defaultFolder(), folder.path() / "xdg" / "autostart");
  XdgAutostartLoginItem item(program("Corvane"));
  ASSERT_TRUE(item.registerItem());
  EXPECT_TRUE(fs::exists(folder.path() / "xdg" / "autostart" / XdgAutostartLoginItem::entryName));
}

}  // namespace
}  // namespace corvane
