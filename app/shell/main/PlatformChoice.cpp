#include "PlatformChoice.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace corvane::program {
namespace {

bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

PlatformChoice choosePlatform(const PlatformEnvironment& environment, bool screenshot) {
  if (screenshot) return {"offscreen", std::nullopt};
  if (present(environment.qpaPlatform)) {
    const std::string& asked = *environment.qpaPlatform;
    if (asked.find("offscreen") != std::string::npos || asked.find("minimal") != std::string::npos)
      return {asked, std::nullopt};
    return {asked + ";offscreen", std::nullopt};
  }
  if (present(environment.waylandDisplay)) return {"wayland;xcb;offscreen", std::nullopt};
  if (present(environment.display)) return {"xcb;offscreen", std::nullopt};
  return {"offscreen",
          "Corvane: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running on the offscreen platform, "
          "without windows on screen or a tray icon."};
}

std::string fallbackNotice(const std::string& platforms) {
  std::string tried = platforms;
  const std::size_t fallback = tried.rfind(";offscreen");
  if (fallback != std::string::npos) tried.erase(fallback);
  for (char& c : tried) {
    if (c == ';') c = ',';
  }
  return "Corvane: the display could not be opened (platform " + tried +
         "): running on the offscreen platform, without windows on screen or a tray icon.";
}

PlatformEnvironment platformEnvironment() {
  return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY")};
}

std::string themeWithoutGtk(const std::optional<std::string>& currentDesktop) {
  std::string desktops = currentDesktop.value_or("");
  for (char& c : desktops) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::size_t start = 0; start <= desktops.size();) {
    const std::size_t end = std::min(desktops.find(':', start), desktops.size());
    const std::string name = desktops.substr(start, end - start);
    if (name == "KDE") return "kde";
    for (const char* gtkBased : {"GNOME", "X-CINNAMON", "UNITY", "MATE", "XFCE", "LXDE"}) {
      if (name == gtkBased) return "gnome";
    }
    start = end + 1;
  }
  return "generic";
}

std::optional<std::string> promptsNotice(bool demo, const std::string& platformName) {
  if (demo || platformName != "offscreen") return std::nullopt;
  return "live mode without a display: prompts are not shown here; answer them with corvanectl";
}

}  // namespace corvane::program
