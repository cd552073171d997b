// What the installed (set-group-ID) program chooses for Qt before QGuiApplication: a platform
// theme without GTK, and the names of the connections Qt's tray icon opens by bus type.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DesktopBuses.hpp"
#include "PlatformChoice.hpp"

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

}  // namespace
}  // namespace corvane::program
