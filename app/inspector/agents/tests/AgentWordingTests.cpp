// The words of one agent call: outcome tags, stop labels, error summaries, headlines, snippets and
// the number formats, each a table of cases.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "AgentCallBuilder.hpp"
#include "corvane/app/inspector/agents/AgentWording.hpp"

namespace corvane {
namespace {

using testing::callAt;

TEST(AgentOutcomeTest, FirstRuleThatAppliesDecides) {
  struct Case {
    const char* name;
    AgentCall call;
    AgentOutcome::Case kind;
    std::optional<std::string> tag;
  };
  AgentCall failed = callAt(0);
  failed.response.error = AgentError{AgentErrorKind::rateLimit, 429, {}, {}, {}};
  failed.response.toolCalls = {"Read"};
  AgentCall counting = callAt(0);
  counting.endpoint = AgentEndpoint::countTokens;
  counting.response.toolCalls = {"Read"};
  counting.response.stopReason = "end_turn";
  AgentCall tools = callAt(0);
  tools.response.toolCalls = {"Read", "Read", "Edit"};
  AgentCall four = callAt(0);
  four.response.toolCalls = {"Read", "Edit", "Bash", "Grep"};
  AgentCall three = callAt(0);
  three.response.toolCalls = {"A", "B", "C"};
  AgentCall shouted = callAt(0);
  shouted.response.stopReason = "END_TURN";
  AgentCall openProgress = callAt(0);
  openProgress.response.stopReason = "in_progress";
  openProgress.isComplete = false;
  AgentCall doneProgress = openProgress;
  doneProgress.isComplete = true;
  AgentCall other = callAt(0);
  other.response.stopReason = "budget_spent";

  const std::vector<Case> cases = {
      {"error wins over tools", failed, AgentOutcome::Case::error, "error"},
      {"token counting", counting, AgentOutcome::Case::none, std::nullopt},
      {"distinct tools in order", tools, AgentOutcome::Case::tools, "Read, Edit"},
      {"four tools", four, AgentOutcome::Case::tools, "Read, Edit +2"},
      {"three tools", three, AgentOutcome::Case::tools, "A, B +1"},
      {"stop in capitals", shouted, AgentOutcome::Case::stop, "end turn"},
      {"still open", openProgress, AgentOutcome::Case::running, "running"},
      {"complete without label", doneProgress, AgentOutcome::Case::none, std::nullopt},
      {"unknown reason", other, AgentOutcome::Case::stop, "budget spent"},
  };
  for (const Case& c : cases) {
    const AgentOutcome result = outcome(c.call);
    EXPECT_EQ(result.kind, c.kind) << c.name;
    EXPECT_EQ(result.tagText(), c.tag) << c.name;
  }
  EXPECT_EQ(outcome(tools).tools, (std::vector<std::string>{"Read", "Edit"}));
  AgentOutcome readEdit{AgentOutcome::Case::tools, {"Read", "Edit"}, {}};
  AgentOutcome editRead{AgentOutcome::Case::tools, {"Edit", "Read"}, {}};
  EXPECT_NE(readEdit, editRead);
}

TEST(AgentStopReasonTest, LabelsByTable) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt},
      {"queued", std::nullopt},
      {"in_progress", std::nullopt},
      {"stop", "end turn"},
      {"completed", "end turn"},
      {"length", "max tokens"},
      {"max_output_tokens", "max tokens"},
      {"stop_sequence", "stop sequence"},
      {"content_filter", "refusal"},
      {"pause_turn", "pause turn"},
      {"function_call", "tool use"},
      {"model_context_window_exceeded", "context full"},
      {"Safety_Block", "safety block"},
  };
  for (const auto& [reason, label] : cases) EXPECT_EQ(stopReasonLabel(reason), label) << reason;
}

TEST(AgentErrorSummaryTest, HeadByKindAndRoundedRetry) {
  struct Case {
    AgentError error;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{AgentErrorKind::rateLimit, {}, {}, {}, 2.5}, "429 rate limit, retry after 3 s"},
      {{AgentErrorKind::rateLimit, {}, {}, {}, -2.5}, "429 rate limit, retry after -3 s"},
      {{AgentErrorKind::overloaded, {}, {}, {}, {}}, "529 overloaded"},
      {{AgentErrorKind::client, 400, {}, "ignored message", {}}, "400 request error"},
      {{AgentErrorKind::client, {}, "invalid_request_error", {}, {}}, "4xx invalid_request_error"},
      {{AgentErrorKind::client, 400, "", {}, {}}, "400 "},
      {{AgentErrorKind::server, {}, {}, {}, {}}, "5xx server error"},
      {{AgentErrorKind::server, 503, {}, {}, 10.0}, "503 server error, retry after 10 s"},
      {{AgentErrorKind::stream, {}, {}, {}, {}}, "stream error"},
      {{AgentErrorKind::stream, {}, "overloaded_error", {}, {}}, "stream error, overloaded_error"},
      {{AgentErrorKind::stream, {}, "", {}, {}}, "stream error, "},
      // A wait that cannot be written as a whole number is left out rather than wrapped.
      {{AgentErrorKind::rateLimit, {}, {}, {}, std::numeric_limits<double>::infinity()}, "429 rate limit"},
      {{AgentErrorKind::rateLimit, {}, {}, {}, std::nan("")}, "429 rate limit"},
      {{AgentErrorKind::rateLimit, {}, {}, {}, 1e300}, "429 rate limit"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorSummary(c.error), c.text);
}

TEST(AgentHeadlineTest, FirstRuleThatAppliesDecides) {
  struct Case {
    const char* name;
    AgentCall call;
    std::string headline;
  };
  AgentCall failed = callAt(0);
  failed.response.error = AgentError{AgentErrorKind::client, 400, {}, {}, {}};
  failed.request.userText = "hello";
  AgentCall counting = callAt(0);
  counting.endpoint = AgentEndpoint::countTokens;
  counting.request.userText = "hello";
  AgentCall threeResults = callAt(0);
  threeResults.request.toolResults = {{"A", "a.txt", 10, false}, {"B", "b.txt", 2000, true}, {"C", {}, 0, false}};
  threeResults.request.userText = "ignored";
  AgentCall unnamed = callAt(0);
  unnamed.request.toolResults = {{"tool", {}, 0, false}};
  AgentCall emptyTarget = callAt(0);
  emptyTarget.request.toolResults = {{"Bash", "", 5, false}};
  AgentCall user = callAt(0);
  user.request.userText = "Fix the build\n\nthen run tests";
  user.response.toolCalls = {"Read"};
  AgentCall blankUser = callAt(0);
  blankUser.request.userText = " \n\r\n ";
  blankUser.response.toolCalls = {"Read"};
  AgentCall asked = callAt(0);
  asked.response.toolCalls = {"Read", "Read", "Edit"};
  AgentCall answered = callAt(0);
  answered.response.text = "Done.";
  const std::vector<Case> cases = {
      {"error", failed, "400 request error"},
      {"count tokens", counting, "Count tokens"},
      {"last two results", threeResults, "Result of B b.txt, 2.0 kB; Result of C and 1 more"},
      {"unnamed result", unnamed, "Tool result, 0 B"},
      {"empty target", emptyTarget, "Result of Bash, 5 B"},
      {"user text", user, "Fix the build then run tests"},
      {"blank user text wins", blankUser, ""},
      {"asked for tools", asked, "Asked for Read, Read, Edit"},
      {"answer text", answered, "Done."},
      {"nothing", callAt(0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(headline(c.call), c.headline) << c.name;
}

TEST(AgentSnippetTest, JoinsLinesTrimsAndCutsByCharacters) {
  const std::string hundredForty(140, 'x');
  EXPECT_EQ(snippet(hundredForty, 140), hundredForty);
  EXPECT_EQ(snippet(hundredForty + "y", 140), hundredForty + "...");
  EXPECT_EQ(snippet("one\n\ntwo\r\nthree\u2028four", 140), "one two three four");
  EXPECT_EQ(snippet("\t  inner  blanks stay \t", 140), "inner  blanks stay");
  // Characters, not bytes: an accented letter made of two code points counts once.
  EXPECT_EQ(snippet("e\u0301e\u0301e\u0301", 2), "e\u0301e\u0301...");
  EXPECT_EQ(snippet("\u00e9\u00e9", 2), "\u00e9\u00e9");
  EXPECT_EQ(snippet("abc", 0), "...");
}

TEST(AgentNumberTextTest, SizesTokensAndCosts) {
  // The user's locale never changes the decimal separator.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  (void)std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const std::vector<std::pair<std::int64_t, std::string>> bytes = {
      {0, "0 B"}, {999, "999 B"}, {1000, "1.0 kB"}, {999'999, "1000.0 kB"}, {1'000'000, "1.0 MB"}, {-5, "-5 B"}};
  for (const auto& [n, text] : bytes) EXPECT_EQ(byteSizeText(n), text) << n;
  const std::vector<std::pair<std::int64_t, std::string>> tokens = {
      {999, "999"}, {1500, "1.5 k"}, {999'999, "1000.0 k"}, {1'234'567, "1.23 M"}};
  for (const auto& [n, text] : tokens) EXPECT_EQ(tokenCountText(n), text) << n;
  const std::vector<std::pair<std::optional<double>, std::string>> costs = {
      {std::nullopt, "-"}, {0.0, "0.00 USD"},     {0.0049, "0.005 USD"},
      {0.01, "0.01 USD"},  {12.345, "12.35 USD"}, {-0.004, "-0.00 USD"}};
  for (const auto& [n, text] : costs) EXPECT_EQ(costText(n), text);
  (void)std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace corvane
