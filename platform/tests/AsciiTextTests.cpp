#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <string_view>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {
namespace {

TEST(AsciiText, LowercasesOnlyTheLettersAToZ) {
  struct Case {
    std::string_view text;
    std::string_view lowered;
  };
  const Case cases[] = {
      {"", ""},
      {"Example.COM", "example.com"},
      {"@[`{", "@[`{"},  // the bytes beside A and Z
      {"0123-_ \t", "0123-_ \t"},
      {"\xC3\x84PFEL", "\xC3\x84pfel"},  // UTF-8 is left as it is, however it would fold
      {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asciiLowercased(c.text), c.lowered) << c.text;
  }
  static_assert(asciiLower('Q') == 'q' && asciiLower('q') == 'q' && asciiLower('[') == '[');
}

TEST(AsciiText, UppercasesOnlyTheLettersAToZ) {
  struct Case {
    std::string_view text;
    std::string_view raised;
  };
  const Case cases[] = {
      {"", ""},
      {"patch", "PATCH"},
      {"m-search_1", "M-SEARCH_1"},
      {"`az{", "`AZ{"},  // the bytes beside a and z
      {"Ã¤pfel", "Ã¤PFEL"},
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asciiUppercased(c.text), c.raised) << c.text;
  }
}

TEST(AsciiText, ComparesIgnoringOnlyASCIICase) {
  EXPECT_TRUE(equalsIgnoringASCIICase("Sec-WebSocket-Extensions", "sec-websocket-EXTENSIONS"));
  EXPECT_TRUE(equalsIgnoringASCIICase("", ""));
  EXPECT_FALSE(equalsIgnoringASCIICase("host", "hosts"));
  EXPECT_FALSE(equalsIgnoringASCIICase("host", "hos"));
  // The long s folds to "s" under Unicode rules; as a header name it is another name.
  EXPECT_FALSE(equalsIgnoringASCIICase("Ho\xC5\xBFt", "host"));
  EXPECT_FALSE(equalsIgnoringASCIICase("[", "{"));
}

TEST(AsciiText, TrimsTheGivenCharactersAtBothEndsOnly) {
  struct Case {
    std::string_view text;
    std::string_view characters;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {" \tvalue \t", asciiSpacesAndTabs, "value"},
      {"a b", asciiSpacesAndTabs, "a b"},
      {" \r\nvalue\r\n", asciiSpacesAndTabs, "\r\nvalue\r\n"},  // line breaks stay unless asked for
      {" \r\nvalue\v\f\n", asciiWhitespace, "value"},
      {" \t ", asciiSpacesAndTabs, ""},
      {"", asciiWhitespace, ""},
      {"\xC2\xA0x\xC2\xA0", asciiWhitespace, "\xC2\xA0x\xC2\xA0"},  // no Unicode spaces
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmed(c.text, c.characters), c.trimmed) << c.text;
  }
  EXPECT_EQ(trimmed("  x  "), "x");
  const std::string_view text = "  inside  ";
  EXPECT_EQ(trimmed(text).data(), text.data() + 2);  // a view into the text, not a copy
}

TEST(AsciiText, PlainDecimalsOnly) {
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      {"200", 200.0},
      {"12.5", 12.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"+3", 3.0},
      {"-2.25", -2.25},
      {"1e3", 1000.0},
      {"2.5E-1", 0.25},
      {"1e+2", 100.0},
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1.2.3", std::nullopt},
      {"--1", std::nullopt},
      {"1e999", std::nullopt},  // past a double's range
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(plainDecimal(text), value) << text;
}

}  // namespace
}  // namespace corvane
