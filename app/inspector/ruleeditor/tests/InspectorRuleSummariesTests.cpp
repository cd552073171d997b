#include <gtest/gtest.h>

#include <QLocale>
#include <string>
#include <vector>

#include "corvane/app/inspector/ruleeditor/InspectorRuleSummaries.hpp"
#include "corvane/app/inspector/ruleeditor/RuleHeaderLines.hpp"
#include "corvane/app/inspector/ruleeditor/StatusCheck.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Texts that follow the user's locale are checked in one fixed locale.
class InspectorRuleTextsInLocale : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST(RuleHeaderLines, OneLineTable) {
  struct Case {
    std::string line;
    std::optional<RuleHeaderField> expected;
  } cases[] = {
      {"Content-Type: application/json", RuleHeaderField{"Content-Type", "application/json"}},
      {"Host: api.example.com:8443", RuleHeaderField{"Host", "api.example.com:8443"}},
      {" \tX-Trace \t:\t abc  ", RuleHeaderField{"X-Trace", "abc"}},
      {"X-Empty:", RuleHeaderField{"X-Empty", ""}},
      {": no name", std::nullopt},
      {"  : still no name", std::nullopt},
      {"no colon at all", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(headerField(c.line), c.expected) << c.line;
}

TEST(RuleHeaderLines, BlockKeepsOrderAndRepeatsAndSkipsTheRest) {
  const std::vector<RuleHeaderField> fields =
      headerFields("Set-Cookie: a=1\r\n\r\nnot a header\r\nSet-Cookie: b=2\n\n  \nX-Last: 3\xE2\x80\xA8X-After: 4");
  EXPECT_EQ(fields, (std::vector<RuleHeaderField>{
                        {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Last", "3"}, {"X-After", "4"}}));
  EXPECT_TRUE(headerFields("").empty());
}

TEST(RuleHeaderLines, TextRoundTrip) {
  const std::vector<RuleHeaderField> fields{{"Content-Type", "text/html"}, {"X-Empty", ""}, {"Cache", "no"}};
  EXPECT_EQ(headerFieldsText(fields), "Content-Type: text/html\nX-Empty: \nCache: no");
  EXPECT_EQ(headerFields(headerFieldsText(fields)), fields);
  EXPECT_EQ(headerFieldsText({}), "");
}

TEST(RuleHeaderLines, ContentTypeTable) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"answer.json", "application/json"},
      {"ANSWER.JSON", "application/json"},
      {"/home/ada/fixtures/page.HTM", "text/html; charset=utf-8"},
      {"index.html", "text/html; charset=utf-8"},
      {"notes.txt", "text/plain; charset=utf-8"},
      {"server.log", "text/plain; charset=utf-8"},
      {"feed.xml", "application/xml"},
      {"app.js", "text/javascript"},
      {"site.css", "text/css"},
      {"logo.png", "image/png"},
      {"photo.jpg", "image/jpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"anim.gif", "image/gif"},
      {"icon.svg", "image/svg+xml"},
      {"pic.webp", "image/webp"},
      {"archive.json.gz", std::nullopt},
      {"Makefile", std::nullopt},
      {"dir.json/README", std::nullopt},
      {"trailing.", std::nullopt},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(contentTypeForFileName(name), type) << name;
}

TEST(StatusCheck, ReadingTable) {
  struct Case {
    std::string typed;
    std::optional<std::int64_t> number;
    std::optional<std::int64_t> status;
  } cases[] = {
      {"404", 404, 404},
      {" \t404\t ", 404, 404},
      {"+200", 200, 200},
      {"-5", -5, std::nullopt},
      {"99", 99, std::nullopt},
      {"100", 100, 100},
      {"599", 599, 599},
      {"600", 600, std::nullopt},
      {"40a", std::nullopt, std::nullopt},
      {"4 04", std::nullopt, std::nullopt},
      {"\n404", std::nullopt, std::nullopt},
      {"+-4", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"9223372036854775807", INT64_MAX, std::nullopt},
      {"-9223372036854775808", INT64_MIN, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wholeNumber(c.typed), c.number) << c.typed;
    EXPECT_EQ(statusCode(c.typed), c.status) << c.typed;
  }
}

TEST(StatusCheck, ChecksAndHintsTable) {
  struct Case {
    std::string typed;
    std::int64_t fallback;
    StatusCheck expected;
    std::string message;
  } cases[] = {
      {" 201 ", 200, {201, "Created", true, true}, "Created"},
      {"404", 200, {404, "Not Found", true, true}, "Not Found"},
      {"+204", 500, {204, "No Content", true, true}, "No Content"},
      {"299", 200, {299, "Status", true, false}, "Status, no standard reason phrase"},
      {"abc", 200, {200, "OK", false, true}, "Not a status code; 200 OK goes out"},
      {"600", 503, {503, "Service Unavailable", false, true}, "Not a status code; 503 Service Unavailable goes out"},
      {"99", 299, {299, "Status", false, false}, "Not a status code; 299 Status goes out"},
      {"", 200, {200, "OK", false, true}, "Not a status code; 200 OK goes out"},
  };
  for (const Case& c : cases) {
    const StatusCheck check = statusCheck(c.typed, c.fallback);
    EXPECT_EQ(check, c.expected) << c.typed;
    EXPECT_EQ(check.message(), c.message) << c.typed;
  }
}

TEST(InspectorRuleSummaries, KindLabelsAndChips) {
  const std::vector<std::pair<InspectorRuleKind, InspectorRuleKindChip>> cases{
      {InspectorRuleKind::breakpoint, {"Breakpoint", Tone::Amber, Tone::AmberMark, 0.16}},
      {InspectorRuleKind::mapLocal, {"Map local", Tone::Accent, Tone::Accent, 0.14}},
      {InspectorRuleKind::mapRemote, {"Map remote", Tone::Accent, Tone::Accent, 0.14}},
      {InspectorRuleKind::rewrite, {"Rewrite", Tone::Primary, Tone::Secondary, 0.14}},
      {InspectorRuleKind::slow, {"Slow", Tone::Primary, Tone::Secondary, 0.14}},
      {InspectorRuleKind::block, {"Block", Tone::Red, Tone::Red, 0.12}},
  };
  for (const auto& [kind, chip] : cases) {
    EXPECT_EQ(kindChip(kind), chip) << text(kind);
    EXPECT_EQ(label(kind), chip.label);
  }
}

TEST(InspectorRuleSummaries, MatchTable) {
  struct Case {
    InspectorRuleMatch match;
    std::string expected;
  } cases[] = {
      {{std::nullopt, "get", "", "/api/*"}, "GET any host /api/*"},
      {{std::nullopt, std::nullopt, "*", ""}, "any host"},
      {{std::nullopt, "   ", " \t", "*"}, "any host"},
      {{std::nullopt, " post ", " api.example.com ", " /v1/login "}, "POST api.example.com /v1/login"},
      {{std::nullopt, std::nullopt, " * ", "/health"}, "any host /health"},
      {{AppMatcher::path("/usr/bin/curl"), "DELETE", "*.example.com", ""}, "curl, DELETE *.example.com"},
  };
  const auto appName = [](const AppMatcher& matcher) {
    const auto* path = matcher.as<AppMatcher::Path>();
    return path ? path->path.substr(path->path.rfind('/') + 1) : std::string("?");
  };
  for (const Case& c : cases) EXPECT_EQ(summary(c.match, appName), c.expected) << c.expected;
}

TEST_F(InspectorRuleTextsInLocale, ActionTable) {
  const LocalAnswer fromFile{200, {}, bytes("{}"), std::string("answer.json")};
  const LocalAnswer empty{404, {}, {}, std::nullopt};
  const LocalAnswer inline_{201, {}, std::vector<std::uint8_t>(1500, 'x'), std::nullopt};
  const std::string longFind(50, 'f');
  const std::string longReplace = std::string(39, 'r') + "\xC3\xA9" + "tail";
  struct Case {
    InspectorRuleAction action;
    std::string expected;
  } cases[] = {
      {InspectorRuleAction::breakpoint({true, true}), "Pause the request and the response"},
      {InspectorRuleAction::breakpoint({false, true}), "Pause the response"},
      {InspectorRuleAction::breakpoint({true, false}), "Pause the request, edit it, or answer it yourself"},
      {InspectorRuleAction::breakpoint({false, false}), "Pause the request, edit it, or answer it yourself"},
      {InspectorRuleAction::mapLocal(fromFile), "Answer with answer.json, status 200"},
      {InspectorRuleAction::mapLocal(empty), "Answer with an empty body, status 404"},
      {InspectorRuleAction::mapLocal(inline_), "Answer with an inline body (1.5 kB), status 201"},
      {InspectorRuleAction::mapRemote({"https", "staging.example.com", 443}),
       "Send to https://staging.example.com, keep the path"},
      {InspectorRuleAction::mapRemote({"http", "staging.example.com", 443}),
       "Send to http://staging.example.com:443, keep the path"},
      {InspectorRuleAction::mapRemote({"http", "::1", 8080}), "Send to http://[::1]:8080, keep the path"},
      {InspectorRuleAction::rewrite({}), "No changes yet"},
      {InspectorRuleAction::rewrite({
           {RewriteSide::request, RewriteOperation::Op::setHeader("Authorization", "Bearer test")},
           {RewriteSide::response, RewriteOperation::Op::removeHeader("Set-Cookie")},
           {RewriteSide::response, RewriteOperation::Op::setJSON("items.0.price", "0")},
       }),
       "Set request header Authorization: Bearer test; Remove response header Set-Cookie; "
       "Set response body.items.0.price to 0"},
      {InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::replaceText(longFind, longReplace)}}),
       "Replace \"" + std::string(40, 'f') + "\" with \"" + std::string(39, 'r') + "\xC3\xA9\" in the request body"},
      {InspectorRuleAction::slow({300, 750}), "750 kbit/s, 300 ms latency"},
      {InspectorRuleAction::slow({120, 0}), "120 ms latency"},
      {InspectorRuleAction::slow({0, 4000}), "4000 kbit/s"},
      {InspectorRuleAction::slow({0, 0}), "No limit set"},
      {InspectorRuleAction::block(451), "Return 451, never leaves this computer"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(c.action), c.expected);
}

TEST_F(InspectorRuleTextsInLocale, HitCounts) {
  EXPECT_EQ(hitCountText(0), "0 hits");
  EXPECT_EQ(hitCountText(1), "1 hit");
  EXPECT_EQ(hitCountText(2), "2 hits");
  EXPECT_EQ(hitCountText(1234567), "1,234,567 hits");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(hitCountText(1234), "1.234 hits");
}

std::vector<InspectorRule> numbered(int count) {
  std::vector<InspectorRule> rules;
  for (int i = 0; i < count; ++i) {
    InspectorRule rule;
    rule.id = Uuid::random();
    rule.title = std::to_string(i);
    rule.action = InspectorRuleAction::block(403);
    rules.push_back(rule);
  }
  return rules;
}

std::string order(const std::vector<InspectorRule>& rules) {
  std::string text;
  for (const InspectorRule& rule : rules) text += rule.title;
  return text;
}

TEST(InspectorRuleSummaries, MovingRulesTable) {
  struct Case {
    std::set<std::size_t> offsets;
    std::size_t destination;
    std::string expected;
  } cases[] = {
      {{0, 2}, 4, "13024"}, {{3}, 0, "30124"}, {{1}, 1, "01234"},  {{1}, 2, "01234"},    {{0}, 5, "12340"},
      {{4, 0}, 2, "10423"}, {{}, 3, "01234"},  {{1}, 99, "02341"}, {{2, 7}, 0, "20134"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(order(movingRules(numbered(5), c.offsets, c.destination)), c.expected) << c.destination;
  }
}

}  // namespace
}  // namespace corvane
