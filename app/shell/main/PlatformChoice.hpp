#pragma once
// Which Qt platform plugin the program asks for. With a display it asks for the display's plugin
// with the offscreen platform as Qt's fallback (QT_QPA_PLATFORM takes a list, tried in order), so
// a display that cannot be opened still leaves a running program; without one (neither DISPLAY nor
// WAYLAND_DISPLAY) it asks for offscreen at once and says so. The screenshot command always runs
// offscreen. A QT_QPA_PLATFORM the user set is kept, with the offscreen fallback added.

#include <optional>
#include <string>

namespace corvane::program {

struct PlatformEnvironment {
  std::optional<std::string> qpaPlatform;     // QT_QPA_PLATFORM
  std::optional<std::string> display;         // DISPLAY
  std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
};

struct PlatformChoice {
  std::string platforms;              // the value for QT_QPA_PLATFORM
  std::optional<std::string> notice;  // the one line for standard error, when there is one now
};

PlatformChoice choosePlatform(const PlatformEnvironment& environment, bool screenshot);

// The line said when Qt fell back to offscreen although `platforms` named a display's plugin.
std::string fallbackNotice(const std::string& platforms);

PlatformEnvironment platformEnvironment();

// The platform theme of a run with a group of its own (the installed, set-group-ID program), from
// XDG_CURRENT_DESKTOP: GTK refuses to start when the real and saved groups differ, and Qt would take
// its GTK theme on GNOME, Cinnamon, Unity, MATE, Xfce and LXDE (and a theme plugin named after any
// other desktop). KDE's theme on KDE, Qt's own GNOME theme on those desktops, else the generic one.
std::string themeWithoutGtk(const std::optional<std::string>& currentDesktop);

// The line a live run on `platformName` prints about answering prompts: only offscreen, where no
// prompt reaches a screen, does it send the owner to corvanectl; with a display the panel answers.
std::optional<std::string> promptsNotice(bool demo, const std::string& platformName);

}  // namespace corvane::program
