// What the request readers take from real-looking request bodies of each format: model, limits,
// system prompt, tools, the user's words, the tool results sent back, the files read and the
// working directory; and the tool-use rules (targets, shell commands, file reads).

#include "corvane/app/inspector/data/AgentRequestSummary.hpp"

#include <gtest/gtest.h>

namespace corvane::AgentParser {
namespace {

Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Value::object();
}

// An Anthropic body whose last user message returns `result` for a call of `tool` with `input`.
Value anthropicWithResult(std::string_view tool, std::string_view input, std::string_view result) {
  return parsed(std::string(R"({"model": "claude-sonnet-4-5", "messages": [
      {"role": "user", "content": "look at it"},
      {"role": "assistant", "content": [{"type": "tool_use", "id": "toolu_1", "name": ")") +
                std::string(tool) + R"(", "input": )" + std::string(input) + R"(}]},
      {"role": "user", "content": [)" +
                std::string(result) + "]}]}");
}

TEST(AgentRequestAnthropic, ARealisticClaudeCodeRequest) {
  const Value body = parsed(R"j({
    "model": "claude-sonnet-4-5-20250929", "max_tokens": 32000, "stream": true,
    "system": [{"type": "text", "text": "You are Claude Code."},
               {"type": "text", "text": "Primary working directory: /home/ana/corvane\nIs a git repo: yes"},
               {"type": "image"}],
    "tools": [{"name": "Read"}, {"name": "Edit"}, {"name": "Bash"}],
    "messages": [
      {"role": "user", "content": [{"type": "text", "text": "<system-reminder>ctx</system-reminder>"},
                                   {"type": "text", "text": "Why does the build fail?"}]},
      {"role": "assistant", "content": [{"type": "text", "text": "Let me read it."},
        {"type": "tool_use", "id": "toolu_01", "name": "Read", "input": {"file_path": "/home/ana/corvane/CMakeLists.txt"}},
        {"type": "tool_use", "id": "toolu_02", "name": "Bash", "input": {"command": "ninja -C build", "description": "Build"}}]},
      {"role": "user", "content": [
        {"type": "tool_result", "tool_use_id": "toolu_01", "content": "cmake_minimum_required(VERSION 3.25)"},
        {"type": "tool_result", "tool_use_id": "toolu_02", "content": [{"type": "text", "text": "FAILED: x.o"}], "is_error": true}]}
    ]})j");
  const AgentRequestSummary s = anthropicRequestSummary(body);
  EXPECT_EQ(s.model, "claude-sonnet-4-5-20250929");
  EXPECT_EQ(s.maxTokens, 32000);
  EXPECT_TRUE(s.stream);
  EXPECT_EQ(s.systemBlocks, 3);
  EXPECT_EQ(
      s.systemBytes,
      std::string("You are Claude Code.\nPrimary working directory: /home/ana/corvane\nIs a git repo: yes").size());
  EXPECT_EQ(s.toolCount, 3);
  EXPECT_EQ(s.messageCount, 3);
  EXPECT_EQ(s.userText, std::nullopt);  // the last user message carries results
  ASSERT_EQ(s.toolResults.size(), 2u);
  EXPECT_EQ(s.toolResults[0], (AgentToolUse{"Read", "/home/ana/corvane/CMakeLists.txt", 36, true}));
  EXPECT_EQ(s.toolResults[1], (AgentToolUse{"Bash", "ninja -C build", 11, false}));
  EXPECT_EQ(s.files, (std::vector<AgentFileSent>{{"/home/ana/corvane/CMakeLists.txt", 36}}));
  EXPECT_EQ(s.workingDirectory, "/home/ana/corvane");
}

TEST(AgentRequestAnthropic, FileReadsAndErrorResults) {
  const std::string readInput = R"({"file_path": "/etc/hosts"})";
  const AgentRequestSummary ok = anthropicRequestSummary(anthropicWithResult(
      "READ", readInput, R"({"type": "tool_result", "tool_use_id": "toolu_1", "content": "127.0.0.1 localhost"})"));
  EXPECT_EQ(ok.toolResults, (std::vector<AgentToolUse>{{"READ", "/etc/hosts", 19, true}}));
  EXPECT_EQ(ok.files, (std::vector<AgentFileSent>{{"/etc/hosts", 19}}));

  const AgentRequestSummary failed = anthropicRequestSummary(anthropicWithResult(
      "Read", readInput,
      R"({"type": "tool_result", "tool_use_id": "toolu_1", "content": "no such file", "is_error": true})"));
  EXPECT_EQ(failed.toolResults.size(), 1u);
  EXPECT_TRUE(failed.toolResults[0].isFileRead);
  EXPECT_TRUE(failed.files.empty());

  // An image read counts its base64 data.
  const AgentRequestSummary image =
      anthropicRequestSummary(anthropicWithResult("Read", R"({"file_path": "/tmp/shot.png"})",
                                                  R"({"type": "tool_result", "tool_use_id": "toolu_1", "content": [
          {"type": "image", "source": {"type": "base64", "data": "iVBORw0KGgo="}}, {"type": "text", "text": "ok"}]})"));
  EXPECT_EQ(image.files, (std::vector<AgentFileSent>{{"/tmp/shot.png", 14}}));

  // A result for a call never made is named "tool" and reads no file.
  const AgentRequestSummary unknown = anthropicRequestSummary(
      anthropicWithResult("Read", readInput, R"({"type": "tool_result", "tool_use_id": "toolu_9", "content": "x"})"));
  EXPECT_EQ(unknown.toolResults, (std::vector<AgentToolUse>{{"tool", std::nullopt, 1, false}}));
  EXPECT_TRUE(unknown.files.empty());
}

TEST(AgentRequestAnthropic, APathReadTwiceKeepsItsFirstPlaceAndLargestSize) {
  const Value body = parsed(R"({"messages": [
    {"role": "assistant", "content": [{"type": "tool_use", "id": "a", "name": "Read", "input": {"file_path": "/a.txt"}},
                                      {"type": "tool_use", "id": "b", "name": "Read", "input": {"file_path": "/b.txt"}}]},
    {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "a", "content": ")" +
                            std::string(300, 'x') + R"("},
                                 {"type": "tool_result", "tool_use_id": "b", "content": "bb"}]},
    {"role": "assistant", "content": [{"type": "tool_use", "id": "c", "name": "Read", "input": {"file_path": "/a.txt"}}]},
    {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "c", "content": ")" +
                            std::string(1200, 'y') + R"("}]}
  ]})");
  const AgentRequestSummary s = anthropicRequestSummary(body);
  EXPECT_EQ(s.files, (std::vector<AgentFileSent>{{"/a.txt", 1200}, {"/b.txt", 2}}));
  // Only the last message's results are the request's.
  EXPECT_EQ(s.toolResults.size(), 1u);
}

TEST(AgentRequestAnthropic, UserTextAndHarnessText) {
  const AgentRequestSummary spaced = anthropicRequestSummary(parsed(R"({"system": "plain", "messages": [
      {"role": "user", "content": [{"type": "text", "text": "\n  <system-reminder>skip</system-reminder>"},
                                   {"type": "text", "text": "  keep my spaces"}]}]})"));
  EXPECT_EQ(spaced.userText, "  keep my spaces");
  EXPECT_EQ(spaced.systemBlocks, 1);
  EXPECT_EQ(spaced.systemBytes, 5);

  const AgentRequestSummary onlyHarness = anthropicRequestSummary(parsed(R"({"messages": [
      {"role": "user", "content": " <system-reminder>only</system-reminder>"}]})"));
  EXPECT_EQ(onlyHarness.userText, std::nullopt);

  const AgentRequestSummary assistantLast = anthropicRequestSummary(parsed(R"({"messages": [
      {"role": "user", "content": "hello <cwd> /srv/app </cwd>"},
      {"role": "assistant", "content": [{"type": "tool_use", "id": "t", "name": "Read", "input": {"file_path": "/x"}}]}]})"));
  EXPECT_EQ(assistantLast.userText, std::nullopt);
  EXPECT_TRUE(assistantLast.toolResults.empty());
  // The first user text is the fallback for the working directory.
  EXPECT_EQ(assistantLast.workingDirectory, "/srv/app");
}

TEST(AgentRequestAnthropic, AMessageListWithOneElementOfAnotherKindCountsAsAbsent) {
  const AgentRequestSummary s = anthropicRequestSummary(
      parsed(R"({"model": 7, "stream": "yes", "messages": [{"role": "user", "content": "hi"}, 3]})"));
  EXPECT_EQ(s, AgentRequestSummary{});
}

TEST(AgentRequestChat, ToolMessagesAfterTheLastAssistantTurn) {
  const Value body = parsed(R"({
    "model": "gpt-4.1", "max_completion_tokens": 500, "max_tokens": 100, "stream": true,
    "tools": [{"type": "function"}, {"type": "function"}],
    "messages": [
      {"role": "system", "content": "a"}, {"role": "developer", "content": [{"type": "text", "text": "b"}]},
      {"role": "user", "content": "Working directory: /home/bo/app\nopen the config"},
      {"role": "assistant", "content": null, "tool_calls": [
        {"id": "call_1", "type": "function", "function": {"name": "read_file", "arguments": "{\"path\": \"config.toml\"}"}},
        {"id": "call_2", "type": "function", "function": {"name": "run", "arguments": "ls -la"}},
        {"id": "call_3", "type": "function"}]},
      {"role": "tool", "tool_call_id": "call_1", "content": "port = 80"},
      {"role": "tool", "tool_call_id": "call_2", "content": "total 0"},
      {"role": "tool", "tool_call_id": "call_3", "content": "?"},
      {"role": "tool", "tool_call_id": "call_x", "content": "??"}
    ]})");
  const AgentRequestSummary s = chatRequestSummary(body);
  EXPECT_EQ(s.model, "gpt-4.1");
  EXPECT_EQ(s.maxTokens, 500);
  EXPECT_TRUE(s.stream);
  EXPECT_EQ(s.toolCount, 2);
  EXPECT_EQ(s.messageCount, 8);
  EXPECT_EQ(s.systemBlocks, 2);
  EXPECT_EQ(s.systemBytes, 2);
  EXPECT_EQ(s.userText, std::nullopt);
  EXPECT_EQ(s.toolResults, (std::vector<AgentToolUse>{{"read_file", "config.toml", 9, true},
                                                      {"run", "ls -la", 7, false},
                                                      {"tool", std::nullopt, 1, false},
                                                      {"tool", std::nullopt, 2, false}}));
  EXPECT_EQ(s.files, (std::vector<AgentFileSent>{{"config.toml", 9}}));
  EXPECT_EQ(s.workingDirectory, "/home/bo/app");
}

TEST(AgentRequestChat, AClosingUserMessageClearsResultsAndGivesTheText) {
  const AgentRequestSummary s = chatRequestSummary(parsed(R"({"max_tokens": 100, "messages": [
      {"role": "assistant", "tool_calls": [{"id": "c", "function": {"name": "cat", "arguments": {"path": "/a"}}}]},
      {"role": "tool", "tool_call_id": "c", "content": "abc"},
      {"role": "user", "content": [{"type": "text", "text": "thanks"}, {"type": "text", "text": "now fix it"}]}]})"));
  EXPECT_EQ(s.maxTokens, 100);
  EXPECT_TRUE(s.toolResults.empty());
  EXPECT_EQ(s.files, (std::vector<AgentFileSent>{{"/a", 3}}));
  EXPECT_EQ(s.userText, "thanks\nnow fix it");
}

TEST(AgentRequestResponses, CodexStyleInput) {
  const Value body = parsed(R"({
    "model": "gpt-5-codex", "instructions": "You are Codex.", "max_output_tokens": 4096, "stream": true,
    "tools": [{"type": "function", "name": "shell"}],
    "input": [
      {"type": "message", "role": "developer", "content": [{"type": "input_text", "text": "rules"}]},
      {"type": "message", "role": "user", "content": [{"type": "input_text", "text": "<environment_context><cwd>/home/cy/proj</cwd></environment_context>"}]},
      {"type": "message", "role": "user", "content": [{"type": "input_text", "text": "list files"}]},
      {"type": "function_call", "call_id": "call_a", "name": "shell", "arguments": "{\"command\": [\"bash\", \"-lc\", \"ls -la src\"]}"},
      {"type": "reasoning", "summary": []},
      {"type": "function_call_output", "call_id": "call_a", "output": "main.rs\nlib.rs"},
      {"type": "local_shell_call", "call_id": "call_b", "action": {"command": ["cat", "Cargo.toml"]}},
      {"type": "local_shell_call_output", "call_id": "call_b", "output": [{"type": "output_text", "text": "[package]"}]}
    ]})");
  const AgentRequestSummary s = responsesRequestSummary(body);
  EXPECT_EQ(s.model, "gpt-5-codex");
  EXPECT_EQ(s.maxTokens, 4096);
  EXPECT_EQ(s.systemBlocks, 2);
  EXPECT_EQ(s.systemBytes, std::string("You are Codex.rules").size());
  EXPECT_EQ(s.toolCount, 1);
  EXPECT_EQ(s.messageCount, 8);
  // The local shell call emptied the results before its own output.
  EXPECT_EQ(s.toolResults, (std::vector<AgentToolUse>{{"shell", "cat Cargo.toml", 9, false}}));
  EXPECT_EQ(s.userText, std::nullopt);
  EXPECT_EQ(s.workingDirectory, "/home/cy/proj");
}

TEST(AgentRequestResponses, PlainTextInputAndOtherItemTypes) {
  const AgentRequestSummary plain = responsesRequestSummary(parsed(R"({"input": "explain this repo"})"));
  EXPECT_EQ(plain.messageCount, 1);
  EXPECT_EQ(plain.userText, "explain this repo");
  EXPECT_TRUE(plain.toolResults.empty());
  EXPECT_EQ(plain.systemBlocks, 0);

  const AgentRequestSummary ending = responsesRequestSummary(parsed(R"({"input": [
      {"role": "user", "content": "go"},
      {"type": "function_call", "call_id": "f", "name": "read_file", "input": {"path": "/p"}},
      {"type": "web_search_call"},
      {"type": "function_call_output", "call_id": "f", "output": "data"}]})"));
  EXPECT_EQ(ending.toolResults, (std::vector<AgentToolUse>{{"read_file", "/p", 4, true}}));
  EXPECT_EQ(ending.files, (std::vector<AgentFileSent>{{"/p", 4}}));
  EXPECT_EQ(ending.userText, std::nullopt);

  // Harness text stays in the user's text for this format.
  const AgentRequestSummary harness =
      responsesRequestSummary(parsed(R"({"input": [{"role": "user", "content": "<user_instructions>x"}]})"));
  EXPECT_EQ(harness.userText, "<user_instructions>x");
}

TEST(AgentToolUses, TargetsShellCommandsAndFileReads) {
  struct Case {
    const char* name;
    const char* input;
    std::optional<std::string> target;
    bool fileRead;
  };
  const Case cases[] = {
      {"Read", R"({"file_path": "/a", "path": "/b"})", "/a", true},
      {"view", R"({"file_path": "", "path": "/b"})", "/b", true},
      {"Read", R"({"offset": 3})", std::nullopt, false},
      {"Bash", R"({"command": ["bash", "-lc", "make -j4 all"]})", "make -j4 all", false},
      {"Bash", R"({"command": ["/bin/zsh", "script.sh"]})", "/bin/zsh script.sh", false},
      {"Bash", R"({"command": ["bash", "run", "-x", "y"]})", "bash run -x y", false},
      {"Bash", R"({"command": [], "cmd": "ls"})", "ls", false},
      {"Bash", R"({"command": ["ls", 3], "description": "List"})", "List", false},
      {"Grep", R"({"pattern": "TODO"})", "TODO", false},
      {"str_replace_based_edit_tool", R"({"command": "view", "path": "/src/a.cpp"})", "/src/a.cpp", true},
      {"str_replace_based_edit_tool", R"({"command": "str_replace", "path": "/src/a.cpp"})", "/src/a.cpp", false},
      {"Edit", R"({"command": "view", "file_path": "/src/b.cpp"})", "/src/b.cpp", true},
      {"Edit", R"({"command": "view"})", "view", true},
      {"WebFetch", R"({"url": "https://example.com"})", "https://example.com", false},
      {"Tool", R"({"input": "x"})", "x", false},
      {"Tool", R"({"other": "x"})", std::nullopt, false},
  };
  for (const Case& one : cases) {
    const AgentToolUse use = toolUse(one.name, parsed(one.input), 5);
    EXPECT_EQ(use.name, one.name);
    EXPECT_EQ(use.target, one.target) << one.name << " " << one.input;
    EXPECT_EQ(use.isFileRead, one.fileRead) << one.name << " " << one.input;
    EXPECT_EQ(use.resultBytes, 5);
  }
  const std::string longPath = "/" + std::string(200, 'p');
  Value input = Value::object();
  input["file_path"] = longPath;
  EXPECT_EQ(toolUse("Read", input, 0).target, longPath.substr(0, 120) + "...");
}

TEST(AgentToolUses, ArgumentsHarnessTextAndResultSizes) {
  EXPECT_EQ(toolArguments(nullptr), Value::object());
  const Value v = parsed(R"({"o": {"a": 1}, "s": "{\"b\": 2}", "t": "echo hi", "l": "[1]", "n": 3,
                           "parts": [{"text": "héllo"}, {"source": {"data": "QUJD"}}, {"type": "x"}], "bad": [{"text": "a"}, 1]})");
  EXPECT_EQ(toolArguments(member(&v, "o")), parsed(R"({"a": 1})"));
  EXPECT_EQ(toolArguments(member(&v, "s")), parsed(R"({"b": 2})"));
  EXPECT_EQ(toolArguments(member(&v, "t")), parsed(R"({"input": "echo hi"})"));
  EXPECT_EQ(toolArguments(member(&v, "l")), parsed(R"({"input": "[1]"})"));
  EXPECT_EQ(toolArguments(member(&v, "n")), Value::object());
  EXPECT_EQ(toolResultBytes(member(&v, "t")), 7);
  EXPECT_EQ(toolResultBytes(member(&v, "parts")), 6 + 4);
  EXPECT_EQ(toolResultBytes(member(&v, "bad")), 0);
  EXPECT_EQ(toolResultBytes(member(&v, "n")), 0);
  EXPECT_TRUE(isHarnessText(" \n\t<environment_context>x"));
  EXPECT_FALSE(isHarnessText("see <system-reminder>"));
}

TEST(AgentWorkingDirectory, LabelsAndTags) {
  struct Case {
    const char* system;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Env:\nPrimary working directory: /Users/x/My<b>", "/Users/x/My"},
      {"cwd: /tmp/a b", "/tmp/a"},
      {"Working directory: relative/path", std::nullopt},
      {"<cwd>\n/srv/code\n</cwd>", "/srv/code"},
      {"Current working directory:/opt/w\n<cwd>/other</cwd>", "/opt/w"},
  };
  for (const Case& one : cases) {
    Value body = Value::object();
    body["system"] = one.system;
    EXPECT_EQ(anthropicRequestSummary(body).workingDirectory, one.expected) << one.system;
  }
}

}  // namespace
}  // namespace corvane::AgentParser
