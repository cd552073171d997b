// The {{name}} syntax as highlighting and the variables panel read it, the names a request uses,
// where a name's value comes from, and the generated "$" values.

#include <gtest/gtest.h>

#include <regex>

#include "corvane/app/inspector/composer/VariableResolver.hpp"

namespace corvane {
namespace {

using VariableSyntax::Reference;
using VariableSyntax::Segment;
using VariableSyntax::Text;

TEST(VariableSyntax, SplitsTextIntoLiteralTextAndReferences) {
  struct Case {
    std::string in;
    std::vector<Segment> out;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"plain", {Text{"plain"}}},
      {"a{{b}}c", {Text{"a"}, Reference{"b", "{{b}}"}, Text{"c"}}},
      {"{{a}}{{b}}", {Reference{"a", "{{a}}"}, Reference{"b", "{{b}}"}}},
      {"{{ host\t}}", {Reference{"host", "{{ host\t}}"}}},
      {"{{a\nb}}", {Reference{"a\nb", "{{a\nb}}"}}},
      {"{{}} {{  }} {{a", {Text{"{{}} {{  }} {{a"}}},
      {"}}b{{", {Text{"}}b{{"}}},
      {"{{{name}}}", {Text{"{{{name}}}"}}},
      {"x{{{{name}}", {Text{"x{{"}, Reference{"name", "{{name}}"}}},
      {"{{a}b}}", {Reference{"a}b", "{{a}b}}"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(VariableSyntax::segments(c.in), c.out);
  }
}

TEST(VariableSyntax, NamesARequestUsesEachOnceInFieldOrderEnabledOrNot) {
  ComposerRequest request;
  request.url = "{{baseUrl}}/";
  request.headers = {{Uuid::random(), "X-Key", "{{other}}-{{baseUrl}}", false}};
  request.params = {{Uuid::random(), "{{p}}", "", true}};
  request.auth.username = "{{user}}";
  request.body.kind = ComposerBodyKind::none;
  request.body.text = "{{ bodyName }}";
  request.body.parts = {{Uuid::random(), "{{notAName}}", "{{$uuid}}", std::nullopt, std::nullopt, true}};
  EXPECT_EQ(VariableSyntax::names(request),
            (std::vector<std::string>{"baseUrl", "p", "other", "user", "bodyName", "$uuid"}));
}

TEST(VariableResolverSource, TellsWhichLayerGivesANameAndNeverLooksADollarNameUp) {
  const VariableResolver resolver{{{{"a", ""}}, {{"a", "env"}, {"b", "env"}}, {{"c", "col"}, {"$timestamp", "x"}}},
                                  &VariableResolver::dynamicValue};
  EXPECT_EQ(resolver.source("a"), VariableSource::saved);
  EXPECT_EQ(resolver.source("b"), VariableSource::environment);
  EXPECT_EQ(resolver.source("c"), VariableSource::collection);
  EXPECT_EQ(resolver.source("d"), VariableSource::undefined);
  EXPECT_EQ(resolver.source("$timestamp"), VariableSource::generated);
  EXPECT_EQ(resolver.source("$nope"), VariableSource::undefined);
  // An empty saved value still wins over the environment's.
  EXPECT_EQ(resolver.value("a"), "");
  EXPECT_EQ(resolver.resolve("{{a}}").text, "");
  const VariableResolver shallow{{{{"a", "1"}}}, nullptr};
  EXPECT_EQ(shallow.source("a"), VariableSource::saved);
  EXPECT_EQ(shallow.source("b"), VariableSource::undefined);
}

TEST(VariableResolverDynamic, GeneratesFreshValuesOfEachFormAndNothingForOtherNames) {
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  for (const char* name : {"$uuid", "$guid", "$randomUUID"}) {
    SCOPED_TRACE(name);
    const auto value = VariableResolver::dynamicValue(name);
    ASSERT_TRUE(value);
    EXPECT_TRUE(std::regex_match(*value, uuid)) << *value;
  }
  const VariableResolver resolver{{}, &VariableResolver::dynamicValue};
  const auto twice = resolver.resolve("{{$uuid}} {{$uuid}}").text;
  EXPECT_NE(twice.substr(0, 36), twice.substr(37));

  const double now = Date::now().unixTime();
  const long long seconds = std::stoll(*VariableResolver::dynamicValue("$timestamp"));
  const long long millis = std::stoll(*VariableResolver::dynamicValue("$timestampMs"));
  EXPECT_LE(std::abs(seconds - static_cast<long long>(now)), 5);
  EXPECT_LE(std::abs(millis / 1000 - seconds), 5);
  EXPECT_TRUE(std::regex_match(*VariableResolver::dynamicValue("$isoTimestamp"),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)")));
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 4000; ++i) {
    const int value = std::stoi(*VariableResolver::dynamicValue("$randomInt"));
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 1000);
    sawLow |= value < 100;
    sawHigh |= value > 900;
  }
  EXPECT_TRUE(sawLow && sawHigh);
  for (const char* name : {"$UUID", "$timestamps", "$", "uuid"})
    EXPECT_EQ(VariableResolver::dynamicValue(name), std::nullopt);
}

TEST(VariableResolverDynamic, ADollarNameDeeperThanEightLevelsStaysAsWritten) {
  VariableResolver::Layer chain;
  for (int i = 0; i < 8; ++i) chain["v" + std::to_string(i)] = "{{v" + std::to_string(i + 1) + "}}";
  chain["v8"] = "{{$uuid}}";
  const VariableResolver resolver{{chain}, &VariableResolver::dynamicValue};
  const auto resolved = resolver.resolve("{{v0}}");
  EXPECT_EQ(resolved.text, "{{v8}}");
  EXPECT_TRUE(resolved.missing.empty());
  EXPECT_EQ(resolver.resolve("{{v1}}").text, "{{$uuid}}");
}

}  // namespace
}  // namespace corvane
