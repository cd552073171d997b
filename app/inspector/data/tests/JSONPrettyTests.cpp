// JSON layout and tokens: the token kinds and their texts, layout of nested, empty and unbalanced
// containers, characters made of several scalars, and which bodies count as JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/JSONPretty.hpp"

namespace corvane {
namespace {

using JSONPretty::Token;
using JSONPretty::TokenKind;
using Tokens = std::vector<Token>;

std::string joined(const Tokens& tokens) {
  std::string out;
  for (const Token& t : tokens) out += t.text;
  return out;
}

std::optional<std::string> pretty(std::string_view body) {
  return InspectorFormat::prettyBody(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

TEST(JSONPrettyTokenize, Kinds) {
  const auto P = TokenKind::punctuation;
  const auto W = TokenKind::whitespace;
  const struct {
    std::string text;
    Tokens tokens;
  } cases[] = {
      {"", {}},
      {"  ", {{W, "  "}}},
      {R"({"a" : true})",
       {{P, "{"}, {TokenKind::key, "\"a\""}, {W, " "}, {P, ":"}, {W, " "}, {TokenKind::literal, "true"}, {P, "}"}}},
      {"\"s\" \n,", {{TokenKind::string, "\"s\""}, {W, " \n"}, {P, ","}}},
      {"\"k\"\t:", {{TokenKind::key, "\"k\""}, {W, "\t"}, {P, ":"}}},
      {"\"end\"", {{TokenKind::string, "\"end\""}}},
      {"\"abc", {{TokenKind::string, "\"abc"}}},
      {R"("a\"b" x)", {{TokenKind::string, R"("a\"b")"}, {W, " "}, {TokenKind::number, "x"}}},
      {R"("a\\" x)", {{TokenKind::string, R"("a\\")"}, {W, " "}, {TokenKind::number, "x"}}},
      {"-1.5e3", {{TokenKind::number, "-1.5e3"}}},
      {"True NULL nullx",
       {{TokenKind::number, "True"}, {W, " "}, {TokenKind::number, "NULL"}, {W, " "}, {TokenKind::number, "nullx"}}},
      {"12}", {{TokenKind::number, "12"}, {P, "}"}}},
      {"a\"b\"", {{TokenKind::number, "a"}, {TokenKind::string, "\"b\""}}},
      // CR LF is one whitespace character; a no-break space is whitespace too.
      {"1\r\n\xC2\xA0"
       "2",
       {{TokenKind::number, "1"}, {W, "\r\n\xC2\xA0"}, {TokenKind::number, "2"}}},
      // A quote with a combining mark is an ordinary character: it neither starts nor ends a string.
      {"\"a\"\xCC\x81 b\"", {{TokenKind::string, "\"a\"\xCC\x81 b\""}}},
      {":\xCC\x81", {{TokenKind::number, ":\xCC\x81"}}},
  };
  for (const auto& c : cases) {
    const Tokens tokens = JSONPretty::tokenize(c.text);
    EXPECT_EQ(tokens, c.tokens) << c.text;
    EXPECT_EQ(joined(tokens), c.text);
  }
  const std::string messy = "{\"x\":[1,\"\\u00e9\xF0\x9F\x98\x80\" , \xFF null],\r\n \"y\\\"\":{}} trailing \"";
  EXPECT_EQ(joined(JSONPretty::tokenize(messy)), messy);
}

TEST(JSONPrettyReindent, Layout) {
  const struct {
    std::string text;
    std::string laidOut;
  } cases[] = {
      {"[1,[2,3],{}]", "[\n  1,\n  [\n    2,\n    3\n  ],\n  {}\n]"},
      {"[ ]", "[]"},
      {"{\n }", "{}"},
      {"[[]]", "[\n  []\n]"},
      {R"({"a" : "x  y" , "b":null})", "{\n  \"a\": \"x  y\",\n  \"b\": null\n}"},
      {R"({"q":"a\"{,b"})", "{\n  \"q\": \"a\\\"{,b\"\n}"},
      {"]]", "\n]\n]"},
      {"]][1]", "\n]\n][\n1\n]"},
      {"[", "[\n  "},
      // A closer with a combining mark is an ordinary character.
      {"{\"a\":1}\xCC\x81", "{\n  \"a\": 1}\xCC\x81"},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONPretty::reindent(c.text, "  "), c.laidOut) << c.text;
  EXPECT_EQ(JSONPretty::reindent("[1]", "\t"), "[\n\t1\n]");
}

TEST(InspectorFormatPrettyBody, OnlyUTF8JSONIsLaidOut) {
  EXPECT_EQ(pretty("42"), "42");
  EXPECT_EQ(pretty(" true "), "true");
  EXPECT_EQ(pretty(R"({"b":1.50,"a":1e2,"b":[]})"), "{\n  \"b\": 1.50,\n  \"a\": 1e2,\n  \"b\": []\n}");
  EXPECT_EQ(pretty("\"caf\xC3\xA9\""), "\"caf\xC3\xA9\"");
  for (std::string_view notShown :
       {std::string_view(""), std::string_view("{"), std::string_view("{} {}"), std::string_view("\"\xFF\""),
        std::string_view("\xEF\xBB\xBF{}"), std::string_view("[1,]"), std::string_view("// x\n1")}) {
    EXPECT_EQ(pretty(notShown), std::nullopt) << notShown;
  }
  // The same JSON in UTF-16 is not shown as JSON.
  const std::string utf16("\x7B\x00\x7D\x00", 4);
  EXPECT_EQ(pretty(utf16), std::nullopt);
}

}  // namespace
}  // namespace corvane
