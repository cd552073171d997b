// What the installed (set-group-ID) program chooses for Qt before QGuiApplication: a platform
// theme without GTK, and the names of the connections Qt's tray icon opens by bus type.

#include <sys/stat.h>
#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "DesktopBuses.hpp"
#include "Eventually.hpp"
#include "PlatformChoice.hpp"
#include "TempFolder.hpp"
#include "corvane/app/kit/DesktopLaunch.hpp"

namespace corvane::program {
namespace {

TEST(ThemeWithoutGtk, TheDesktopsQtGivesItsGtkThemeGetItsGnomeThemeAndNoDesktopNamesAPlugin) {
  struct Case {
    std::optional<std::string> desktop;
    const char* theme;
  };
  for (const Case& c : {Case{"GNOME", "gnome"}, Case{"ubuntu:GNOME", "gnome"}, Case{"X-Cinnamon", "gnome"},
                        Case{"MATE", "gnome"}, Case{"XFCE", "gnome"}, Case{"Unity:Unity7:ubuntu", "gnome"},
                        Case{"LXDE", "gnome"}, Case{"gnome", "gnome"}, Case{"KDE", "kde"}, Case{"kde", "kde"},
                        // Qt would look for a theme plugin by any other desktop's name.
                        Case{"gtk3", "generic"}, Case{"xdgdesktopportal", "generic"}, Case{"sway", "generic"},
                        Case{"", "generic"}, Case{std::nullopt, "generic"}}) {
    EXPECT_EQ(themeWithoutGtk(c.desktop), c.theme) << c.desktop.value_or("(unset)");
  }
}

TEST(DesktopBuses, TheTrayConnectionsAreNamedAsQtNamesThem) {
  EXPECT_EQ(trayConnectionNames(4242, 2), (QStringList{QStringLiteral("org.kde.StatusNotifierItem-4242-1"),
                                                       QStringLiteral("org.kde.StatusNotifierItem-4242-2")}));
}

// Qt's opening of an address, from anywhere in the program, starts xdg-open through the detached
// start (the user's own group in every slot) once the opener is installed: a stand-in xdg-open on
// PATH writes what it was given.
TEST(DesktopUrlOpener, QtsOpeningOfAnAddressStartsXdgOpenWithItThroughTheDetachedStart) {
  testing::TempFolder folder;
  const auto opened = folder / "opened";
  {
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
  }
  ASSERT_EQ(::chmod((folder / "xdg-open").c_str(), 0755), 0);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.path().string() + ":" + path).c_str(), 1);
  DesktopUrlOpener opener;
  opener.install();
  EXPECT_TRUE(QDesktopServices::openUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/a report.txt"))));
  const auto read = [&] {
    std::ifstream in(opened);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_TRUE(testing::eventually([&] { return read() == "/tmp/a report.txt\n"; }, std::chrono::milliseconds(20),
                                  std::chrono::seconds(10)))
      << read();
  EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.org/a b?c=d"))));
  EXPECT_TRUE(testing::eventually([&] { return read() == "/tmp/a report.txt\nhttps://example.org/a%20b?c=d\n"; },
                                  std::chrono::milliseconds(20), std::chrono::seconds(10)))
      << read();
  for (const char* scheme : {"file", "http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace corvane::program
