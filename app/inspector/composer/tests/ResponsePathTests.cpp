// The response path language, the values it yields, checks and extractions evaluated on real
// responses, and the one-line syntax of both.

#include <gtest/gtest.h>

#include <cmath>

#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/ResponsePath.hpp"

namespace corvane {
namespace {

using namespace ResponsePath;

ComposerResponse response(std::string body, int status = 200, std::vector<HTTPHeader> headers = {},
                          double total = 0.1994) {
  ComposerResponse r;
  r.status = status;
  r.headers = std::move(headers);
  r.body.assign(body.begin(), body.end());
  r.timing.total = total;
  return r;
}

TEST(ResponsePathParse, TheGrammarsExamples) {
  const std::vector<std::pair<std::string, std::optional<Target>>> cases = {
      {"Status", Status{}},
      {" code\t", Status{}},
      {"Time", Duration{}},
      {"duration", Duration{}},
      {"headers: X-Request-Id", Header{"X-Request-Id"}},
      {"Header.content-type", Header{"content-type"}},
      {"header:Accept", Header{"Accept"}},
      {"body", Body{}},
      {"$", Body{}},
      {"body.data.items[0].id", Body{{Key{"data"}, Key{"items"}, Index{0}, Key{"id"}}}},
      {"$.data.items[-1]", Body{{Key{"data"}, Key{"items"}, Index{-1}}}},
      {"body[\"content-type\"]", Body{{Key{"content-type"}}}},
      {"body['a.b']", Body{{Key{"a.b"}}}},
      {"body[ 2 ]", Body{{Index{2}}}},
      {"body[+3]", Body{{Index{3}}}},
      {"body[-2]", Body{{Index{-2}}}},
      {"body[+-1]", Body{{Key{"+-1"}}}},
      {"body[-+1]", Body{{Key{"-+1"}}}},
      {"body[--1]", Body{{Key{"--1"}}}},
      {"body[name]", Body{{Key{"name"}}}},
      {"body['']", Body{{Key{""}}}},
      {"body[99999999999999999999]", Body{{Key{"99999999999999999999"}}}},
      {"Body.Name", Body{{Key{"Name"}}}},
      {"body.first name", Body{{Key{"first name"}}}},
      {"body..a", std::nullopt},
      {"body.", std::nullopt},
      {"bodyx", std::nullopt},
      {"body[*]", std::nullopt},
      {"body[]", std::nullopt},
      {"body[1", std::nullopt},
      {"header.", std::nullopt},
      {"headers:  ", std::nullopt},
      {"statuses", std::nullopt},
      {"", std::nullopt},
      {"a", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse(text), want);
  }
}

TEST(ResponsePathValue, StatusDurationHeadersAndTheBody) {
  const ComposerResponse r =
      response(R"({"items":[{"id":7},{"id":9}],"s":"a/b","n":null,"t":true,"f":0.5,"big":1e300,"u":"/"})", 201,
               {{"Content-Type", "application/json"}, {"content-type", "text/plain"}}, 0.1995);
  const auto text = [&](std::string_view path) -> std::string {
    const auto found = value(path, r);
    return found ? found->displayText() : "<missing>";
  };
  EXPECT_EQ(text("status"), "201");
  EXPECT_EQ(text("time"), "200");  // 199.5 ms rounds half away from zero
  EXPECT_EQ(text("header.CONTENT-TYPE"), "application/json");
  EXPECT_EQ(text("header.X-None"), "<missing>");
  EXPECT_EQ(text("body.items[-1].id"), "9");
  EXPECT_EQ(text("body.items[2].id"), "<missing>");
  EXPECT_EQ(text("body.items[-3]"), "<missing>");
  EXPECT_EQ(text("body.items.id"), "<missing>");
  EXPECT_EQ(text("$.items[0]"), "{\"id\":7}");
  EXPECT_EQ(text("body.s"), "a/b");
  EXPECT_EQ(text("body.n"), "null");
  EXPECT_EQ(text("body.t"), "true");
  EXPECT_EQ(text("body.f"), "0.5");
  EXPECT_EQ(text("body.big"), "1e+300");
  EXPECT_EQ(text("body.s[0]"), "<missing>");
  EXPECT_EQ(text("bogus"), "<missing>");
  const auto whole = value("$", response(R"({"u":"/","a":[1,2]})"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->kind, Value::Kind::json);
  EXPECT_EQ(whole->text, R"({"a":[1,2],"u":"\/"})");
  EXPECT_EQ(value("body", response("42"))->kind, Value::Kind::number);
  // A body that is not JSON serves only the bare path, as UTF-8 text.
  EXPECT_EQ(value("body", response("hello <b>"))->text, "hello <b>");
  EXPECT_FALSE(value("body.a", response("hello")));
  EXPECT_FALSE(value("body", response("\xff\xfe")));
  EXPECT_EQ(value("body", response(""))->text, "");
}

TEST(ResponsePathValue, NumbersReadOnlyWhenTheWholeTextIsOne) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"3", 3},
      {"-2.5e1", -25},
      {"+4", 4},
      {".5", 0.5},
      {"0x1p4", 16},
      {"-0x10", -16},
      {"inf", HUGE_VAL},
      {"1e999", HUGE_VAL},
      {"-1e999", -HUGE_VAL},
      {"0x1p99999", HUGE_VAL},
      {"1e-999", 0},
      {"0." + std::string(400, '0') + "1", 0},
      {"0x1p-99999", 0},
      {"", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"3ms", std::nullopt},
      {"--3", std::nullopt},
      {"+-3", std::nullopt},
      {"0x", std::nullopt},
      {"0xinf", std::nullopt},
      {"-0xnan", std::nullopt},
      {"0x+1", std::nullopt},
      {"0x.8", 0.5},
      {"1,5", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readNumber(text), want);
  }
  EXPECT_TRUE(std::isnan(*readNumber("nan")));
  EXPECT_EQ((Value{Value::Kind::text, " 7 ", 0, false}.numericValue()), 7);
  EXPECT_EQ((Value{Value::Kind::boolean, "", 0, true}.numericValue()), std::nullopt);
  EXPECT_EQ((Value{Value::Kind::number, "", -3, false}.displayText()), "-3");
  EXPECT_EQ((Value{Value::Kind::number, "", 1e15, false}.displayText()), "1e+15");
  EXPECT_EQ((Value{Value::Kind::number, "", 999999999999999, false}.displayText()), "999999999999999");
}

struct CheckCase {
  std::string line;
  std::string body;
  bool passed;
  std::string actual;
};

TEST(ComposerCheckEvaluation, TypedChecksOnResponses) {
  const std::vector<CheckCase> cases = {
      {"Status == 200", "", true, "200"},
      {"code == 200", "", true, "200"},
      {"status == 201", "", false, "200"},
      {"status != 201", "", true, "200"},
      {"time < 200 ms", "", true, "199"},
      {"time < 199 ms", "", false, "199"},
      {"duration < 200ms", "", false, "199"},
      {"header.content-type contains JSON", "", true, "application/json"},
      {"body.items[-1].id == 9", R"({"items":[{"id":7},{"id":9}]})", true, "9"},
      {"body.items[2].id exists", R"({"items":[{"id":7},{"id":9}]})", false, "missing"},
      {"body.items.id exists", R"({"items":[{"id":7},{"id":9}]})", false, "missing"},
      {"body.total == 3", R"({"total":3})", true, "3"},
      {"body.total == 3", R"({"total":3.0})", true, "3"},
      {"body.total == 03", R"({"total":3})", true, "3"},
      {"body.total == three", R"({"total":3})", false, "3"},
      {"body.name == \"Ada\"", R"({"name":"Ada"})", true, "Ada"},
      {"body.name == 'Ada'", R"({"name":"Ada"})", true, "Ada"},
      {"body.name == ada", R"({"name":"Ada"})", false, "Ada"},
      {"body.ok == TRUE", R"({"ok":true})", true, "true"},
      {"body.ok == 1", R"({"ok":true})", false, "true"},
      {"body.x == null", R"({"x":null})", true, "null"},
      {"body.x == NULL", R"({"x":null})", false, "null"},
      {"body.tags == [ \"a\", \"b\" ]", R"({"tags":["a","b"]})", true, "[\"a\",\"b\"]"},
      {"body.o == {\"b\":1,\"a\":2}", R"({"o":{"a":2,"b":1}})", true, "{\"a\":2,\"b\":1}"},
      {"body.o == {oops", R"({"o":{"a":2}})", false, "{\"a\":2}"},
      {"body.count > 5", R"({"count":"many"})", false, "many"},
      {"body.count >= 5", R"({"count":" 7 "})", true, " 7 "},
      {"body.count <= 7", R"({"count":7})", true, "7"},
      {"body.flag < 1", R"({"flag":false})", false, "false"},
      {"body contains HELLO", "well, hello there", true, "well, hello there"},
      {"body contains \"a\":1", R"({"a": 1})", true, R"({"a":1})"},
      {"body exists", "", true, ""},
      {"body.a exists", "", false, "missing"},
      {"body.missing == 1", R"({})", false, "missing"},
      {"body.missing != 1", R"({})", false, "missing"},
      {"body.s contains {{who}}", R"({"s":"hi Ada"})", true, "hi Ada"},
      {"body.s contains {{nobody}}", R"({"s":"hi {{nobody}}"})", true, "hi {{nobody}}"},
  };
  const VariableResolver variables{{{{"who", "ada"}}}, nullptr};
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.line);
    const auto check = parseCheck(c.line);
    ASSERT_TRUE(check);
    const CheckOutcome outcome =
        evaluateCheck(*check, response(c.body, 200, {{"Content-Type", "application/json"}}), variables);
    EXPECT_EQ(outcome.passed, c.passed);
    EXPECT_EQ(outcome.actual, c.actual);
    EXPECT_EQ(outcome.summary, check->summary());
  }
  // An empty expected text is never contained.
  const ComposerCheck empty{Uuid::random(), "body", ComposerCheckOperator::contains, "  ", true};
  EXPECT_FALSE(evaluateCheck(empty, response("abc"), variables).passed);
}

TEST(ComposerCheckLine, OperatorsAreFoundInTheirOrder) {
  struct Case {
    std::string line;
    std::optional<std::tuple<std::string, ComposerCheckOperator, std::string>> want;
  };
  using Op = ComposerCheckOperator;
  const std::vector<Case> cases = {
      {"status == 201", std::tuple{"status", Op::equals, "201"}},
      {"status==200", std::tuple{"status", Op::equals, "200"}},
      {"time < 200 ms", std::tuple{"time", Op::less, "200"}},
      {"TIME<200ms", std::tuple{"TIME", Op::less, "200"}},
      {"duration < 200ms", std::tuple{"duration", Op::less, "200ms"}},
      {"body.token exists", std::tuple{"body.token", Op::exists, ""}},
      {"nope exists", std::nullopt},
      {"body.a == x == y", std::tuple{"body.a", Op::equals, "x == y"}},
      {"a == b", std::nullopt},
      {"body CONTAINS x", std::nullopt},
      {"body contains x", std::tuple{"body", Op::contains, "x"}},
      {"body.n <= 3", std::tuple{"body.n", Op::lessOrEqual, "3"}},
      {"body.n>=3", std::tuple{"body.n", Op::greaterOrEqual, "3"}},
      {"body.n != \"x\"", std::tuple{"body.n", Op::notEquals, "\"x\""}},
      {"status ==", std::nullopt},
      {"body.a < b > c", std::tuple{"body.a", Op::less, "b > c"}},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto check = parseCheck(c.line);
    ASSERT_EQ(check.has_value(), c.want.has_value());
    if (!check) continue;
    EXPECT_EQ(check->subject, std::get<0>(*c.want));
    EXPECT_EQ(check->op, std::get<1>(*c.want));
    EXPECT_EQ(check->expected, std::get<2>(*c.want));
    EXPECT_TRUE(check->enabled);
  }
}

TEST(ComposerExtractionLine, NameEqualsPath) {
  const auto token = parseExtraction(" token = body.data.token ");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->name, "token");
  EXPECT_EQ(token->source, "body.data.token");
  EXPECT_TRUE(token->enabled);
  for (const char* line : {"= body.x", "token =", "token = nothing", "token body.x", "a = b = c"}) {
    EXPECT_FALSE(parseExtraction(line)) << line;
  }
}

TEST(ComposerExtractionEvaluation, SavesTheTextOfEachValueFound) {
  const std::vector<ComposerExtraction> extractions = {
      {Uuid::random(), "n", "body.n", true},       {Uuid::random(), "h", "body.h", true},
      {Uuid::random(), "t", "body.t", true},       {Uuid::random(), "z", "body.z", true},
      {Uuid::random(), "off", "body.n", false},    {Uuid::random(), "", "body.n", true},
      {Uuid::random(), "gone", "body.none", true}, {Uuid::random(), " spaced ", "status", true},
  };
  const auto saved = evaluateExtractions(extractions, response(R"({"n":42.0,"h":0.5,"t":true,"z":null})"));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const ComposerPair& pair : saved) {
    EXPECT_TRUE(pair.enabled);
    pairs.emplace_back(pair.name, pair.value);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                       {"n", "42"}, {"h", "0.5"}, {"t", "true"}, {"z", "null"}, {" spaced ", "200"}}));
}

}  // namespace
}  // namespace corvane
