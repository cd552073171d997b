// The pause editor's logic: what it reads from the held item, the countdown on a manual clock,
// the body's states, header marks, the decision of each answer, the mock response, the rewrite
// rule kept from the edits and the problems that keep an edit from being sent.

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/inspector/rules/InspectorPauseEditor.hpp"

namespace corvane {
namespace {

using Answer = InspectorPauseEditor::Answer;
using Action = InspectorPauseDecision::Action;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

InspectorPausedItem heldRequest(std::string_view body = R"({"name":"Ada","age":36})") {
  InspectorPausedItem item;
  item.id = Uuid::random();
  item.ruleID = Uuid::random();
  item.ruleTitle = "Checkout";
  item.app = {std::nullopt, std::nullopt, "/usr/lib/firefox/firefox", std::nullopt};
  item.pausedAt = Date{1000};
  item.deadline = Date{1060};
  item.request.method = "POST";
  item.request.url = "https://shop.example/api/order?debug=1";
  item.request.headers = {{"Content-Type", "application/json"}, {"Accept", "*/*"}};
  item.request.body = bytesOf(body);
  item.request.bodySize = static_cast<std::int64_t>(body.size());
  return item;
}

InspectorPausedItem heldResponse(std::int64_t status = 200) {
  InspectorPausedItem item = heldRequest("");
  item.phase = InspectorPausedItem::Phase::response;
  EditableResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain"}};
  response.body = bytesOf("hello");
  response.bodySize = 5;
  item.response = response;
  return item;
}

InspectorRule breakpointRule(const Uuid& id, bool pauseResponse) {
  InspectorRule rule;
  rule.id = id;
  rule.title = "Checkout";
  rule.match.host = "shop.example";
  rule.action = InspectorRuleAction::breakpoint({true, pauseResponse});
  return rule;
}

InspectorPauseEditor loaded(InspectorPausedItem item, std::vector<InspectorRule> rules = {}) {
  InspectorPauseEditor editor(std::move(item), std::move(rules));
  editor.load();
  return editor;
}

TEST(PauseEditorLoad, FillsTheFieldsOnceAndTakesThePauseResponseOptionFromTheRule) {
  InspectorPausedItem item = heldRequest();
  InspectorPauseEditor editor = loaded(item, {breakpointRule(item.ruleID, true)});
  EXPECT_EQ(editor.method, "POST");
  EXPECT_EQ(editor.url, item.request.url);
  EXPECT_EQ(editor.status, "");
  ASSERT_EQ(editor.headers.size(), 2u);
  EXPECT_EQ(editor.headers[1].name, "Accept");
  EXPECT_NE(editor.headers[0].id, editor.headers[1].id);
  EXPECT_EQ(editor.bodyText, R"({"name":"Ada","age":36})");
  EXPECT_TRUE(editor.pauseResponse);
  editor.method = "PUT";
  editor.load();
  EXPECT_EQ(editor.method, "PUT") << "a second load undoes no edit";

  // The rule deleted, or changed to another kind: the option starts off.
  EXPECT_FALSE(loaded(item).pauseResponse);
  InspectorRule block = breakpointRule(item.ruleID, true);
  block.action = InspectorRuleAction::block(403);
  EXPECT_FALSE(loaded(item, {block}).pauseResponse);
}

TEST(PauseEditorLoad, AResponseShowsItsStatusHeadersAndBody) {
  InspectorPauseEditor editor = loaded(heldResponse(404));
  EXPECT_EQ(editor.status, "404");
  ASSERT_EQ(editor.headers.size(), 1u);
  EXPECT_EQ(editor.headers[0].name, "Content-Type");
  EXPECT_EQ(editor.bodyText, "hello");
  EXPECT_EQ(editor.title(), "Response paused by breakpoint \"Checkout\"");
  EXPECT_EQ(editor.statusHint().message(), "Not Found");
  editor.status = "";
  EXPECT_FALSE(editor.statusHint().isValid);
  EXPECT_EQ(editor.statusHint().message(), "Not a status code; 404 Not Found goes out");
  editor.status = "299";
  EXPECT_EQ(editor.statusHint().message(), "Status, no standard reason phrase");
}

TEST(PauseEditorCountdown, CountsWholeSecondsUpAndSaysWhenTimedOut) {
  const InspectorPauseEditor editor = loaded(heldRequest());
  EXPECT_EQ(editor.countdownText(Date{1000}), "firefox waits. Times out in 60 s and continues unchanged.");
  EXPECT_EQ(editor.remainingSeconds(Date{1058.2}), 2);
  EXPECT_EQ(editor.remainingSeconds(Date{1059.5}), 1) << "the last second still shows 1";
  EXPECT_EQ(editor.countdownText(Date{1060}), "Timed out, continued unchanged.");
  EXPECT_EQ(editor.countdownText(Date{1200}), "Timed out, continued unchanged.");
}

TEST(PauseEditorBody, TextBinaryAndTooLargeBodies) {
  EXPECT_EQ(loaded(heldRequest()).bodyState(), InspectorPauseEditor::BodyState::text);
  const InspectorPauseEditor empty = loaded(heldRequest(""));
  EXPECT_EQ(empty.bodyState(), InspectorPauseEditor::BodyState::text) << "an empty body is text";
  EXPECT_EQ(empty.bodyText, "");

  InspectorPausedItem binary = heldRequest();
  binary.request.body = {0xff, 0xfe, 0x00, 0x41};
  binary.request.bodySize = 4;
  const InspectorPauseEditor binaryEditor = loaded(binary);
  EXPECT_EQ(binaryEditor.bodyState(), InspectorPauseEditor::BodyState::binary);
  EXPECT_EQ(binaryEditor.bodyNote(), "Binary body, 4 B. It goes on unchanged.");
  EXPECT_EQ(binaryEditor.editedBody(), binary.request.body);

  InspectorPausedItem large = heldRequest();
  large.request.bodyEditable = false;
  large.request.bodySize = 5'300'000;
  InspectorPauseEditor largeEditor = loaded(large);
  EXPECT_EQ(largeEditor.bodyNote(), "The body is 5.3 MB, too large to edit here. It goes on unchanged.")
      << "the whole size, not the bytes held";
  largeEditor.bodyText = "changed";
  EXPECT_EQ(largeEditor.editedBody(), large.request.body) << "a body that cannot be edited goes as held";
  EXPECT_FALSE(largeEditor.editedRequest().bodyEditable);
}

TEST(PauseEditorHeaders, MarksAddedAndChangedRowsAndSendsOnlyNamedOnes) {
  InspectorPauseEditor editor = loaded(heldRequest());
  editor.addHeader();
  EXPECT_EQ(editor.headerMark(editor.headers.back()), "added");
  EXPECT_EQ(editor.editedHeaders().size(), 2u) << "an empty row is not sent";
  editor.headers[0].name = "content-type";
  EXPECT_EQ(editor.headerMark(editor.headers[0]), std::nullopt) << "name case does not count";
  editor.headers[0].value += " ";
  EXPECT_EQ(editor.headerMark(editor.headers[0]), "changed");
  editor.headers.back().name = "  X-Trace\t";
  editor.headers.back().value = " 1";
  const std::vector<HTTPHeader> sent = editor.editedHeaders();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].name, "X-Trace");
  EXPECT_EQ(sent[2].value, " 1") << "values go as typed";
  editor.removeHeader(editor.headers[1].id);
  EXPECT_EQ(editor.editedHeaders().size(), 2u);
}

TEST(PauseEditorDecision, EachAnswerAndThePauseResponseFlag) {
  InspectorPausedItem item = heldRequest();
  InspectorPauseEditor editor = loaded(item, {breakpointRule(item.ruleID, true)});
  editor.method = "PATCH";
  editor.bodyText = "{}";

  InspectorPauseDecision send = editor.decision();
  EXPECT_EQ(send.action, Action::execute);
  ASSERT_TRUE(send.request.has_value());
  EXPECT_EQ(send.request->method, "PATCH");
  EXPECT_EQ(send.request->body, bytesOf("{}"));
  EXPECT_EQ(send.request->bodySize, item.request.bodySize);
  EXPECT_FALSE(send.response.has_value());
  EXPECT_TRUE(send.pauseResponse);

  editor.answer = Answer::delay;
  editor.setDelaySeconds(90);
  EXPECT_EQ(editor.delaySeconds, 60);
  editor.setDelaySeconds(0);
  EXPECT_EQ(editor.delaySeconds, 1);
  editor.setDelaySeconds(7);
  const InspectorPauseDecision delay = editor.decision();
  EXPECT_EQ(delay.action, Action::delay);
  EXPECT_EQ(delay.delaySeconds, 7.0);
  EXPECT_TRUE(delay.request.has_value());

  editor.answer = Answer::drop;
  const InspectorPauseDecision drop = editor.decision();
  EXPECT_EQ(drop.action, Action::drop);
  EXPECT_FALSE(drop.request || drop.response);
  EXPECT_TRUE(drop.pauseResponse);

  const InspectorPauseDecision plain = InspectorPauseEditor::plain(Action::continueUnchanged);
  EXPECT_EQ(plain, InspectorPauseDecision::unchanged());
}

TEST(PauseEditorDecision, AHeldResponseOffersNoMockAndNeverPausesAgain) {
  InspectorPauseEditor editor = loaded(heldResponse());
  EXPECT_EQ(editor.answers(), (std::vector<Answer>{Answer::send, Answer::drop, Answer::delay}));
  editor.pauseResponse = true;
  editor.status = "teapot";
  const InspectorPauseDecision decision = editor.decision();
  EXPECT_FALSE(decision.pauseResponse);
  ASSERT_TRUE(decision.response.has_value());
  EXPECT_EQ(decision.response->status, 200) << "an invalid status sends the held one";
  EXPECT_FALSE(decision.request.has_value());
  editor.status = " 201 ";
  EXPECT_EQ(editor.decision().response->status, 201);
}

TEST(PauseEditorDecision, TheMockResponse) {
  struct Case {
    const char* name;
    std::string status;
    std::string body;
    std::optional<InspectorPauseEditor::MockFile> file;
    std::int64_t wantStatus;
    std::vector<HTTPHeader> wantHeaders;
  };
  const std::vector<Case> cases{
      {"empty", "", "", std::nullopt, 200, {}},
      {"json object", "201", R"( {"ok":true} )", std::nullopt, 201, {{"Content-Type", "application/json"}}},
      {"json number", "200", "42\n", std::nullopt, 200, {{"Content-Type", "application/json"}}},
      {"plain text", "99", "hello", std::nullopt, 200, {}},
      {"png file",
       "200",
       "{}",
       InspectorPauseEditor::MockFile{"logo.PNG", bytesOf("{}")},
       200,
       {{"Content-Type", "image/png"}}},
      {"json in unknown file",
       "200",
       "",
       InspectorPauseEditor::MockFile{"answer.bin", bytesOf("[1]")},
       200,
       {{"Content-Type", "application/json"}}},
  };
  for (const Case& test : cases) {
    InspectorPauseEditor editor = loaded(heldRequest());
    editor.answer = Answer::mock;
    editor.mockStatus = test.status;
    editor.mockBody = test.body;
    editor.mockFile = test.file;
    const InspectorPauseDecision decision = editor.decision();
    EXPECT_EQ(decision.action, Action::mock) << test.name;
    EXPECT_FALSE(decision.request.has_value()) << test.name;
    ASSERT_TRUE(decision.response.has_value()) << test.name;
    EXPECT_EQ(decision.response->status, test.wantStatus) << test.name;
    EXPECT_EQ(decision.response->headers, test.wantHeaders) << test.name;
    const std::vector<std::uint8_t> body = test.file ? test.file->data : bytesOf(test.body);
    EXPECT_EQ(decision.response->body, body) << test.name;
    EXPECT_EQ(decision.response->bodySize, static_cast<std::int64_t>(body.size())) << test.name;
  }
}

TEST(PauseEditorRewrite, KeepsHeaderAndJSONEditsWithTheBreakpointsMatch) {
  InspectorPausedItem item = heldRequest();
  const InspectorRule breakpoint = breakpointRule(item.ruleID, false);
  InspectorPauseEditor editor = loaded(item, {breakpoint});
  editor.saveAsRewrite = true;
  editor.headers[1].value = "application/json";
  editor.bodyText = R"({"name":"Grace"})";
  const std::optional<InspectorRule> rule = editor.rewriteRule();
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->title, "Edits from Checkout");
  EXPECT_EQ(rule->match, breakpoint.match);
  EXPECT_TRUE(rule->enabled);
  const auto* rewrite = rule->action.as<InspectorRuleAction::Rewrite>();
  ASSERT_NE(rewrite, nullptr);
  ASSERT_EQ(rewrite->operations.size(), 2u) << "the removed member gives nothing";
  EXPECT_EQ(rewrite->operations[0].op, RewriteOperation::Op::setHeader("Accept", "application/json"));
  EXPECT_EQ(rewrite->operations[1].op, RewriteOperation::Op::setJSON("name", "\"Grace\""));

  editor.answer = Answer::mock;
  EXPECT_FALSE(editor.rewriteRule().has_value()) << "mock and drop save nothing";
  editor.answer = Answer::delay;
  EXPECT_TRUE(editor.rewriteRule().has_value());
}

TEST(PauseEditorRewrite, NoRuleForMethodOrURLEditsAndAMatchFromTheProgramWhenTheRuleIsGone) {
  InspectorPausedItem item = heldRequest();
  InspectorPauseEditor editor = loaded(item);
  editor.saveAsRewrite = true;
  editor.method = "PUT";
  editor.url = "https://shop.example/other";
  EXPECT_FALSE(editor.rewriteRule().has_value());
  EXPECT_EQ(editor.decision().request->url, "https://shop.example/other");

  editor.headers.pop_back();
  const std::optional<InspectorRule> byPath = editor.rewriteRule();
  ASSERT_TRUE(byPath.has_value());
  EXPECT_EQ(byPath->match.app, AppMatcher::path("/usr/lib/firefox/firefox"));
  EXPECT_FALSE(byPath->match.method.has_value());
  EXPECT_TRUE(byPath->match.host.empty() && byPath->match.path.empty());

  item.app.signingIdentifier = "org.mozilla.firefox";
  item.app.teamIdentifier = "MOZ";
  InspectorPauseEditor signedEditor = loaded(item);
  signedEditor.saveAsRewrite = true;
  signedEditor.headers.pop_back();
  EXPECT_EQ(signedEditor.rewriteRule()->match.app, AppMatcher::signedBy("org.mozilla.firefox", "MOZ"));
}

TEST(PauseEditorProblems, MethodsAndHeaderNamesMustBeTokensAndValuesHoldNoLineBreak) {
  struct Case {
    const char* name;
    std::function<void(InspectorPauseEditor&)> edit;
    bool problem;
  };
  const std::vector<Case> cases{
      {"as held", [](InspectorPauseEditor&) {}, false},
      {"custom method", [](InspectorPauseEditor& e) { e.method = "PROPFIND"; }, false},
      {"method with space", [](InspectorPauseEditor& e) { e.method = "GET /x"; }, true},
      {"empty method", [](InspectorPauseEditor& e) { e.method = " "; }, true},
      {"url with line break", [](InspectorPauseEditor& e) { e.url += "\r\nX-Evil: 1"; }, true},
      {"name with colon", [](InspectorPauseEditor& e) { e.headers[0].name = "X:Y"; }, true},
      {"value with LF", [](InspectorPauseEditor& e) { e.headers[0].value = "a\nInjected: 1"; }, true},
      {"value with NUL", [](InspectorPauseEditor& e) { e.headers[0].value = std::string("a\0b", 3); }, true},
      {"empty row", [](InspectorPauseEditor& e) { e.addHeader(); }, false},
  };
  for (const Case& test : cases) {
    InspectorPauseEditor editor = loaded(heldRequest());
    test.edit(editor);
    EXPECT_EQ(editor.problem().has_value(), test.problem) << test.name;
    if (test.problem) {
      editor.answer = Answer::drop;
      EXPECT_FALSE(editor.problem().has_value()) << test.name << ": a drop sends no edit";
    }
  }
}

TEST(PauseEditorMockFile, TakesAtMostTwoMebibytes) {
  testing::TempFolder folder;
  const auto write = [&](const char* name, std::size_t size) {
    std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
    return folder / name;
  };
  const std::optional<InspectorPauseEditor::MockFile> exact = readMockFile(write("exact.txt", 2'097'152));
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->name, "exact.txt");
  EXPECT_EQ(exact->data.size(), 2'097'152u);
  EXPECT_FALSE(readMockFile(write("over.txt", 2'097'153)).has_value());
  EXPECT_FALSE(readMockFile(folder / "missing.json").has_value());
  EXPECT_FALSE(readMockFile(folder.path()).has_value());
}

TEST(PausedQueueChips, PathOfTheURL) {
  EXPECT_EQ(urlPathText("https://shop.example/api/a%20b?debug=1#top"), "/api/a b");
  EXPECT_EQ(urlPathText("https://shop.example"), "");
  EXPECT_EQ(urlPathText("not a url at all%"), "not a url at all%");
}

}  // namespace
}  // namespace corvane
