#pragma once
// The other system's words that no text of the application may use: its machine, file manager,
// settings, keys and places, as whole words where a shorter one would match innocent text.

#include <regex>
#include <string>
#include <string_view>

namespace corvane::testing {

struct OtherSystemsWord {
  std::string_view text;
  bool whole;  // only as a word of its own ("Mac", not "MAC address" or "Macro")
};

inline constexpr OtherSystemsWord otherSystemsWordList[] = {{"Mac", true},
                                                            {"macOS", false},
                                                            {"Finder", false},
                                                            {"System Settings", false},
                                                            {"System Preferences", false},
                                                            {"Apple", false},
                                                            {"Cmd", true},
                                                            {"Dock", true},
                                                            {"Keychain", false},
                                                            {"keychain", false},
                                                            {"Library/Logs", false},
                                                            {"Applications folder", false},
                                                            {"/Applications", false},
                                                            {"iCloud", false},
                                                            {"Login Items", false},
                                                            {"Full Disk Access", false},
                                                            {"System extension", false},
                                                            {"App Store", false},
                                                            {"Developer ID", false},
                                                            {"TestFlight", false},
                                                            {"Rosetta", false},
                                                            {"in Terminal", false},
                                                            {"Bonjour", true},
                                                            {"system log", false},
                                                            {"System log", false},
                                                            {"⌘", false}};

inline const std::regex& otherSystemsWords() {
  static const std::regex words = [] {
    std::string pattern;
    for (const OtherSystemsWord& word : otherSystemsWordList) {
      if (!pattern.empty()) pattern += '|';
      pattern += word.whole ? "\\b" + std::string(word.text) + "\\b" : std::string(word.text);
    }
    return std::regex(pattern);
  }();
  return words;
}

inline bool namesAnotherSystem(const std::string& text) { return std::regex_search(text, otherSystemsWords()); }

}  // namespace corvane::testing
