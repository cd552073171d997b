// Reading one coding-agent call from its recorded exchange, as the analysis does each time the
// session is recorded anew: a long Claude Code conversation (about 1 MB of request, 60 turns of
// tool use and file reads) with a streamed answer of 2 000 text deltas, and the same answer as
// captured event frames; then the largest call the analysis reads whole, a 1 MiB request with a
// 1 MiB streamed answer (BM_OneMiBEach), beside the floor for those bytes: one bare parse of the
// request and the stream cut into events (BM_FloorOneMiBEach). The aim is under 15 ms a call,
// off the main thread, so a busy agent session never holds up the analysis's pull loop. Measured
// here (RelWithDebInfo, pinned to one of 15 shared cores, medians of 5): 1 MiB each 14.1 ms
// against a floor of 12.2 ms, nearly all of it nlohmann reading the request; it took 34.9 ms while
// every text delta was parsed whole.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/data/AgentParser.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/shared/inspector/AgentSSEEvent.hpp"

namespace {

using corvane::InspectorSession;
using corvane::StreamFrame;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

constexpr std::size_t mebibyte = 1'048'576;

// `turns` rounds of a file read; 0: as many as make the body reach `atLeast` bytes.
std::string requestBody(int turns = 60, std::size_t atLeast = 0) {
  std::string body =
      R"({"model":"claude-sonnet-4-5","max_tokens":32000,"stream":true,"system":[{"type":"text","text":")";
  body += std::string(20'000, 's') + "\\nPrimary working directory: /home/dev/project\"}],";
  body += R"("tools":[)";
  for (int i = 0; i < 20; ++i) body += std::string(i ? "," : "") + R"({"name":"Tool)" + std::to_string(i) + R"("})";
  body += R"(],"messages":[{"role":"user","content":"fix the failing tests"})";
  const std::string content(16'000, 'c');
  for (int turn = 0; turns > 0 ? turn < turns : body.size() + 2 < atLeast; ++turn) {
    const std::string id = "toolu_" + std::to_string(turn);
    body += R"(,{"role":"assistant","content":[{"type":"text","text":"Reading."},{"type":"tool_use","id":")" + id +
            R"(","name":"Read","input":{"file_path":"/home/dev/project/src/file)" + std::to_string(turn % 25) +
            R"(.cpp"}}]},{"role":"user","content":[{"type":"tool_result","tool_use_id":")" + id + R"(","content":")" +
            content + R"("}]})";
  }
  body += "]}";
  return body;
}

std::string textDelta(int i) {
  return R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"word )" + std::to_string(i) +
         R"( "}})";
}

std::vector<std::string> eventTexts(int deltas = 2'000) {
  std::vector<std::string> events;
  events.push_back(
      R"({"type":"message_start","message":{"model":"claude-sonnet-4-5-20250929","usage":{"input_tokens":12,"cache_read_input_tokens":90000,"output_tokens":1}}})");
  for (int i = 0; i < deltas; ++i) events.push_back(textDelta(i));
  events.push_back(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":4000}})");
  return events;
}

// The stream as the API sends it: each event named, its data one JSON object.
std::string streamText(const std::vector<std::string>& events) {
  std::string stream;
  for (const std::string& event : events) stream += "event: content_block_delta\ndata: " + event + "\n\n";
  return stream;
}

// Text deltas enough for `atLeast` bytes of stream.
std::vector<std::string> eventTextsOf(std::size_t atLeast) {
  std::vector<std::string> events = eventTexts(0);
  std::size_t size = streamText(events).size();
  for (int i = 0; size < atLeast; ++i) {
    events.insert(events.end() - 1, textDelta(i));
    size += streamText({events[events.size() - 2]}).size();
  }
  return events;
}

InspectorSession session(bool frames, const std::string& request = requestBody(),
                         const std::vector<std::string>& events = eventTexts()) {
  InspectorSession s;
  s.serverName = "api.anthropic.com";
  s.phase = corvane::SessionPhase::complete;
  s.pid = 4000;
  s.request = corvane::HTTPRequestRecord{"POST",
                                         "/v1/messages?beta=true",
                                         "HTTP/1.1",
                                         {{"Content-Type", "application/json"}},
                                         {static_cast<std::int64_t>(request.size()), std::nullopt, bytes(request)}};
  const std::string stream = streamText(events);
  std::vector<StreamFrame> captured;
  for (const std::string& event : events) {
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

void run(benchmark::State& state, const InspectorSession& s) {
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

void BM_StreamInBody(benchmark::State& state) { run(state, session(false)); }
void BM_StreamInFrames(benchmark::State& state) { run(state, session(true)); }

void BM_OneMiBEach(benchmark::State& state) {
  const InspectorSession s = session(false, requestBody(0, mebibyte), eventTextsOf(mebibyte));
  if (s.request->body.data.size() < mebibyte || s.response->body.data.size() < mebibyte) {
    state.SkipWithError("the call is smaller than asked");
  }
  run(state, s);
}

void BM_FloorOneMiBEach(benchmark::State& state) {
  const std::string request = requestBody(0, mebibyte);
  const std::string stream = streamText(eventTextsOf(mebibyte));
  for (auto _ : state) {
    auto parsed = corvane::json::parse(request);
    auto events = corvane::AgentSSEEvent::parse(stream);
    if (!parsed || events.size() < 2) state.SkipWithError("the bytes were not read");
    benchmark::DoNotOptimize(parsed);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (request.size() + stream.size())));
}

}  // namespace

BENCHMARK(BM_StreamInBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamInFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneMiBEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorOneMiBEach)->Unit(benchmark::kMillisecond);
