// Reading one coding-agent call from its recorded exchange, as the analysis does each time the
// session is recorded anew: a long Claude Code conversation (about 1 MB of request, 60 turns of
// tool use and file reads) with a streamed answer of 2 000 text deltas, and the same answer as
// captured event frames. The aim is under 25 ms a call (about 15 ms here, nearly all of it reading
// the JSON), off the main thread, so a busy agent session never holds up the analysis's pull loop.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/AgentParser.hpp"

namespace {

using corvane::InspectorSession;
using corvane::StreamFrame;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string requestBody() {
  std::string body =
      R"({"model":"claude-sonnet-4-5","max_tokens":32000,"stream":true,"system":[{"type":"text","text":")";
  body += std::string(20'000, 's') + "\\nPrimary working directory: /home/dev/project\"}],";
  body += R"("tools":[)";
  for (int i = 0; i < 20; ++i) body += std::string(i ? "," : "") + R"({"name":"Tool)" + std::to_string(i) + R"("})";
  body += R"(],"messages":[{"role":"user","content":"fix the failing tests"})";
  const std::string content(16'000, 'c');
  for (int turn = 0; turn < 60; ++turn) {
    const std::string id = "toolu_" + std::to_string(turn);
    body += R"(,{"role":"assistant","content":[{"type":"text","text":"Reading."},{"type":"tool_use","id":")" + id +
            R"(","name":"Read","input":{"file_path":"/home/dev/project/src/file)" + std::to_string(turn % 25) +
            R"(.cpp"}}]},{"role":"user","content":[{"type":"tool_result","tool_use_id":")" + id + R"(","content":")" +
            content + R"("}]})";
  }
  body += "]}";
  return body;
}

std::vector<std::string> eventTexts() {
  std::vector<std::string> events;
  events.push_back(
      R"({"type":"message_start","message":{"model":"claude-sonnet-4-5-20250929","usage":{"input_tokens":12,"cache_read_input_tokens":90000,"output_tokens":1}}})");
  for (int i = 0; i < 2'000; ++i) {
    events.push_back(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"word )" +
                     std::to_string(i) + R"( "}})");
  }
  events.push_back(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":4000}})");
  return events;
}

InspectorSession session(bool frames) {
  InspectorSession s;
  s.serverName = "api.anthropic.com";
  s.phase = corvane::SessionPhase::complete;
  s.pid = 4000;
  const std::string request = requestBody();
  s.request = corvane::HTTPRequestRecord{"POST",
                                         "/v1/messages?beta=true",
                                         "HTTP/1.1",
                                         {{"Content-Type", "application/json"}},
                                         {static_cast<std::int64_t>(request.size()), std::nullopt, bytes(request)}};
  std::string stream;
  std::vector<StreamFrame> captured;
  for (const std::string& event : eventTexts()) {
    stream += "event: x\ndata: " + event + "\n\n";
    StreamFrame frame;
    frame.index = static_cast<std::int64_t>(captured.size());
    frame.direction = corvane::FrameDirection::received;
    frame.kind = corvane::FrameKind::sseEvent("x");
    frame.payload = bytes(event);
    captured.push_back(std::move(frame));
  }
  s.response = corvane::HTTPResponseRecord{
      200,
      "OK",
      {{"Content-Type", "text/event-stream"}},
      {static_cast<std::int64_t>(stream.size()), std::nullopt, frames ? std::vector<std::uint8_t>{} : bytes(stream)}};
  if (frames) s.frames = std::move(captured);
  return s;
}

void run(benchmark::State& state, bool frames) {
  const InspectorSession s = session(frames);
  const std::span<const StreamFrame> list =
      s.frames ? std::span<const StreamFrame>(*s.frames) : std::span<const StreamFrame>();
  for (auto _ : state) {
    auto call = corvane::AgentParser::agentCall(s, list);
    if (!call || call->request.files.size() != 25) state.SkipWithError("the call was not read");
    benchmark::DoNotOptimize(call);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          (s.request->body.size + s.response->body.size));
}

void BM_StreamInBody(benchmark::State& state) { run(state, false); }
void BM_StreamInFrames(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_StreamInBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamInFrames)->Unit(benchmark::kMillisecond);
