// The ordered JSON value of body rewrites: what it accepts, how it writes back, path assignment,
// the changes between two values, and the setJSON rewrite over a body.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/RuleJSON.hpp"

namespace corvane {

void PrintTo(const RuleJSON& value, std::ostream* os) { *os << RuleJSON::serialize(value); }

namespace {

using Path = std::vector<std::string>;

std::string roundTrip(std::string_view text) {
  auto value = RuleJSON::parse(text);
  return value ? RuleJSON::serialize(*value) : "<not JSON>";
}

TEST(RuleJSON, ParsesAndWritesBack) {
  const struct {
    std::string input;
    std::string written;
  } cases[] = {
      {" {\n  \"z\" : 1.50,\r\n\t\"a\":[ -0 , 1E+2 ], \"z\": null }\n", R"({"z":1.50,"a":[-0,1E+2],"z":null})"},
      {"007", "007"},
      {"0e5", "0e5"},
      {"-12.5e-3", "-12.5e-3"},
      {"\"x\"", "\"x\""},
      {"true", "true"},
      {" false ", "false"},
      {"null", "null"},
      {"{}", "{}"},
      {"[ ]", "[]"},
      {R"("\b\f\/\n\r\t\"\\")", R"("\u0008\u000c/\n\r\t\"\\")"},
      {R"("\u00e9\u20AC")", "\"\xC3\xA9\xE2\x82\xAC\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\u0000\u001b")", R"("\u0000\u001b")"},
      {"\"caf\xC3\xA9 \x7F\"", "\"caf\xC3\xA9 \x7F\""},
  };
  for (const auto& c : cases) EXPECT_EQ(roundTrip(c.input), c.written) << c.input;
}

TEST(RuleJSON, RefusesWhatIsNotOneJSONText) {
  const std::string notJSON[] = {
      "",
      "   ",
      "\xEF\xBB\xBF{}",
      "{} {}",
      "1 x",
      "truex",
      "+1",
      ".5",
      "1.",
      "1e",
      "-",
      "[1,]",
      "{\"a\":1,}",
      "{1:2}",
      "'a'",
      "{a:1}",
      "// c\n1",
      "[1 2]",
      "\"a\tb\"",
      "\"a\nb\"",
      "\"\\ud83d\"",
      "\"\\ud83d\\n\"",
      "\"\\ude00\"",
      "\"\\u12\"",
      "\"\\x\"",
      "\"\xFF\"",
      "\"\xC3\"",
      "\"abc",
      "[",
      "{\"a\"",
      "{\"a\":}",
      "TRUE",
      "nul",
  };
  for (const auto& text : notJSON) EXPECT_FALSE(RuleJSON::parse(text)) << text;
}

TEST(RuleJSON, NestingLimit) {
  const auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(RuleJSON::parse(nested(256)));
  EXPECT_FALSE(RuleJSON::parse(nested(257)));
  EXPECT_TRUE(RuleJSON::parse(std::string(255, '[') + "1" + std::string(255, ']')));
  EXPECT_FALSE(RuleJSON::parse(std::string(256, '[') + "1" + std::string(256, ']')));
  EXPECT_FALSE(RuleJSON::parse(std::string(100000, '[')));
}

TEST(RuleJSON, Equality) {
  const auto v = [](std::string_view text) { return *RuleJSON::parse(text); };
  EXPECT_EQ(v(R"({"a":1,"a":2})"), v(R"({ "a" : 1 , "a" : 2 })"));
  EXPECT_NE(v(R"({"a":1,"b":2})"), v(R"({"b":2,"a":1})"));
  EXPECT_NE(v("1.0"), v("1"));
  EXPECT_NE(v("1e2"), v("100"));
  EXPECT_NE(v("[1]"), v("[1,1]"));
  EXPECT_NE(v("\"1\""), v("1"));
  // "é" precomposed and as e with a combining acute accent.
  EXPECT_EQ(v("\"caf\xC3\xA9\""), v("\"cafe\xCC\x81\""));
  EXPECT_EQ(v("{\"caf\xC3\xA9\":1}"), v("{\"cafe\\u0301\":1}"));
  EXPECT_NE(v("\"A\""), v("\"a\""));
}

TEST(RuleJSON, PathComponents) {
  EXPECT_EQ(RuleJSON::pathComponents("a.b.c"), (Path{"a", "b", "c"}));
  EXPECT_EQ(RuleJSON::pathComponents(".a..b."), (Path{"a", "b"}));
  EXPECT_EQ(RuleJSON::pathComponents("..."), Path{});
  EXPECT_EQ(RuleJSON::pathComponents(""), Path{});
  EXPECT_EQ(RuleJSON::pathComponents(" a "), Path{" a "});
}

TEST(RuleJSON, SetTable) {
  const std::string items = R"({"items":[{"price":1},{"price":2}],"id":1,"id":2,"name":"x"})";
  const struct {
    std::string body;
    Path path;
    std::string value;
    std::string result;  // empty: fails and leaves the body as it was
  } cases[] = {
      {R"({"model":"a","n":1})", {"model"}, "\"b\"", R"({"model":"b","n":1})"},
      {"{}", {"a", "b"}, "1", R"({"a":{"b":1}})"},
      {"{}", {"a", "b", "c"}, "true", R"({"a":{"b":{"c":true}}})"},
      {"{}", {"a", "0"}, "1", R"({"a":{"0":1}})"},
      {items, {"items", "1", "price"}, "9", R"({"items":[{"price":1},{"price":9}],"id":1,"id":2,"name":"x"})"},
      {items,
       {"items", "2", "price"},
       "9",
       R"({"items":[{"price":1},{"price":2},{"price":9}],"id":1,"id":2,"name":"x"})"},
      {items, {"items", "2"}, "9", R"({"items":[{"price":1},{"price":2},9],"id":1,"id":2,"name":"x"})"},
      {items, {"items", "3", "price"}, "9", ""},
      {items, {"items", "-1"}, "9", ""},
      {items, {"items", "1.5"}, "9", ""},
      {items, {"items", ""}, "9", ""},
      {items, {"items", "x"}, "9", ""},
      {items, {"items", "99999999999999999999"}, "9", ""},
      {items, {"items", "+1", "price"}, "9", R"({"items":[{"price":1},{"price":9}],"id":1,"id":2,"name":"x"})"},
      {items, {"items", "01", "price"}, "9", R"({"items":[{"price":1},{"price":9}],"id":1,"id":2,"name":"x"})"},
      {items, {"items", "-0", "price"}, "9", R"({"items":[{"price":9},{"price":2}],"id":1,"id":2,"name":"x"})"},
      {items, {"id"}, "3", R"({"items":[{"price":1},{"price":2}],"id":1,"id":3,"name":"x"})"},
      {items, {"name", "first"}, "3", ""},
      {items, {"items", "0", "price", "deeper"}, "3", ""},
      {"42", {"a"}, "1", ""},
      {"[]", {"0", "a", "b"}, "1", R"([{"a":{"b":1}}])"},
      // Keys match by canonical equivalence, letter case counting: the member keeps its spelling.
      {"{\"caf\xC3\xA9\":1}", {"cafe\xCC\x81"}, "2", "{\"caf\xC3\xA9\":2}"},
      {R"({"Model":1})", {"model"}, "2", R"({"Model":1,"model":2})"},
  };
  for (const auto& c : cases) {
    RuleJSON root = *RuleJSON::parse(c.body);
    const RuleJSON before = root;
    const bool stored = RuleJSON::set(c.path, *RuleJSON::parse(c.value), root);
    EXPECT_EQ(stored, !c.result.empty()) << c.body << " at " << c.path.size() << " components";
    EXPECT_EQ(RuleJSON::serialize(root), c.result.empty() ? RuleJSON::serialize(before) : c.result) << c.body;
  }
  RuleJSON root = *RuleJSON::parse("[1]");
  EXPECT_TRUE(RuleJSON::set({}, RuleJSON::null(), root));
  EXPECT_EQ(root, RuleJSON::null());
}

TEST(RuleJSON, Changes) {
  const auto v = [](std::string_view text) { return *RuleJSON::parse(text); };
  using Changes = std::vector<std::pair<std::string, RuleJSON>>;
  EXPECT_EQ(RuleJSON::changes(v(R"({"a":1})"), v(R"({"a":1})")), Changes{});
  EXPECT_EQ(RuleJSON::changes(v(R"({"a":1,"b":2})"), v(R"({"a":1})")), Changes{});
  EXPECT_EQ(RuleJSON::changes(v(R"({"a":1,"b":2})"), v(R"({"b":2,"a":1})")), Changes{});
  EXPECT_EQ(RuleJSON::changes(v(R"({"a":{"b":1,"c":2}})"), v(R"({"a":{"b":5,"c":2}})")), (Changes{{"a.b", v("5")}}));
  EXPECT_EQ(RuleJSON::changes(v(R"({"l":[1,2]})"), v(R"({"l":[1,3]})")), (Changes{{"l", v("[1,3]")}}));
  EXPECT_EQ(RuleJSON::changes(v(R"({"a":1})"), v(R"({"a":1,"n":{"x":true}})")), (Changes{{"n", v(R"({"x":true})")}}));
  EXPECT_EQ(RuleJSON::changes(v("[1]"), v("[2]")), (Changes{{"", v("[2]")}}));
  // Of repeated keys the last one of the old value is compared.
  EXPECT_EQ(RuleJSON::changes(v(R"({"k":1,"k":2})"), v(R"({"k":2})")), Changes{});
  // Applying the changes to the old value gives the new one.
  RuleJSON old = v(R"({"model":"a","opts":{"t":1,"k":[1]},"keep":0})");
  const RuleJSON edited = v(R"({"model":"b","opts":{"t":1,"k":[2,3],"new":null},"keep":0})");
  for (const auto& [path, value] : RuleJSON::changes(old, edited)) {
    ASSERT_TRUE(RuleJSON::set(RuleJSON::pathComponents(path), value, old)) << path;
  }
  EXPECT_EQ(old, edited);
}

TEST(RuleJSON, SetJSONRewriteOnABody) {
  const auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  const std::string body = R"({ "model": "a", "n": 1.50 })";
  const struct {
    std::vector<HTTPHeader> headers;
    std::string path;
    std::string value;
    std::string result;  // empty: skipped, the body unchanged
  } cases[] = {
      {{}, "model", "42", R"({"model":42,"n":1.50})"},
      {{}, "model", "\"quoted\"", R"({"model":"quoted","n":1.50})"},
      {{}, "model", "bare word", R"({"model":"bare word","n":1.50})"},
      {{}, "model", "", R"({"model":"","n":1.50})"},
      {{}, "model", R"({"x":[1]})", R"({"model":{"x":[1]},"n":1.50})"},
      {{}, "..model..", "1", R"({"model":1,"n":1.50})"},
      {{}, "...", "1", ""},
      {{}, "n.deeper", "1", ""},
      {{{"content-encoding", " Identity , identity"}}, "model", "1", R"({"model":1,"n":1.50})"},
      {{{"Content-Encoding", "gzip"}}, "model", "1", ""},
      {{{"Content-Encoding", "identity"}, {"CONTENT-ENCODING", "br"}}, "model", "1", ""},
      // Empty pieces are no coding at all.
      {{{"Content-Encoding", ""}}, "model", "1", R"({"model":1,"n":1.50})"},
      {{{"Content-Encoding", " identity, ,"}}, "model", "1", R"({"model":1,"n":1.50})"},
      {{{"Content-Encoding", ", gzip"}}, "model", "1", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> b = bytes(body);
    const bool changed = applySetJSON(c.path, c.value, c.headers, b);
    EXPECT_EQ(changed, !c.result.empty()) << c.path << " = " << c.value;
    EXPECT_EQ(std::string(b.begin(), b.end()), c.result.empty() ? body : c.result) << c.path << " = " << c.value;
  }
  std::vector<std::uint8_t> notJSON = bytes("model=a");
  EXPECT_FALSE(applySetJSON("model", "1", {}, notJSON));
  EXPECT_EQ(notJSON, bytes("model=a"));
}

}  // namespace
}  // namespace corvane
