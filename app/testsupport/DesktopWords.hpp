#pragma once
// The other system's words that no text of the application may use: its machine, file manager,
// settings, keys and places, as whole words where a shorter one would match innocent text.

#include <regex>
#include <string>

namespace corvane::testing {

inline const std::regex& otherSystemsWords() {
  static const std::regex words(
      R"(\bMac\b|macOS|Finder|System Settings|System Preferences|Apple|\bCmd\b|\bDock\b|[Kk]eychain|Library/Logs|)"
      R"(Applications folder|/Applications|iCloud|⌘)");
  return words;
}

inline bool namesAnotherSystem(const std::string& text) { return std::regex_search(text, otherSystemsWords()); }

}  // namespace corvane::testing
