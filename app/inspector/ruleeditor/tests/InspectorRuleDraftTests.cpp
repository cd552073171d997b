#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/app/inspector/ruleeditor/InspectorRuleDraft.hpp"

namespace corvane {
namespace {

using Draft = InspectorRuleDraft;
using Type = InspectorRuleDraft::OperationType;
using Op = RewriteOperation::Op;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

Draft::Operation change(Type type, std::string first, std::string second = {},
                        RewriteSide side = RewriteSide::request) {
  Draft::Operation operation;
  operation.side = side;
  operation.type = type;
  operation.first = std::move(first);
  operation.second = std::move(second);
  return operation;
}

std::string problemOf(const Draft& draft) {
  const auto rule = draft.rule(Uuid::random(), true);
  return rule ? std::string() : rule.error().message;
}

InspectorRule ruleOf(const Draft& draft, const Uuid& id = Uuid::random(), bool enabled = true) {
  auto rule = draft.rule(id, enabled);
  EXPECT_TRUE(rule.has_value()) << (rule ? "" : rule.error().message);
  return rule ? *rule : InspectorRule{};
}

TEST(InspectorRuleDraft, DefaultDraftSavesAsARequestBreakpoint) {
  const Uuid id = Uuid::random();
  const InspectorRule rule = ruleOf(Draft(), id, true);
  EXPECT_EQ(rule.version, 1);
  EXPECT_EQ(rule.id, id);
  EXPECT_EQ(rule.title, "Breakpoint");
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.match, (InspectorRuleMatch{std::nullopt, std::nullopt, "", ""}));
  EXPECT_EQ(rule.action, InspectorRuleAction::breakpoint({true, false}));
  EXPECT_FALSE(ruleOf(Draft(), id, false).enabled);
}

TEST(InspectorRuleDraft, MatchTable) {
  struct Case {
    std::function<void(Draft&)> edit;
    std::string problem;
    InspectorRuleMatch match;
  } cases[] = {
      {[](Draft& d) { d.host = " \t*  "; }, "", {std::nullopt, std::nullopt, "*", ""}},
      {[](Draft& d) { d.host = "  api.example.com "; }, "", {std::nullopt, std::nullopt, "api.example.com", ""}},
      {[](Draft& d) { d.host = "*.example.com"; }, "", {std::nullopt, std::nullopt, "*.example.com", ""}},
      {[](Draft& d) { d.host = "api example.com"; }, "The host is not a server name pattern.", {}},
      {[](Draft& d) { d.host = "api.*.com"; }, "The host is not a server name pattern.", {}},
      {[](Draft& d) { d.host = "*example.com"; }, "The host is not a server name pattern.", {}},
      {[](Draft& d) { d.host = "*."; }, "The host is not a server name pattern.", {}},
      {[](Draft& d) { d.path = "  /api/* \t"; }, "", {std::nullopt, std::nullopt, "", "/api/*"}},
      {[](Draft& d) { d.method = "PATCH"; }, "", {std::nullopt, "PATCH", "", ""}},
      {[](Draft& d) { d.method = "purge"; }, "", {std::nullopt, "purge", "", ""}},
      {[](Draft& d) { d.method = "GET /evil HTTP/1.1\r\nX:"; },
       "The method can hold letters, digits and !#$%&'*+-.^_`|~ only.",
       {}},
      {[](Draft& d) { d.method = " GET"; }, "The method can hold letters, digits and !#$%&'*+-.^_`|~ only.", {}},
      {[](Draft& d) { d.app = AppMatcher::path("/usr/bin/curl"); },
       "",
       {AppMatcher::path("/usr/bin/curl"), std::nullopt, "", ""}},
      // The host is checked before the kind's fields.
      {[](Draft& d) {
         d.host = "a b";
         d.kind = InspectorRuleKind::block;
         d.blockStatus = "x";
       },
       "The host is not a server name pattern.",
       {}},
  };
  for (const Case& c : cases) {
    Draft draft;
    c.edit(draft);
    EXPECT_EQ(problemOf(draft), c.problem) << draft.host << "|" << draft.method;
    if (c.problem.empty()) {
      EXPECT_EQ(ruleOf(draft).match, c.match) << draft.host << "|" << draft.method;
    }
  }
}

TEST(InspectorRuleDraft, TitleIsTrimmedOrTheKindsName) {
  Draft draft;
  draft.kind = InspectorRuleKind::slow;
  EXPECT_EQ(ruleOf(draft).title, "Slow");
  draft.title = " \t ";
  EXPECT_EQ(ruleOf(draft).title, "Slow");
  draft.title = "  Slow checkout  ";
  EXPECT_EQ(ruleOf(draft).title, "Slow checkout");
}

// Each kind's checks, in the order they run: a draft edited from the default, and the problem or
// the action it saves as.
TEST(InspectorRuleDraft, EveryKindsChecksTable) {
  const std::string big(Draft::maxBodyBytes, 'x');
  struct Case {
    const char* name;
    std::function<void(Draft&)> edit;
    std::string problem;
    InspectorRuleAction action;
  } cases[] = {
      {"pause both", [](Draft& d) { d.pauseResponse = true; }, "", InspectorRuleAction::breakpoint({true, true})},
      {"pause response",
       [](Draft& d) {
         d.pauseRequest = false;
         d.pauseResponse = true;
       },
       "", InspectorRuleAction::breakpoint({false, true})},
      {"pause nothing", [](Draft& d) { d.pauseRequest = false; }, "Pause the request, the response, or both.", {}},

      {"local defaults", [](Draft& d) { d.kind = InspectorRuleKind::mapLocal; }, "",
       InspectorRuleAction::mapLocal({200, {{"Content-Type", "application/json"}}, {}, std::nullopt})},
      {"local status blanks",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.status = " 404 ";
         d.headersText = "";
         d.bodyText = "gone";
       },
       "", InspectorRuleAction::mapLocal({404, {}, bytes("gone"), std::nullopt})},
      {"local status plus",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.status = "+200";
         d.headersText = "";
       },
       "", InspectorRuleAction::mapLocal({200, {}, {}, std::nullopt})},
      {"local status 99",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.status = "99";
       },
       "The status must be a number from 100 to 599.",
       {}},
      {"local status 600",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.status = "600";
       },
       "The status must be a number from 100 to 599.",
       {}},
      {"local status letter",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.status = "2OO";
       },
       "The status must be a number from 100 to 599.",
       {}},
      {"local status empty",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.status = "";
       },
       "The status must be a number from 100 to 599.",
       {}},
      {"local body at the limit",
       [big](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.headersText = "";
         d.bodyText = big;
       },
       "", InspectorRuleAction::mapLocal({200, {}, bytes(big), std::nullopt})},
      {"local body over the limit",
       [big](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.bodyText = big + "x";
       },
       "The body is larger than 2 MB.",
       {}},
      // The file counts, not the text typed before it was chosen.
      {"local file over the limit, text small",
       [big](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.bodyText = "small";
         d.fileData = bytes(big + "x");
         d.fileName = "big.bin";
       },
       "The body is larger than 2 MB.",
       {}},
      {"local file small, text over the limit",
       [big](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.headersText = "";
         d.bodyText = big + "x";
         d.fileData = bytes("{}");
         d.fileName = "answer.json";
       },
       "", InspectorRuleAction::mapLocal({200, {}, bytes("{}"), std::string("answer.json")})},
      {"local header lines",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.headersText = "Content-Type: text/plain\r\n\r\njunk line\nX-Port: host:8080";
       },
       "",
       InspectorRuleAction::mapLocal(
           {200, {{"Content-Type", "text/plain"}, {"X-Port", "host:8080"}}, {}, std::nullopt})},
      {"local header name not a token",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.headersText = "Content-Type: text/plain\nBad Name: x";
       },
       "The header name \"Bad Name\" can hold letters, digits and !#$%&'*+-.^_`|~ only.",
       {}},
      {"local header value with NUL",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapLocal;
         d.headersText = std::string("X-A: a\0b", 8);
       },
       "The value of the header \"X-A\" holds a line break or a NUL character.",
       {}},

      {"remote",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapRemote;
         d.remote = " staging.example.com:8443/ignored ";
       },
       "", InspectorRuleAction::mapRemote({"https", "staging.example.com", 8443})},
      {"remote empty",
       [](Draft& d) { d.kind = InspectorRuleKind::mapRemote; },
       "Enter a server like https://staging.example.com.",
       {}},
      {"remote other scheme",
       [](Draft& d) {
         d.kind = InspectorRuleKind::mapRemote;
         d.remote = "ftp://files.example.com";
       },
       "Enter a server like https://staging.example.com.",
       {}},

      {"rewrite skips blank changes",
       [](Draft& d) {
         d.kind = InspectorRuleKind::rewrite;
         d.operations = {change(Type::setHeader, "  X-Debug \t", " 1 "), change(Type::removeHeader, "  "),
                         change(Type::replaceText, " a ", " b ", RewriteSide::response)};
       },
       "",
       InspectorRuleAction::rewrite({{RewriteSide::request, Op::setHeader("X-Debug", " 1 ")},
                                     {RewriteSide::response, Op::replaceText(" a ", " b ")}})},
      {"rewrite every type",
       [](Draft& d) {
         d.kind = InspectorRuleKind::rewrite;
         d.operations = {change(Type::removeHeader, "Cookie", "ignored"),
                         change(Type::setJSON, " items.0.price ", "0", RewriteSide::response)};
       },
       "",
       InspectorRuleAction::rewrite({{RewriteSide::request, Op::removeHeader("Cookie")},
                                     {RewriteSide::response, Op::setJSON("items.0.price", "0")}})},
      {"rewrite nothing", [](Draft& d) { d.kind = InspectorRuleKind::rewrite; }, "Add at least one change.", {}},
      {"rewrite only blanks",
       [](Draft& d) {
         d.kind = InspectorRuleKind::rewrite;
         d.operations = {change(Type::setHeader, " ", "v"), change(Type::setJSON, "\t", "1")};
       },
       "Add at least one change.",
       {}},
      {"rewrite header name not a token",
       [](Draft& d) {
         d.kind = InspectorRuleKind::rewrite;
         d.operations = {change(Type::setHeader, "X:Y", "v")};
       },
       "The header name \"X:Y\" can hold letters, digits and !#$%&'*+-.^_`|~ only.",
       {}},
      {"rewrite removed header name not a token",
       [](Draft& d) {
         d.kind = InspectorRuleKind::rewrite;
         d.operations = {change(Type::removeHeader, "X\xC3\xA9")};
       },
       "The header name \"X\xC3\xA9\" can hold letters, digits and !#$%&'*+-.^_`|~ only.",
       {}},
      {"rewrite header value with a line break",
       [](Draft& d) {
         d.kind = InspectorRuleKind::rewrite;
         d.operations = {change(Type::setHeader, "X-A", "1\r\nX-Injected: 2")};
       },
       "The value of the header \"X-A\" holds a line break or a NUL character.",
       {}},

      {"slow latency only",
       [](Draft& d) {
         d.kind = InspectorRuleKind::slow;
         d.kbps = "0";
         d.latency = "1000";
       },
       "", InspectorRuleAction::slow({1000, 0})},
      {"slow latency at the limit",
       [](Draft& d) {
         d.kind = InspectorRuleKind::slow;
         d.kbps = " 750 ";
         d.latency = "60000";
       },
       "", InspectorRuleAction::slow({60000, 750})},
      {"slow empty bandwidth",
       [](Draft& d) {
         d.kind = InspectorRuleKind::slow;
         d.kbps = "";
       },
       "Bandwidth and latency must be whole numbers, latency at most 60000 ms.",
       {}},
      {"slow latency over",
       [](Draft& d) {
         d.kind = InspectorRuleKind::slow;
         d.latency = "60001";
       },
       "Bandwidth and latency must be whole numbers, latency at most 60000 ms.",
       {}},
      {"slow negative bandwidth",
       [](Draft& d) {
         d.kind = InspectorRuleKind::slow;
         d.kbps = "-1";
       },
       "Bandwidth and latency must be whole numbers, latency at most 60000 ms.",
       {}},
      {"slow both zero",
       [](Draft& d) {
         d.kind = InspectorRuleKind::slow;
         d.kbps = "0";
         d.latency = "+0";
       },
       "Set a bandwidth, a latency, or both.",
       {}},

      {"block", [](Draft& d) { d.kind = InspectorRuleKind::block; }, "", InspectorRuleAction::block(403)},
      {"block status",
       [](Draft& d) {
         d.kind = InspectorRuleKind::block;
         d.blockStatus = "\t451 ";
       },
       "", InspectorRuleAction::block(451)},
      {"block bad status",
       [](Draft& d) {
         d.kind = InspectorRuleKind::block;
         d.blockStatus = "4O3";
       },
       "The status must be a number from 100 to 599.",
       {}},
      // Another kind's fields do not count.
      {"block ignores the rest",
       [](Draft& d) {
         d.kind = InspectorRuleKind::block;
         d.pauseRequest = false;
         d.status = "x";
         d.kbps = "x";
       },
       "", InspectorRuleAction::block(403)},
  };
  for (const Case& c : cases) {
    Draft draft;
    c.edit(draft);
    const Draft before = draft;
    EXPECT_EQ(problemOf(draft), c.problem) << c.name;
    if (c.problem.empty()) {
      EXPECT_EQ(ruleOf(draft).action, c.action) << c.name;
    }
    EXPECT_EQ(draft, before) << c.name;
  }
}

InspectorRule made(InspectorRuleAction action, InspectorRuleMatch match = {}) {
  InspectorRule rule;
  rule.id = Uuid::random();
  rule.title = "Made";
  rule.enabled = false;
  rule.match = std::move(match);
  rule.action = std::move(action);
  return rule;
}

TEST(InspectorRuleDraft, RoundTripOfEveryKind) {
  const InspectorRuleMatch match{AppMatcher::signedBy("org.mozilla.firefox"), "POST", "*.example.com", "/api/*"};
  const std::vector<InspectorRule> rules{
      made(InspectorRuleAction::breakpoint({false, true}), match),
      made(InspectorRuleAction::breakpoint({true, true})),
      made(InspectorRuleAction::mapLocal(
          {418, {{"Content-Type", "text/plain"}, {"X-Empty", ""}}, bytes("teapot"), std::nullopt})),
      made(InspectorRuleAction::mapLocal({200, {}, bytes("\xFF\x00raw"), std::string("blob.bin")})),
      made(InspectorRuleAction::mapRemote({"http", "127.0.0.1", 8080})),
      made(InspectorRuleAction::mapRemote({"https", "::1", std::nullopt})),
      made(InspectorRuleAction::rewrite({{RewriteSide::request, Op::setHeader("X-Debug", "1")},
                                         {RewriteSide::response, Op::removeHeader("Set-Cookie")},
                                         {RewriteSide::response, Op::setJSON("model", "\"small\"")},
                                         {RewriteSide::request, Op::replaceText(" find ", "")}})),
      made(InspectorRuleAction::slow({120, 4000})),
      made(InspectorRuleAction::block(451)),
  };
  for (const InspectorRule& rule : rules) {
    const Draft draft(rule);
    EXPECT_EQ(draft.kind, kindOf(rule.action));
    EXPECT_EQ(ruleOf(draft, rule.id, rule.enabled), rule) << text(draft.kind);
  }
}

TEST(InspectorRuleDraft, DraftOfARuleFillsItsKindAndKeepsTheRestDefault) {
  const Draft defaults;
  const Draft slow(made(InspectorRuleAction::slow({120, 4000}), {std::nullopt, "get", " x.example.com", "/a"}));
  EXPECT_EQ(slow.title, "Made");
  EXPECT_EQ(slow.method, "GET");
  EXPECT_EQ(slow.host, " x.example.com");
  EXPECT_EQ(slow.path, "/a");
  EXPECT_EQ(slow.kbps, "4000");
  EXPECT_EQ(slow.latency, "120");
  EXPECT_EQ(slow.status, defaults.status);
  EXPECT_EQ(slow.headersText, defaults.headersText);
  EXPECT_EQ(slow.blockStatus, defaults.blockStatus);
  EXPECT_TRUE(slow.pauseRequest);
  EXPECT_FALSE(slow.pauseResponse);
  // A lower-case method is stored upper-cased once saved through the draft.
  EXPECT_EQ(ruleOf(slow).match.method, "GET");

  const Draft rewrite(made(InspectorRuleAction::rewrite(
      {{RewriteSide::request, Op::removeHeader("A")}, {RewriteSide::request, Op::removeHeader("B")}})));
  ASSERT_EQ(rewrite.operations.size(), 2u);
  EXPECT_NE(rewrite.operations[0].id, rewrite.operations[1].id);
  EXPECT_EQ(rewrite.operations[1].type, Type::removeHeader);
  EXPECT_EQ(rewrite.operations[1].first, "B");
  EXPECT_EQ(rewrite.operations[1].second, "");
}

TEST(InspectorRuleDraft, InlineBodyThatIsNotUtf8ComesBackRepaired) {
  const InspectorRule rule = made(InspectorRuleAction::mapLocal({200,
                                                                 {},
                                                                 bytes("a\xFF"
                                                                       "b\xE2\x82"),
                                                                 std::nullopt}));
  const Draft draft(rule);
  EXPECT_EQ(draft.bodyText,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_FALSE(draft.fileData.has_value());
  const InspectorRule saved = ruleOf(draft);
  const auto* answer = saved.action.as<LocalAnswer>();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->body, bytes("a\xEF\xBF\xBD"
                                "b\xEF\xBF\xBD"));
}

TEST(InspectorRuleDraft, SwitchingTheKindKeepsWhatWasTyped) {
  Draft draft;
  draft.kind = InspectorRuleKind::slow;
  draft.kbps = "240";
  draft.latency = "400";
  draft.kind = InspectorRuleKind::block;
  draft.blockStatus = "x";
  EXPECT_EQ(problemOf(draft), "The status must be a number from 100 to 599.");
  draft.kind = InspectorRuleKind::slow;
  EXPECT_EQ(ruleOf(draft).action, InspectorRuleAction::slow({400, 240}));
}

TEST(InspectorRuleDraft, TargetsAndOperationTypes) {
  EXPECT_EQ(InspectorRuleEditorTarget::newRule().identity(), "new");
  EXPECT_EQ(InspectorRuleEditorTarget::newRule().editedRule(), nullptr);
  const InspectorRule rule = made(InspectorRuleAction::block(403));
  const InspectorRuleEditorTarget edit = InspectorRuleEditorTarget::edit(rule);
  EXPECT_EQ(edit.identity(), rule.id.text());
  ASSERT_NE(edit.editedRule(), nullptr);
  EXPECT_EQ(*edit.editedRule(), rule);

  for (const Type type : Draft::allOperationTypes) EXPECT_EQ(operationType(text(type)), type);
  EXPECT_EQ(text(Type::setJSON), "setJSON");
  EXPECT_EQ(operationType("SetHeader"), std::nullopt);
  EXPECT_EQ(operationType(""), std::nullopt);
}

}  // namespace
}  // namespace corvane
