// The answer readers on real-looking provider answers: Anthropic, chat-completions and responses
// streams (usage merged or replaced, tool names, the capped text, errors inside the stream) and
// their whole-document forms.

#include "corvane/app/inspector/data/AgentResponseSummary.hpp"

#include <gtest/gtest.h>

namespace corvane::AgentParser {
namespace {

Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Value::object();
}

std::vector<AgentSSEEvent> events(std::initializer_list<std::pair<const char*, std::string>> list) {
  std::vector<AgentSSEEvent> out;
  for (const auto& [name, data] : list) out.push_back(AgentSSEEvent{name, data});
  return out;
}

std::string anthropicDelta(const std::string& text) {
  Value event = parsed(R"({"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta"}})");
  event["delta"]["text"] = text;
  return json::write(event);
}

TEST(AgentAnthropicStream, AToolUseTurn) {
  const AgentResponseSummary s = anthropicStreamSummary(events({
      {"message_start", R"({"type": "message_start", "message": {"id": "msg_1", "model": "claude-sonnet-4-5-20250929",
         "usage": {"input_tokens": 10, "cache_read_input_tokens": 5, "output_tokens": 1}}})"},
      {"content_block_start",
       R"({"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}})"},
      {"content_block_delta", anthropicDelta("I'll read ")},
      {"ping", R"({"type": "ping"})"},
      {"content_block_delta", anthropicDelta("the file.")},
      {"content_block_delta",
       R"({"type": "content_block_delta", "delta": {"type": "input_json_delta", "partial_json": "{\"a"}})"},
      {"content_block_start",
       R"({"type": "content_block_start", "index": 1, "content_block": {"type": "tool_use", "name": "Read"}})"},
      {"content_block_start",
       R"({"type": "content_block_start", "index": 2, "content_block": {"type": "server_tool_use", "name": "web_search"}})"},
      {"message_delta",
       R"({"type": "message_delta", "delta": {"stop_reason": "tool_use"}, "usage": {"output_tokens": 42}})"},
      {"message_stop", R"({"type": "message_stop"})"},
  }));
  EXPECT_EQ(s.model, "claude-sonnet-4-5-20250929");
  EXPECT_EQ(s.usage, (AgentUsage{10, 42, 5, 0}));
  EXPECT_EQ(s.stopReason, "tool_use");
  EXPECT_EQ(s.toolCalls, (std::vector<std::string>{"Read", "web_search"}));
  EXPECT_EQ(s.text, "I'll read the file.");
  EXPECT_EQ(s.error, std::nullopt);
}

TEST(AgentAnthropicStream, EventsWithoutTypeAreReadByNameAndBadDataIsSkipped) {
  const AgentResponseSummary s = anthropicStreamSummary(events({
      {"message_start", R"({"message": {"model": "claude-haiku-4-5"}})"},
      {"content_block_start", R"({"content_block": {"type": "tool_use", "name": "Bash"}})"},
      {"content_block_delta", "not json"},
      {"content_block_delta", "[1, 2]"},
      {"message_delta", R"({"delta": {"stop_reason": "end_turn"}})"},
  }));
  EXPECT_EQ(s.model, "claude-haiku-4-5");
  EXPECT_EQ(s.toolCalls, (std::vector<std::string>{"Bash"}));
  EXPECT_EQ(s.stopReason, "end_turn");
  EXPECT_EQ(s.text, std::nullopt);
  EXPECT_EQ(anthropicStreamSummary(events({{"message", "garbage"}, {"message", "42"}})), AgentResponseSummary{});
}

TEST(AgentAnthropicStream, ErrorsInsideTheStream) {
  const AgentResponseSummary overloaded = anthropicStreamSummary(
      events({{"error", R"({"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}})"}}));
  EXPECT_EQ(overloaded.error,
            (AgentError{AgentErrorKind::overloaded, std::nullopt, "overloaded_error", "Overloaded", std::nullopt}));
  const AgentResponseSummary odd = anthropicStreamSummary(events({{"error", R"({"type": "error"})"}}));
  EXPECT_EQ(odd.error, (AgentError{AgentErrorKind::stream, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(AgentStreamText, GrowsUntilItPassesTheMark) {
  const std::string a300(300, 'a');
  const std::string b150(150, 'b');
  const AgentResponseSummary three = anthropicStreamSummary(events({
      {"content_block_delta", anthropicDelta(a300)},
      {"content_block_delta", anthropicDelta(b150)},
      {"content_block_delta", anthropicDelta(std::string(10, 'c'))},
  }));
  EXPECT_EQ(three.text, a300 + b150);
  const AgentResponseSummary big = anthropicStreamSummary(events({
      {"content_block_delta", anthropicDelta(std::string(1000, 'x'))},
      {"content_block_delta", anthropicDelta("more")},
  }));
  EXPECT_EQ(big.text, std::string(1000, 'x'));
  // Characters, not bytes: 399 two-byte letters still take the next delta.
  std::string accents;
  for (int i = 0; i < 399; ++i) accents += "\u00e9";
  const AgentResponseSummary wide = anthropicStreamSummary(events({
      {"content_block_delta", anthropicDelta(accents)},
      {"content_block_delta", anthropicDelta("!")},
      {"content_block_delta", anthropicDelta("?")},
  }));
  EXPECT_EQ(wide.text, accents + "!");
}

TEST(AgentChatStream, UsageFromTheClosingChunkAndToolCallNames) {
  const AgentResponseSummary s = chatStreamSummary(events({
      {"message",
       R"({"id": "c1", "model": "gpt-4.1-2025-04-14", "choices": [{"index": 0, "delta": {"role": "assistant", "content": "Hel"}}], "usage": null})"},
      {"message", R"({"model": "gpt-4.1-2025-04-14", "choices": [{"delta": {"content": "lo"}}]})"},
      {"message",
       R"({"choices": [{"delta": {"tool_calls": [{"index": 0, "id": "call_1", "function": {"name": "read_file", "arguments": ""}}]}}]})"},
      {"message",
       R"({"choices": [{"delta": {"tool_calls": [{"index": 0, "function": {"arguments": "{\"p"}}, {"function": {"name": ""}}]}}]})"},
      {"message", R"({"choices": [{"delta": {}, "finish_reason": "tool_calls"}]})"},
      {"message",
       R"({"choices": [], "usage": {"prompt_tokens": 120, "completion_tokens": 30, "prompt_tokens_details": {"cached_tokens": 100}}})"},
      {"message", "[DONE]"},
  }));
  EXPECT_EQ(s.model, "gpt-4.1-2025-04-14");
  EXPECT_EQ(s.text, "Hello");
  EXPECT_EQ(s.toolCalls, (std::vector<std::string>{"read_file"}));
  EXPECT_EQ(s.stopReason, "tool_calls");
  EXPECT_EQ(s.usage, (AgentUsage{20, 30, 100, 0}));
}

TEST(AgentChatStream, ErrorChunks) {
  EXPECT_EQ(
      chatStreamSummary(events({{"message", R"({"error": {"type": "tokens_rate_limit", "message": "slow"}})"}})).error,
      (AgentError{AgentErrorKind::rateLimit, std::nullopt, "tokens_rate_limit", "slow", std::nullopt}));
  EXPECT_EQ(chatStreamSummary(events({{"message", R"({"error": {"code": "weird", "message": "?"}})"}})).error,
            (AgentError{AgentErrorKind::stream, std::nullopt, "weird", "?", std::nullopt}));
}

TEST(AgentResponsesStream, CreatedItemsAndTheFinalObject) {
  const AgentResponseSummary s = responsesStreamSummary(events({
      {"response.created",
       R"({"type": "response.created", "response": {"model": "gpt-5-codex", "status": "in_progress"}})"},
      {"response.output_item.added", R"({"type": "response.output_item.added", "item": {"type": "reasoning"}})"},
      {"response.output_text.delta", R"({"type": "response.output_text.delta", "delta": "Running "})"},
      {"response.output_text.delta", R"({"type": "response.output_text.delta", "delta": "ls."})"},
      {"response.output_item.added",
       R"({"type": "response.output_item.added", "item": {"type": "function_call", "name": "shell"}})"},
      {"response.output_item.added", R"({"type": "response.output_item.added", "item": {"type": "local_shell_call"}})"},
      {"response.output_item.added",
       R"({"type": "response.output_item.added", "item": {"type": "custom_tool_call", "name": "apply_patch"}})"},
      {"response.completed", R"({"type": "response.completed", "response": {"status": "completed",
         "output": [{"type": "function_call", "name": "unused"}, {"type": "message", "content": [{"text": "ignored"}]}],
         "usage": {"input_tokens": 900, "output_tokens": 40, "input_tokens_details": {"cached_tokens": 600}}}})"},
  }));
  EXPECT_EQ(s.model, "gpt-5-codex");
  EXPECT_EQ(s.toolCalls, (std::vector<std::string>{"shell", "shell", "apply_patch"}));
  EXPECT_EQ(s.text, "Running ls.");
  EXPECT_EQ(s.stopReason, "completed");
  EXPECT_EQ(s.usage, (AgentUsage{300, 40, 600, 0}));
}

TEST(AgentResponsesStream, IncompleteFailedAndErrorEvents) {
  const AgentResponseSummary cut = responsesStreamSummary(events({
      {"message", R"({"type": "response.in_progress", "response": {"model": "gpt-5"}})"},
      {"message", R"({"type": "response.incomplete", "response": {"model": "gpt-5-2025-08-07", "status": "incomplete",
         "incomplete_details": {"reason": "max_output_tokens"}}})"},
  }));
  EXPECT_EQ(cut.model, "gpt-5-2025-08-07");
  EXPECT_EQ(cut.stopReason, "max_output_tokens");

  const AgentResponseSummary failed = responsesStreamSummary(events({
      {"message", R"({"type": "error", "code": "rate_limit_exceeded", "message": "Rate limit reached"})"},
      {"message", R"({"type": "response.failed", "response": {"status": "failed", "error": null}})"},
  }));
  EXPECT_EQ(failed.error, (AgentError{AgentErrorKind::rateLimit, std::nullopt, "rate_limit_exceeded",
                                      "Rate limit reached", std::nullopt}));
  EXPECT_EQ(failed.stopReason, "failed");

  const AgentResponseSummary nested = responsesStreamSummary(events({
      {"message", R"({"type": "error", "error": {"type": "server_error", "message": "boom"}})"},
      {"message",
       R"({"type": "response.failed", "response": {"status": "failed", "error": {"code": "server_error", "message": "final"}}})"},
  }));
  EXPECT_EQ(nested.error, (AgentError{AgentErrorKind::server, std::nullopt, "server_error", "final", std::nullopt}));
}

TEST(AgentDocuments, AnthropicMessage) {
  const AgentResponseSummary s = anthropicResponseSummary(parsed(R"({
    "id": "msg_2", "type": "message", "role": "assistant", "model": "claude-opus-4-1-20250805",
    "content": [{"type": "thinking", "thinking": "..."}, {"type": "text", "text": "First."},
                {"type": "tool_use", "id": "t1", "name": "Edit", "input": {}}, {"type": "text", "text": "Second."}],
    "stop_reason": "tool_use",
    "usage": {"input_tokens": 3, "cache_creation_input_tokens": 2000, "cache_read_input_tokens": 18000, "output_tokens": 120}})"));
  EXPECT_EQ(s.model, "claude-opus-4-1-20250805");
  EXPECT_EQ(s.text, "First.");
  EXPECT_EQ(s.toolCalls, (std::vector<std::string>{"Edit"}));
  EXPECT_EQ(s.stopReason, "tool_use");
  EXPECT_EQ(s.usage, (AgentUsage{3, 120, 18000, 2000}));
  EXPECT_EQ(s.error, std::nullopt);
}

TEST(AgentDocuments, ChatCompletionReadsOnlyTheFirstChoice) {
  const AgentResponseSummary s = chatResponseSummary(parsed(R"({
    "model": "deepseek-chat",
    "choices": [{"message": {"content": "one", "tool_calls": [{"function": {"name": ""}}, {"function": {"name": "grep"}}, {"id": "x"}]},
                 "finish_reason": "tool_calls"},
                {"message": {"content": "two"}, "finish_reason": "stop"}],
    "usage": {"prompt_tokens": 50, "completion_tokens": 5}})"));
  EXPECT_EQ(s.model, "deepseek-chat");
  EXPECT_EQ(s.text, "one");
  EXPECT_EQ(s.stopReason, "tool_calls");
  EXPECT_EQ(s.toolCalls, (std::vector<std::string>{"", "grep"}));
  EXPECT_EQ(s.usage, (AgentUsage{50, 5, 0, 0}));
}

TEST(AgentDocuments, ResponsesObject) {
  const AgentResponseSummary s = responsesResponseSummary(parsed(R"({
    "model": "gpt-5", "status": "completed",
    "output": [{"type": "reasoning"}, {"type": "message", "content": [{"type": "output_text", "text": "a"}, {"type": "output_text", "text": "b"}]},
               {"type": "message", "content": "later"}, {"type": "local_shell_call"}, {"name": "no type"}],
    "usage": {"input_tokens": 10, "output_tokens": 2}, "error": null})"));
  EXPECT_EQ(s.text, "a\nb");
  EXPECT_EQ(s.toolCalls, (std::vector<std::string>{"shell"}));
  EXPECT_EQ(s.stopReason, "completed");
  EXPECT_EQ(s.error, std::nullopt);
  // A first message without text parts gives an empty text, not an absent one.
  EXPECT_EQ(
      responsesResponseSummary(parsed(R"({"output": [{"type": "message", "content": [{"type": "refusal"}]}]})")).text,
      "");
  EXPECT_EQ(responsesResponseSummary(parsed(R"({"error": {"code": "server_error", "message": "x"}})")).error,
            (AgentError{AgentErrorKind::server, std::nullopt, "server_error", "x", std::nullopt}));
}

}  // namespace
}  // namespace corvane::AgentParser
