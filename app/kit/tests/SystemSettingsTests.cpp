// Opening a settings page: the desktop's own program with a fixed argument vector where it has
// the page, the login-items fallback of the extension pages, else the application's settings.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "corvane/app/kit/SystemSettings.hpp"

namespace corvane {
namespace {

TEST(SystemSettingsPages, TheDesktopIsReadFromItsNames) {
  EXPECT_EQ(settingsDesktopFrom("ubuntu:GNOME"), SettingsDesktop::gnome);
  EXPECT_EQ(settingsDesktopFrom("KDE"), SettingsDesktop::kde);
  EXPECT_EQ(settingsDesktopFrom("XFCE"), SettingsDesktop::other);
  EXPECT_EQ(settingsDesktopFrom(""), SettingsDesktop::other);
}

TEST(SystemSettingsPages, CommandsAreFixedArgumentVectors) {
  EXPECT_EQ(desktopSettingsCommand(SystemSettingsPane::notifications, SettingsDesktop::gnome),
            (QStringList{"gnome-control-center", "notifications"}));
  EXPECT_EQ(desktopSettingsCommand(SystemSettingsPane::network, SettingsDesktop::kde),
            (QStringList{"systemsettings", "kcm_networkmanagement"}));
  EXPECT_EQ(desktopSettingsCommand(SystemSettingsPane::network, SettingsDesktop::other), std::nullopt);
  EXPECT_EQ(desktopSettingsCommand(SystemSettingsPane::networkExtensions, SettingsDesktop::gnome), std::nullopt);
}

struct Opening {
  std::vector<QStringList> launched;
  bool succeeds = true;
  SystemSettings settings;
  explicit Opening(SettingsDesktop desktop, bool launchSucceeds = true)
      : succeeds(launchSucceeds), settings(desktop, [this](const QStringList& command) {
          launched.push_back(command);
          return succeeds;
        }) {}
};

TEST(SystemSettingsOpen, ADesktopPageOpensOnlyThatPageEvenWhenItFails) {
  for (const bool succeeds : {true, false}) {
    Opening opening(SettingsDesktop::gnome, succeeds);
    QSignalSpy own(&opening.settings, &SystemSettings::ownSettingsRequested);
    opening.settings.open(SystemSettings::Notifications);
    ASSERT_EQ(opening.launched.size(), 1u);
    EXPECT_EQ(opening.launched[0], (QStringList{"gnome-control-center", "notifications"}));
    EXPECT_EQ(own.size(), 0);
  }
}

TEST(SystemSettingsOpen, WithoutADesktopPageTheApplicationsOwnSettingsShow) {
  struct Case {
    SettingsDesktop desktop;
    SystemSettings::Pane pane;
  } const cases[] = {{SettingsDesktop::gnome, SystemSettings::NetworkExtensions},
                     {SettingsDesktop::kde, SystemSettings::FullDiskAccess},
                     {SettingsDesktop::other, SystemSettings::Network},
                     {SettingsDesktop::other, SystemSettings::EndpointSecurityExtensions}};
  for (const Case& c : cases) {
    Opening opening(c.desktop);
    QSignalSpy own(&opening.settings, &SystemSettings::ownSettingsRequested);
    opening.settings.open(c.pane);
    EXPECT_TRUE(opening.launched.empty());
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.at(0).at(0).toInt(), static_cast<int>(c.pane));
  }
}

TEST(SystemSettingsOpen, AnUnknownPaneNumberDoesNothing) {
  Opening opening(SettingsDesktop::gnome);
  QSignalSpy own(&opening.settings, &SystemSettings::ownSettingsRequested);
  opening.settings.open(7);
  opening.settings.open(-1);
  EXPECT_TRUE(opening.launched.empty());
  EXPECT_EQ(own.size(), 0);
}

}  // namespace
}  // namespace corvane
