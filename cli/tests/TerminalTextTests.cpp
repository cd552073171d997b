#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/cli/TerminalText.hpp"

namespace corvane {
namespace {

struct SafeCase {
  std::string input;
  std::string expected;
};

TEST(TerminalText, UnsafeBytesBecomeVisibleEscapesAndSafeTextStaysAsItIs) {
  const std::vector<SafeCase> cases = {
      {"curl", "curl"},
      {"tab\there", "tab\\x09here"},
      {"\x1b[2Jwiped", "\\x1b[2Jwiped"},
      {"line\r\nbreak", "line\\x0d\\x0abreak"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "31m",
       "csi\\xc2\\x9b31m"},
      {"evil\xe2\x80\xae"
       "gpj.exe",
       "evil\\xe2\\x80\\xaegpj.exe"},
      {"isolate\xe2\x81\xa6x", "isolate\\xe2\\x81\\xa6x"},
      {"bad\xff\xc3(", "bad\\xff\\xc3("},
      {"C:\\Users\\x1b", "C:\\Users\\x1b"},
      {"Grüße 東京 😀", "Grüße 東京 😀"},
  };
  for (const SafeCase& c : cases) {
    const std::string safe = terminalSafe(c.input);
    EXPECT_EQ(safe, c.expected) << c.input;
    EXPECT_EQ(terminalSafe(safe), safe) << "a second pass changes " << c.input;
  }
}

struct WidthCase {
  std::string input;
  std::vector<TerminalCharacter> expected;
};

TEST(TerminalText, CharactersAreGraphemeClustersMeasuredInColumns) {
  const std::vector<WidthCase> cases = {
      {"ab", {{"a", 1}, {"b", 1}}},
      {"\u00e9", {{"\u00e9", 1}}},
      {"e\u0301t", {{"e\u0301", 1}, {"t", 1}}},
      {"日本", {{"日", 2}, {"本", 2}}},
      {"ｶﾀ", {{"ｶ", 1}, {"ﾀ", 1}}},
      {"\uff21", {{"\uff21", 2}}},
      {"😀", {{"😀", 2}}},
      {"🇩🇪", {{"🇩🇪", 2}}},
      {"\u2764", {{"\u2764", 1}}},
      {"\u2764\ufe0f", {{"\u2764\ufe0f", 2}}},
      {"1\ufe0f\u20e3", {{"1\ufe0f\u20e3", 2}}},
      {"👩‍💻", {{"👩‍💻", 2}}},
      {"\u231a\ufe0e", {{"\u231a\ufe0e", 2}}},
      {"a\u200bb", {{"a", 1}, {"b", 1}}},
      {"\u0301x", {{"x", 1}}},
      {"\u00ad", {}},
      {"\t", {{"\\", 1}, {"x", 1}, {"0", 1}, {"9", 1}}},
      {"┌─…", {{"┌", 1}, {"─", 1}, {"…", 1}}},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(terminalCharacters(c.input), c.expected) << c.input;
    int total = 0;
    for (const TerminalCharacter& ch : c.expected) total += ch.width;
    EXPECT_EQ(terminalWidth(c.input), total) << c.input;
  }
}

TEST(TerminalText, AHugeClusterIsCutToOneCellsWorth) {
  std::string zalgo = "a";
  for (int i = 0; i < 300; ++i) zalgo += "\u0301";
  zalgo += "b";
  const std::vector<TerminalCharacter> characters = terminalCharacters(zalgo);
  ASSERT_EQ(characters.size(), 2u);
  EXPECT_EQ(characters[0].width, 1);
  EXPECT_LE(characters[0].text.size(), 64u);
  EXPECT_EQ(characters[0].text.substr(0, 3), "a\u0301");
  EXPECT_EQ(terminalSafe(characters[0].text), characters[0].text) << "cut inside a code point";
  EXPECT_EQ(characters[1].text, "b");
}

struct FitCase {
  std::string input;
  int columns;
  std::string truncated;
  std::string padded;
};

TEST(TerminalText, TruncatedAndPaddedFitTheColumns) {
  const std::vector<FitCase> cases = {
      {"abcdef", 4, "abc…", "abc…"},
      {"abcdef", 6, "abcdef", "abcdef"},
      {"abcdef", 7, "abcdef", "abcdef "},
      {"abcdef", 0, "", ""},
      {"abcdef", -3, "", ""},
      {"abcdef", 1, "…", "…"},
      {"ab", 4, "ab", "ab  "},
      {"", 2, "", "  "},
      {"日本語", 6, "日本語", "日本語"},
      {"日本語", 5, "日本…", "日本…"},
      {"日本語", 4, "日…", "日… "},
      {"日本語", 2, "…", "… "},
      {"e\u0301tude", 4, "e\u0301tu…", "e\u0301tu…"},
      {"\x1b[31m", 4, "\\x1…", "\\x1…"},
      {"a\u200bb", 2, "ab", "ab"},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(truncated(c.input, c.columns), c.truncated) << c.input << " to " << c.columns;
    EXPECT_EQ(padded(c.input, c.columns), c.padded) << c.input << " to " << c.columns;
    if (c.columns > 0) {
      EXPECT_EQ(terminalWidth(padded(c.input, c.columns)), c.columns) << c.input;
    }
  }
}

TEST(TerminalText, VisitStopsWhenAsked) {
  std::vector<std::string> seen;
  visitTerminalCharacters("日本語abc", [&](std::string_view character, int) {
    seen.emplace_back(character);
    return seen.size() < 2;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"日", "本"}));
}

}  // namespace
}  // namespace corvane
