#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

TEST(Unicode, LowercasedTable) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"Example.COM", "example.com"},
      {"already lower 123-_.", "already lower 123-_."},
      {"B\xC3\x9C"
       "CHER.DE",
       "b\xC3\xBC"
       "cher.de"},                                                                               // BÜCHER.DE
      {"\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"},  // ΑΘΗΝΑ
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
       "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // МОСКВА
      {"\xC4\xB0", "i\xCC\x87"},                             // İ lengthens to i + combining dot
      {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                      // fullwidth A
      {"\xE2\x84\xAA", "k"},                                 // KELVIN SIGN
  };
  for (const Case& c : cases) EXPECT_EQ(lowercased(c.input), c.expected) << c.input;
}

TEST(Unicode, LowercasedSurvivesInvalidUtf8) {
  // A lone continuation byte, a truncated sequence and an overlong encoding next to real letters.
  EXPECT_EQ(lowercased("A\x80"
                       "B"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lowercased("\xC3\x9C\xE2\x82"), "\xC3\xBC\xEF\xBF\xBD");
  EXPECT_EQ(lowercased("\xC0\xAF"
                       "Z"),
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "z");
  EXPECT_EQ(lowercased(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(Unicode, WhitespaceClasses) {
  struct Case {
    char32_t c;
    bool spaceOrTab;
    bool lineBreak;
  } cases[] = {
      {U' ', true, false},    {U'\t', true, false},  {0x00A0, true, false},  {0x2003, true, false},
      {0x3000, true, false},  {0x202F, true, false}, {U'\n', false, true},   {U'\r', false, true},
      {0x0B, false, true},    {0x0C, false, true},   {0x85, false, true},    {0x2028, false, true},
      {0x2029, false, true},  {U'a', false, false},  {0x200B, false, false}, {0x00, false, false},
      {0xFEFF, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSpaceOrTab(c.c), c.spaceOrTab) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isLineBreak(c.c), c.lineBreak) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(isUnicodeWhitespace(c.c), c.spaceOrTab || c.lineBreak) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(Unicode, TrimmingTable) {
  struct Case {
    std::string input;
    std::string spacesAndTabs;
    std::string whitespace;
  } cases[] = {
      {"", "", ""},
      {"host", "host", "host"},
      {" \thost\t ", "host", "host"},
      {"\nhost\n", "\nhost\n", "host"},
      {" \n host \r\n", "\n host \r\n", "host"},
      {"\xC2\xA0host\xE3\x80\x80", "host", "host"},      // no-break space, ideographic space
      {"\xE2\x80\xA8host", "\xE2\x80\xA8host", "host"},  // line separator
      {"a b", "a b", "a b"},
      {" \t ", "", ""},
      {"\x80 host \x80", "\x80 host \x80", "\x80 host \x80"},  // invalid bytes are not space
      {" \xC2", "\xC2", "\xC2"},                               // truncated sequence at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmingSpacesAndTabs(c.input), c.spacesAndTabs) << c.input;
    EXPECT_EQ(trimmingWhitespace(c.input), c.whitespace) << c.input;
  }
}

TEST(Unicode, ContainsWhitespace) {
  for (const char* text : {"a b", "a\tb", "a\nb", "ab\r",
                           "a\xC2\xA0"
                           "b",
                           "a\xE2\x80\xA9"
                           "b",
                           " "}) {
    EXPECT_TRUE(containsWhitespace(text)) << text;
  }
  for (const char* text : {"", "ab",
                           "a\xE2\x80\x8B"
                           "b",
                           "\x80\xC2"}) {
    EXPECT_FALSE(containsWhitespace(text)) << text;
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(Unicode, ContainsIgnoringCaseAndDiacritics) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"API.example.org", "api", true},
      {"api.example.org", "API", true},
      {"caf\u00e9", "cafe", true},
      {"CAFE\u0301", "caf\u00e9", true},
      {"cafe", "CAF\u00c9", true},
      {"Stra\u00dfe", "strasse", true},
      {"\u00c5ngstr\u00f6m", "angstrom", true},
      {"abc", "abd", false},
      {"ab", "abc", false},
      {"anything", "", true},
      {"\xff\xfe", "x", false},
      {"my.API", "api", true},
      {"aapi", "api", true},
      {"apa", "api", false},
      {"\u212Aelvin", "kelvin", true},
  };
  for (const auto& [haystack, needle, found] : cases) {
    EXPECT_EQ(containsIgnoringCaseAndDiacritics(haystack, needle), found) << haystack << " / " << needle;
    // The folded forms give the same answer for callers that fold once.
    EXPECT_EQ(foldedWithoutDiacritics(haystack).find(foldedWithoutDiacritics(needle)) != std::string::npos, found)
        << haystack << " / " << needle;
  }
}

TEST(Unicode, EqualIgnoringCaseKeepsDiacritics) {
  EXPECT_TRUE(equalIgnoringCase("GET", "get"));
  EXPECT_TRUE(equalIgnoringCase("\u00c9t\u00e9", "\u00e9T\u00c9"));
  EXPECT_TRUE(equalIgnoringCase("e\u0301", "\u00c9"));
  EXPECT_FALSE(equalIgnoringCase("ete", "\u00e9t\u00e9"));
  EXPECT_FALSE(equalIgnoringCase("get", "gets"));
  EXPECT_EQ(foldedCase("\u00c9T\u00c9"), foldedCase("e\u0301te\u0301"));
  EXPECT_NE(foldedCase("ete"), foldedCase("\u00e9t\u00e9"));
}

TEST(Unicode, SplitLinesTable) {
  constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::string input;
    std::size_t maxSplits;
    bool omittingEmpty;
    std::vector<std::string> expected;
  } cases[] = {
      // Every break character, a CR LF pair counting once.
      {"a\nb\vc\fd\re\r\nf\xC2\x85"
       "g\xE2\x80\xA8"
       "h\xE2\x80\xA9"
       "i",
       all,
       true,
       {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
      {"a\r\nb", all, false, {"a", "b"}},
      {"a\n\r\nb", all, false, {"a", "", "b"}},
      {"\r\n\na\n\n", all, true, {"a"}},
      {"\na\n", all, false, {"", "a", ""}},
      {"", all, true, {}},
      {"", all, false, {""}},
      {"\n", all, false, {"", ""}},
      {"no break", all, true, {"no break"}},
      // The rest after the last allowed cut stays whole, breaks included.
      {"a\nb\nc", 1, true, {"a", "b\nc"}},
      {"a\nb\nc", 0, true, {"a\nb\nc"}},
      // Empty lines are dropped without using up a cut.
      {"\n\na\n\nb\nc", 2, true, {"a", "b", "c"}},
      {"\na\nb", 1, false, {"", "a\nb"}},
      // A lone CR is a break; a bad byte and a cut-off U+2028 are not.
      {"a\r\xFF"
       "b\xE2\x80",
       all,
       true,
       {"a",
        "\xFF"
        "b\xE2\x80"}},
      {"x\xE2\x80\xA7"
       "y",
       all,
       true,
       {"x\xE2\x80\xA7"
        "y"}},  // U+2027 is no break
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> lines = splitLines(c.input, c.maxSplits, c.omittingEmpty);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.expected)
        << c.input << " / " << c.maxSplits << " / " << c.omittingEmpty;
  }
}

TEST(Unicode, NamesAndPathsShowTheirHiddenCharactersEscaped) {
  struct Case {
    const char* what;
    std::string input;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "/usr/bin/firefox", "/usr/bin/firefox"},
      {"letters of other scripts stay", "/home/ada/Загрузки/日本語 tool", "/home/ada/Загрузки/日本語 tool"},
      {"right-to-left override", "/tmp/\u202Exofrif", "/tmp/\\u202Exofrif"},
      {"every embedding and override", "\u202A\u202B\u202C\u202D\u202E", "\\u202A\\u202B\\u202C\\u202D\\u202E"},
      {"isolates", "a\u2066b\u2067c\u2068d\u2069", "a\\u2066b\\u2067c\\u2068d\\u2069"},
      {"marks and the Arabic letter mark", "\u200E\u200F\u061C", "\\u200E\\u200F\\u061C"},
      {"newline adds no line", "tool\nSigned, team Mozilla", "tool\\nSigned, team Mozilla"},
      {"tab and carriage return", "a\tb\rc", "a\\tb\\rc"},
      {"other C0 controls, DEL", "a\x01\x1b[31m\x7f", "a\\u0001\\u001B[31m\\u007F"},
      {"NUL", std::string("a\0b", 3), "a\\u0000b"},
      {"C1 control", "a\u0085b\u009Bc", "a\\u0085b\\u009Bc"},
      {"line and paragraph separators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"zero-width joiners, space and byte order mark", "a\u200Db\u200Cc\u200Bd\uFEFF",
       "a\\u200Db\\u200Cc\\u200Bd\\uFEFF"},
      {"soft hyphen", "fire\u00ADfox", "fire\\u00ADfox"},
      {"a format character past the first plane", "tag\U000E0041", "tag\\U000E0041"},
      {"invalid bytes", "bad\xFF\xC3(", "bad\\xFF\\xC3("},
      {"a cut-off sequence", "end\xE2\x80", "end\\xE2\\x80"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = escapedForDisplay(c.input);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(escapedForDisplay(shown), shown);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_EQ(shown.find("\u202E"), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane
