// The traffic parser on recorded exchanges as coding agents make them: routes by method, path and
// host; Anthropic messages streamed in the body or in captured frames, token counts, chat
// completions and responses streamed and not, gzip'd bodies, provider errors with their HTTP
// status and Retry-After, streams cut short, failed sessions, and traffic that is no agent call.

#include "corvane/app/inspector/data/AgentParser.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace corvane::AgentParser {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

Bytes gzipped(std::string_view text) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&s, text.size()) + 64);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

CapturedBody body(Bytes data) {
  CapturedBody made;
  made.size = static_cast<std::int64_t>(data.size());
  made.data = std::move(data);
  return made;
}

// One recorded exchange: a POST with a JSON body, answered unless the test removes the response.
struct Exchange {
  std::string host = "api.anthropic.com";
  std::string method = "POST";
  std::string path = "/v1/messages";
  std::string requestBody =
      R"({"model": "claude-sonnet-4-5", "max_tokens": 1024, "messages": [{"role": "user", "content": "hi"}]})";
  std::vector<HTTPHeader> requestHeaders{{"Content-Type", "application/json"}};
  std::int64_t status = 200;
  std::vector<HTTPHeader> responseHeaders{{"Content-Type", "application/json"}};
  std::string responseBody;
  SessionPhase phase = SessionPhase::complete;

  InspectorSession session() const {
    InspectorSession made;
    made.id = Uuid::random();
    made.sequence = 7;
    made.started = Date{780000000};
    made.app =
        AppIdentity{std::nullopt, std::nullopt, "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js", std::nullopt};
    made.pid = 3131;
    made.remote = RemoteEndpoint{"160.79.104.10", 443, std::nullopt};
    made.serverName = host;
    made.phase = phase;
    made.request = HTTPRequestRecord{method, path, "HTTP/1.1", requestHeaders, body(bytes(requestBody))};
    made.response = HTTPResponseRecord{status, "", responseHeaders, body(bytes(responseBody))};
    made.timing.firstResponseByte = 0.4;
    made.timing.completed = 3.5;
    return made;
  }
};

std::optional<AgentCall> parsed(const InspectorSession& session) {
  return agentCall(session,
                   session.frames ? std::span<const StreamFrame>(*session.frames) : std::span<const StreamFrame>());
}

const std::string anthropicStream =
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_01\",\"model\":\"claude-sonnet-4-5-20250929\","
    "\"usage\":{\"input_tokens\":12,\"cache_creation_input_tokens\":400,\"cache_read_input_tokens\":9000,\"output_"
    "tokens\":1}}}\n\n"
    "event: content_block_start\n"
    "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Reading it "
    "now.\"}}\n\n"
    "event: content_block_start\n"
    "data: "
    "{\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"tool_use\",\"id\":\"toolu_1\","
    "\"name\":\"Read\",\"input\":{}}}\n\n"
    "event: content_block_delta\n"
    "data: "
    "{\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{}\"}}"
    "\n\n"
    "event: message_delta\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"},\"usage\":{\"output_tokens\":77}}\n\n"
    "event: message_stop\n"
    "data: {\"type\":\"message_stop\"}\n\n";

AgentResponseSummary anthropicStreamResult() {
  AgentResponseSummary made;
  made.model = "claude-sonnet-4-5-20250929";
  made.usage = AgentUsage{12, 77, 9000, 400};
  made.stopReason = "tool_use";
  made.toolCalls = {"Read"};
  made.text = "Reading it now.";
  return made;
}

// The stream as the Inspector captures it: one received frame per event, sent frames between.
std::vector<StreamFrame> framesOf(const std::string& stream) {
  std::vector<StreamFrame> frames;
  std::size_t at = 0;
  std::int64_t index = 0;
  while (at < stream.size()) {
    const std::size_t end = stream.find("\n\n", at);
    const std::string block = stream.substr(at, end - at);
    at = end + 2;
    const std::size_t newline = block.find('\n');
    StreamFrame frame;
    frame.index = index++;
    frame.direction = FrameDirection::received;
    frame.kind = FrameKind::sseEvent(block.substr(7, newline - 7));
    frame.payload = bytes(block.substr(newline + 7));
    frame.size = static_cast<std::int64_t>(frame.payload.size());
    frames.push_back(frame);
  }
  StreamFrame sent;
  sent.index = index;
  sent.direction = FrameDirection::sent;
  sent.kind = FrameKind::sseEvent("message_start");
  sent.payload = bytes(R"({"type": "message_start", "message": {"model": "forged"}})");
  frames.insert(frames.begin() + 1, sent);
  return frames;
}

TEST(AgentRoutes, MethodPathAndHost) {
  using P = AgentProvider;
  using E = AgentEndpoint;
  struct Case {
    const char* host;
    const char* method;
    const char* path;
    std::optional<AgentRoute> expected;
  };
  const Case cases[] = {
      {"api.anthropic.com", "POST", "/v1/messages", AgentRoute{P::anthropic, E::messages}},
      {"api.anthropic.com", "post", "/v1/messages?beta=true", AgentRoute{P::anthropic, E::messages}},
      {"api.anthropic.com", "GET", "/v1/messages", std::nullopt},
      {"proxy.internal", "POST", "/anthropic/v1/messages/", AgentRoute{P::anthropic, E::messages}},
      {"x", "POST", "https://api.anthropic.com/v1/messages?beta=true", AgentRoute{P::anthropic, E::messages}},
      {"api.anthropic.com", "POST", "/v1/messages/count_tokens", AgentRoute{P::anthropic, E::countTokens}},
      {"api.anthropic.com", "POST", "/V1/messages", std::nullopt},
      {"api.anthropic.com", "POST", "/v1/models", std::nullopt},
      {"openrouter.ai", "POST", "/api/v1/chat/completions", AgentRoute{P::openAICompatible, E::chatCompletions}},
      {"localhost", "POST", "/chat/completions//", AgentRoute{P::openAICompatible, E::chatCompletions}},
      {"api.openai.com", "POST", "/v1/chat/completions", AgentRoute{P::openAI, E::chatCompletions}},
      {"API.OpenAI.com", "POST", "/v1/chat/completions", AgentRoute{P::openAI, E::chatCompletions}},
      {"api.openai.com", "POST", "/v1/responses", AgentRoute{P::openAI, E::responses}},
      {"gateway.example", "POST", "/responses", AgentRoute{P::openAICompatible, E::responses}},
      {"my.openai.azure.com", "POST", "/openai/responses?api-version=2025",
       AgentRoute{P::openAICompatible, E::responses}},
      {"chatgpt.com", "POST", "/backend-api/codex/responses", std::nullopt},
      {"api.openai.com", "POST", "/v1/embeddings", std::nullopt},
      {"api.openai.com", "POST", "/", std::nullopt},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(agentEndpoint(one.host, one.method, one.path), one.expected) << one.method << " " << one.host << one.path;
  }
}

TEST(AgentParser, ExchangesOfEachProviderAndEndpoint) {
  struct Case {
    const char* what;
    Exchange exchange;
    AgentProvider provider;
    AgentEndpoint endpoint;
    AgentResponseSummary response;
  };
  std::vector<Case> cases;
  {
    Exchange e;
    e.responseHeaders = {{"content-type", "text/event-stream; charset=utf-8"}};
    e.responseBody = anthropicStream;
    cases.push_back({"Anthropic stream in the body", e, AgentProvider::anthropic, AgentEndpoint::messages,
                     anthropicStreamResult()});
  }
  {
    Exchange e;
    e.path = "/v1/messages?beta=true";
    e.responseBody =
        R"({"id":"msg_2","type":"message","model":"claude-haiku-4-5","content":[{"type":"text","text":"Done."}],
                         "stop_reason":"end_turn","usage":{"input_tokens":5,"output_tokens":2}})";
    AgentResponseSummary r;
    r.model = "claude-haiku-4-5";
    r.usage = {5, 2, 0, 0};
    r.stopReason = "end_turn";
    r.text = "Done.";
    cases.push_back({"Anthropic document", e, AgentProvider::anthropic, AgentEndpoint::messages, r});
  }
  {
    Exchange e;
    e.path = "/v1/messages/count_tokens";
    e.responseBody = R"({"input_tokens": 2095})";
    AgentResponseSummary r;
    r.usage.input = 2095;
    cases.push_back({"token count", e, AgentProvider::anthropic, AgentEndpoint::countTokens, r});
    e.responseBody = R"({"tokens": 2095})";
    cases.push_back({"token count without its number", e, AgentProvider::anthropic, AgentEndpoint::countTokens, {}});
  }
  {
    Exchange e;
    e.host = "api.openai.com";
    e.path = "/v1/chat/completions";
    e.requestBody = R"({"model": "gpt-4.1", "messages": [{"role": "user", "content": "hi"}]})";
    e.responseBody = R"({"id":"chatcmpl-1","object":"chat.completion","model":"gpt-4.1-2025-04-14",
      "choices":[{"index":0,"message":{"role":"assistant","content":"Hello!"},"finish_reason":"stop"}],
      "usage":{"prompt_tokens":9,"completion_tokens":3,"prompt_tokens_details":{"cached_tokens":0}}})";
    AgentResponseSummary r;
    r.model = "gpt-4.1-2025-04-14";
    r.usage = {9, 3, 0, 0};
    r.stopReason = "stop";
    r.text = "Hello!";
    cases.push_back({"OpenAI chat document", e, AgentProvider::openAI, AgentEndpoint::chatCompletions, r});
  }
  {
    // A compatible host that streams with a JSON content type: the "data:" start decides.
    Exchange e;
    e.host = "openrouter.ai";
    e.path = "/api/v1/chat/completions";
    e.responseBody =
        "data: {\"model\":\"qwen/qwen3-coder\",\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n"
        ": keep-alive\n\n"
        "data: "
        "{\"model\":\"qwen/"
        "qwen3-coder\",\"choices\":[{\"delta\":{\"tool_calls\":[{\"function\":{\"name\":\"edit_file\"}}]},"
        "\"finish_reason\":\"tool_calls\"}]}\n\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":40,\"completion_tokens\":8}}\n\n"
        "data: [DONE]\n\n";
    AgentResponseSummary r;
    r.model = "qwen/qwen3-coder";
    r.usage = {40, 8, 0, 0};
    r.stopReason = "tool_calls";
    r.toolCalls = {"edit_file"};
    r.text = "Hi";
    cases.push_back({"compatible chat stream", e, AgentProvider::openAICompatible, AgentEndpoint::chatCompletions, r});
  }
  {
    Exchange e;
    e.host = "api.openai.com";
    e.path = "/v1/responses";
    e.requestBody = R"({"model": "gpt-5-codex", "input": "run the tests", "stream": true})";
    e.responseHeaders = {{"Content-Type", "text/event-stream"}};
    e.responseBody =
        "event: response.created\ndata: {\"type\":\"response.created\",\"response\":{\"model\":\"gpt-5-codex\"}}\n\n"
        "event: response.output_item.added\ndata: "
        "{\"type\":\"response.output_item.added\",\"item\":{\"type\":\"function_call\",\"name\":\"shell\"}}\n\n"
        "event: response.completed\ndata: {\"type\":\"response.completed\",\"response\":{\"status\":\"completed\","
        "\"usage\":{\"input_tokens\":5000,\"output_tokens\":60,\"input_tokens_details\":{\"cached_tokens\":4000}}}}"
        "\n\n";
    AgentResponseSummary r;
    r.model = "gpt-5-codex";
    r.usage = {1000, 60, 4000, 0};
    r.stopReason = "completed";
    r.toolCalls = {"shell"};
    cases.push_back({"responses stream", e, AgentProvider::openAI, AgentEndpoint::responses, r});
  }
  {
    Exchange e;
    e.host = "llm.corp.example";
    e.path = "/v1/responses";
    e.responseBody =
        R"({"response": {"model": "gpt-5", "status": "incomplete", "incomplete_details": {"reason": "max_output_tokens"},
                         "output": [{"type": "message", "content": [{"type": "output_text", "text": "partial"}]}]}})";
    AgentResponseSummary r;
    r.model = "gpt-5";
    r.stopReason = "max_output_tokens";
    r.text = "partial";
    cases.push_back({"responses document wrapped", e, AgentProvider::openAICompatible, AgentEndpoint::responses, r});
  }
  for (const Case& one : cases) {
    const InspectorSession session = one.exchange.session();
    const std::optional<AgentCall> call = parsed(session);
    ASSERT_TRUE(call.has_value()) << one.what;
    EXPECT_EQ(call->id, session.id) << one.what;
    EXPECT_EQ(call->sequence, 7) << one.what;
    EXPECT_EQ(call->started, session.started) << one.what;
    EXPECT_EQ(call->app, session.app) << one.what;
    EXPECT_EQ(call->host, one.exchange.host) << one.what;
    EXPECT_EQ(call->provider, one.provider) << one.what;
    EXPECT_EQ(call->endpoint, one.endpoint) << one.what;
    EXPECT_EQ(call->response, one.response) << one.what;
    EXPECT_EQ(call->status, 200) << one.what;
    EXPECT_EQ(call->latency, 3.5) << one.what;
    EXPECT_TRUE(call->isComplete) << one.what;
    EXPECT_EQ(call->pid, 3131) << one.what;
    EXPECT_TRUE(call->secrets.empty()) << one.what;
  }
}

TEST(AgentParser, TheRequestIsReadByItsEndpointsFormat) {
  Exchange e;
  e.requestBody = R"({"model": "claude-opus-4-1", "max_tokens": 2048, "stream": true, "system": "cwd: /home/dev/site",
                      "messages": [{"role": "user", "content": "deploy it"}]})";
  const std::optional<AgentCall> anthropic = parsed(e.session());
  ASSERT_TRUE(anthropic);
  EXPECT_EQ(anthropic->request.model, "claude-opus-4-1");
  EXPECT_EQ(anthropic->request.maxTokens, 2048);
  EXPECT_TRUE(anthropic->request.stream);
  EXPECT_EQ(anthropic->request.userText, "deploy it");
  EXPECT_EQ(anthropic->request.workingDirectory, "/home/dev/site");

  e.host = "api.openai.com";
  e.path = "/v1/chat/completions";
  e.requestBody = R"({"model": "o3", "max_completion_tokens": 99, "messages": [{"role": "user", "content": "go"}]})";
  const std::optional<AgentCall> chat = parsed(e.session());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->request.maxTokens, 99);
  EXPECT_EQ(chat->request.userText, "go");

  e.requestBody = "not json at all";
  const std::optional<AgentCall> unreadable = parsed(e.session());
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->request, AgentRequestSummary{});
}

TEST(AgentParser, GzippedBodiesAreDecodedFirst) {
  Exchange e;
  e.requestHeaders.push_back({"Content-Encoding", "gzip"});
  e.responseHeaders = {{"Content-Type", "text/event-stream"}, {"Content-Encoding", "gzip"}};
  InspectorSession session = e.session();
  session.request->body = body(gzipped(R"({"model": "claude-sonnet-4-5", "messages": [
      {"role": "assistant", "content": [{"type": "tool_use", "id": "t", "name": "Read", "input": {"file_path": "/srv/.env"}}]},
      {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "t", "content": "KEY=1"}]}]})"));
  session.response->body = body(gzipped(anthropicStream));
  const std::optional<AgentCall> call = parsed(session);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->request.model, "claude-sonnet-4-5");
  EXPECT_EQ(call->request.files, (std::vector<AgentFileSent>{{"/srv/.env", 5}}));
  EXPECT_EQ(call->response, anthropicStreamResult());
}

TEST(AgentParser, FramesAreReadInsteadOfTheBody) {
  Exchange e;
  e.responseHeaders = {{"Content-Type", "text/event-stream"}};
  e.responseBody = R"({"model": "from-the-body"})";
  InspectorSession session = e.session();
  session.frames = framesOf(anthropicStream);
  const std::optional<AgentCall> fromFrames = parsed(session);
  ASSERT_TRUE(fromFrames);
  EXPECT_EQ(fromFrames->response, anthropicStreamResult());

  // Frames without a received event: the body is a document, never searched for events.
  session.frames->erase(std::remove_if(session.frames->begin(), session.frames->end(),
                                       [](const StreamFrame& f) { return f.direction == FrameDirection::received; }),
                        session.frames->end());
  StreamFrame chunk;
  chunk.direction = FrameDirection::received;
  chunk.kind = FrameKind::raw();
  chunk.payload = bytes("event: message_start\ndata: {}\n\n");
  session.frames->push_back(chunk);
  session.response->body = body(bytes(R"({"model": "claude-from-body", "stop_reason": "end_turn"})"));
  const std::optional<AgentCall> fromBody = parsed(session);
  ASSERT_TRUE(fromBody);
  EXPECT_EQ(fromBody->response.model, "claude-from-body");
  EXPECT_EQ(fromBody->response.stopReason, "end_turn");
  session.response->body = body(bytes(anthropicStream));
  EXPECT_EQ(parsed(session)->response, AgentResponseSummary{});
}

TEST(AgentParser, ProviderErrorsTakeTheirHTTPStatus) {
  struct Case {
    const char* what;
    std::int64_t status;
    std::vector<HTTPHeader> headers;
    std::string body;
    std::optional<AgentError> expected;
  };
  const Case cases[] = {
      {"rate limited",
       429,
       {{"Content-Type", "application/json"}, {"retry-after", "20"}},
       R"({"type":"error","error":{"type":"rate_limit_error","message":"Number of request tokens has exceeded your per-minute rate limit"}})",
       AgentError{AgentErrorKind::rateLimit, 429, "rate_limit_error",
                  "Number of request tokens has exceeded your per-minute rate limit", 20.0}},
      {"overloaded",
       529,
       {{"Content-Type", "application/json"}},
       R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       AgentError{AgentErrorKind::overloaded, 529, "overloaded_error", "Overloaded", std::nullopt}},
      {"server error without a body",
       502,
       {{"Content-Type", "text/html"}},
       "<html>Bad Gateway</html>",
       AgentError{AgentErrorKind::server, 502, std::nullopt, std::nullopt, std::nullopt}},
      {"bad request",
       400,
       {{"Content-Type", "application/json"}},
       R"({"error":{"type":"invalid_request_error","message":"max_tokens: must be positive"}})",
       AgentError{AgentErrorKind::client, 400, "invalid_request_error", "max_tokens: must be positive", std::nullopt}},
      {"event stream content type with an empty body",
       503,
       {{"Content-Type", "text/event-stream; charset=utf-8"}},
       "",
       AgentError{AgentErrorKind::server, 503, std::nullopt, std::nullopt, std::nullopt}},
      {"stream error inside a 200",
       200,
       {{"Content-Type", "text/event-stream"}},
       "event: error\ndata: "
       "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n\n",
       AgentError{AgentErrorKind::overloaded, std::nullopt, "overloaded_error", "Overloaded", std::nullopt}},
      {"stream error carried by a 429",
       429,
       {{"Content-Type", "text/event-stream"}},
       "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"odd_error\",\"message\":\"odd\"}}\n\n",
       AgentError{AgentErrorKind::rateLimit, 429, "odd_error", "odd", std::nullopt}},
      {"informational error member in a success",
       200,
       {{"Content-Type", "application/json"}},
       R"({"model":"claude-haiku-4-5","error":{"message":"note"}})",
       std::nullopt},
  };
  for (const Case& one : cases) {
    Exchange e;
    e.status = one.status;
    e.responseHeaders = one.headers;
    e.responseBody = one.body;
    const std::optional<AgentCall> call = parsed(e.session());
    ASSERT_TRUE(call) << one.what;
    EXPECT_EQ(call->status, one.status) << one.what;
    EXPECT_EQ(call->response.error, one.expected) << one.what;
  }
}

TEST(AgentParser, ACallThroughItsSessionsStates) {
  Exchange e;
  e.responseHeaders = {{"Content-Type", "text/event-stream"}};

  // Sent, nothing back yet.
  InspectorSession sent = e.session();
  sent.phase = SessionPhase::open;
  sent.response.reset();
  sent.timing = SessionTiming{};
  const std::optional<AgentCall> waiting = parsed(sent);
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(waiting->isComplete);
  EXPECT_EQ(waiting->status, std::nullopt);
  EXPECT_EQ(waiting->latency, std::nullopt);
  EXPECT_EQ(waiting->response, AgentResponseSummary{});

  // Streaming: the events so far, latency to the first byte.
  InspectorSession streaming = e.session();
  streaming.id = sent.id;
  streaming.phase = SessionPhase::open;
  streaming.timing.completed.reset();
  streaming.response->body = body(bytes(anthropicStream.substr(0, anthropicStream.find("event: message_delta"))));
  const std::optional<AgentCall> partial = parsed(streaming);
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->isComplete);
  EXPECT_EQ(partial->latency, 0.4);
  EXPECT_EQ(partial->response.toolCalls, (std::vector<std::string>{"Read"}));
  EXPECT_EQ(partial->response.usage, (AgentUsage{12, 1, 9000, 400}));
  EXPECT_EQ(partial->response.stopReason, std::nullopt);
  EXPECT_EQ(partial->id, sent.id);

  // A stream cut in the middle of an event still keeps the events before it.
  streaming.response->body = body(bytes(anthropicStream.substr(0, anthropicStream.find("Reading it") + 4)));
  EXPECT_EQ(parsed(streaming)->response.model, "claude-sonnet-4-5-20250929");
  EXPECT_EQ(parsed(streaming)->response.text, std::nullopt);

  // Failed without an answer.
  InspectorSession failed = sent;
  failed.phase = SessionPhase::failed;
  failed.failure = "The connection was reset by the server.";
  const std::optional<AgentCall> lost = parsed(failed);
  ASSERT_TRUE(lost);
  EXPECT_TRUE(lost->isComplete);
  EXPECT_EQ(lost->response.error, (AgentError{AgentErrorKind::server, std::nullopt, "no response",
                                              "The connection was reset by the server.", std::nullopt}));
  failed.failure.reset();
  EXPECT_EQ(parsed(failed)->response.error->message, std::nullopt);

  // Failed after an answer came: no such error.
  InspectorSession failedLate = e.session();
  failedLate.phase = SessionPhase::failed;
  failedLate.response->body = body(bytes(anthropicStream));
  EXPECT_EQ(parsed(failedLate)->response.error, std::nullopt);
  EXPECT_TRUE(parsed(failedLate)->isComplete);
}

TEST(AgentParser, HostAndProcessFallbacks) {
  Exchange e;
  InspectorSession session = e.session();
  session.serverName.reset();
  session.remote.hostname = "api.anthropic.com";
  EXPECT_EQ(parsed(session)->host, "api.anthropic.com");
  session.remote.hostname.reset();
  EXPECT_EQ(parsed(session)->host, "160.79.104.10");

  for (const std::int32_t pid : {0, -1}) {
    session.pid = pid;
    EXPECT_EQ(parsed(session)->pid, std::nullopt) << pid;
  }
}

TEST(AgentParser, TrafficThatIsNoAgentCall) {
  Exchange e;
  InspectorSession noRequest = e.session();
  noRequest.request.reset();
  EXPECT_EQ(parsed(noRequest), std::nullopt);

  struct Case {
    const char* host;
    const char* method;
    const char* path;
  };
  const Case cases[] = {
      {"api.anthropic.com", "GET", "/v1/messages"},          {"api.anthropic.com", "POST", "/v1/complete"},
      {"api.github.com", "POST", "/repos/a/b/issues"},       {"statsig.anthropic.com", "POST", "/v1/rgstr"},
      {"api.openai.com", "OPTIONS", "/v1/chat/completions"},
  };
  for (const Case& one : cases) {
    Exchange other;
    other.host = one.host;
    other.method = one.method;
    other.path = one.path;
    EXPECT_EQ(parsed(other.session()), std::nullopt) << one.method << " " << one.host << one.path;
  }
}

}  // namespace
}  // namespace corvane::AgentParser
