// Real coding-agent calls through the installed filter decrypting, read by the application's
// analysis over the filter's real IPC and cut into sessions by the Agents tab's model: curl posts
// to a local HTTPS server speaking the Anthropic messages format, once answered whole and once
// streamed as server-sent events, with the API key in x-api-key. The calls land in one session
// of the watched program, priced by a list signed with a test key, the key counted as sent where it belongs;
// a node script's call is named by its script, not by "node"; OpenAI's chat (streamed) and
// responses formats are read too, and a token in a tool result is a new secret, shown masked
// until revealed.
// Root only, in network namespaces of the test's own; nothing reaches the machine's network.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FeedSigning.hpp"
#include "InspectorEndToEnd.hpp"
#include "corvane/app/inspector/agents/AgentPriceList.hpp"
#include "corvane/app/inspector/agents/AgentSession.hpp"
#include "corvane/app/inspector/agents/InterpreterScripts.hpp"
#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/app/inspector/window/InspectorAgentsTabModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* model = "claude-sonnet-4-5-20250929";

std::string chunk(const std::string& text) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", text.size());
  return size + text + "\r\n";
}

std::string event(const std::string& name, const std::string& data) {
  return chunk("event: " + name + "\ndata: " + data + "\n\n");
}

// The Anthropic messages API for serverName: a request whose body asks for a stream is answered
// with the events of one, anything else with one whole message.
class MessagesServer {
 public:
  MessagesServer(const std::string& ns, const char* address, const fs::path& certificate, const fs::path& key)
      : server_(ns, address, 443, testing::NamespaceTLSServer::contextFromFiles(certificate, key),
                [](SSL* tls) { answer(tls); }) {}
  bool ok() const { return server_.ok(); }

 private:
  static void answer(SSL* tls) {
    const std::optional<std::string> request = testing::NamespaceHTTPSServer::read(tls);
    if (!request) return;
    const std::string line = request->substr(0, request->find("\r\n"));
    if (line.starts_with("POST /v1/chat/completions ")) {
      testing::NamespaceTLSServer::write(tls,
                                         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: "
                                         "no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
      const auto data = [](const std::string& json) { return chunk("data: " + json + "\n\n"); };
      testing::NamespaceTLSServer::write(
          tls, data(R"({"id":"c1","object":"chat.completion.chunk","model":"gpt-5-2025-08-07",)"
                    R"("choices":[{"index":0,"delta":{"role":"assistant","content":"Rotated."}}]})") +
                   data(R"({"id":"c1","object":"chat.completion.chunk","model":"gpt-5-2025-08-07",)"
                        R"("choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})") +
                   data(R"({"id":"c1","object":"chat.completion.chunk","model":"gpt-5-2025-08-07","choices":[],)"
                        R"("usage":{"prompt_tokens":900,"completion_tokens":60,"total_tokens":960}})") +
                   data("[DONE]") + "0\r\n\r\n");
    } else if (line.starts_with("POST /v1/responses ")) {
      const std::string body =
          R"({"id":"resp_1","object":"response","status":"completed","model":"gpt-5-2025-08-07",)"
          R"("output":[{"type":"message","role":"assistant","content":[{"type":"output_text",)"
          R"("text":"Done."}]}],"usage":{"input_tokens":700,"output_tokens":50,"total_tokens":750}})";
      testing::NamespaceTLSServer::write(tls, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    } else if (request->find("\"stream\":true") != std::string::npos) {
      testing::NamespaceTLSServer::write(tls,
                                         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: "
                                         "no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
      testing::NamespaceTLSServer::write(
          tls, event("message_start", R"({"type":"message_start","message":{"id":"msg_2","type":"message",)"
                                      R"("role":"assistant","model":")" +
                                          std::string(model) +
                                          R"(","content":[],"usage":{"input_tokens":800,"output_tokens":1}}})") +
                   event("content_block_start",
                         R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
                   event("content_block_delta",
                         R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Fixed."}})") +
                   event("content_block_stop", R"({"type":"content_block_stop","index":0})") +
                   event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},)"
                                          R"("usage":{"output_tokens":40}})") +
                   event("message_stop", R"({"type":"message_stop"})") + "0\r\n\r\n");
    } else {
      const std::string body = R"({"id":"msg_1","type":"message","role":"assistant","model":")" + std::string(model) +
                               R"(","content":[{"type":"text","text":"Done."}],"stop_reason":"end_turn",)"
                               R"("usage":{"input_tokens":1200,"output_tokens":300,)"
                               R"("cache_creation_input_tokens":0,"cache_read_input_tokens":5000}})";
      testing::NamespaceTLSServer::write(tls, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    SSL_shutdown(tls);
  }

  testing::NamespaceTLSServer server_;
};

class AgentsEndToEnd : public testing::InspectorNetworkEndToEndTest {
 protected:
  void SetUp() override {
    // The test's server stands for the provider's host.
    for (const char* setting : hostsSettings) {
      if (const char* hosts = std::getenv(setting)) savedHosts[setting] = hosts;
      ::setenv(setting, serverName, 1);
    }
    InspectorNetworkEndToEndTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    server.reset();
    messages.emplace(namespaces->server.name(), serverAddress, folder.path() / "server.pem",
                     folder.path() / "server.key");
    ASSERT_TRUE(messages->ok()) << "the messages test server could not listen in its namespace";
  }

  void TearDown() override {
    analysis.reset();
    messages.reset();
    InspectorNetworkEndToEndTest::TearDown();
    for (const char* setting : hostsSettings) {
      if (auto it = savedHosts.find(setting); it != savedHosts.end()) {
        ::setenv(setting, it->second.c_str(), 1);
      } else {
        ::unsetenv(setting);
      }
    }
  }

  // What curl got for its post of `body` to the messages API with the key in x-api-key.
  std::string post(const std::string& body) const {
    return fetch("/v1/messages", exportedRoot,
                 {"-H", "x-api-key: " + key, "-H", "anthropic-version: 2023-06-01", "-H",
                  "content-type: application/json", "--data-binary", body});
  }

  // The analysis over the filter's log, as start-up makes it, naming interpreters' calls by
  // their scripts.
  void startAnalysis() {
    InspectorAnalysis::Options options;
    options.feed = std::make_shared<FilterInspectorSessionFeed>(link.get(), scheduler);
    options.defaults = defaults;
    options.clock = clock;
    options.prices = [](std::string_view name) { return agents::AgentPriceList::builtIn().analysisPrice(name); };
    options.scripts = [scripts = InterpreterScripts::ofThisMachine()](const AppIdentity& app, std::int32_t pid,
                                                                      Date started) {
      return scripts->script(app, pid, started);
    };
    options.pause = std::chrono::milliseconds(100);
    analysis = std::make_unique<InspectorAnalysis>(std::move(options));
    analysis->beginViewing();
  }

  std::vector<AgentCall> completeCalls() const {
    std::vector<AgentCall> out;
    for (const auto& [id, call] : analysis->calls()) {
      if (call.isComplete) out.push_back(call);
    }
    std::ranges::sort(out, [](const AgentCall& a, const AgentCall& b) { return a.sequence < b.sequence; });
    return out;
  }

  static constexpr const char* hostsSettings[] = {"CORVANE_AGENT_ANTHROPIC_HOSTS", "CORVANE_AGENT_OPENAI_HOSTS"};
  const std::string key = "sk-ant-api03-" + std::string(80, 'Q') + "AA";
  std::map<std::string, std::string> savedHosts;
  std::optional<MessagesServer> messages;
  std::unique_ptr<InspectorAnalysis> analysis;
};

TEST_F(AgentsEndToEnd, CurlsWholeAndStreamedCallsAreOneCostedSessionWithTheKeyExpected) {
  ASSERT_NO_FATAL_FAILURE(startCapturingCurl());
  startAnalysis();

  const std::string whole = post(R"({"model":")" + std::string(model) +
                                 R"(","max_tokens":1024,"messages":[{"role":"user","content":"Fix the test"}]})");
  EXPECT_NE(whole.find("\"Done.\""), std::string::npos) << whole << daemon->log();
  const std::string streamed =
      post(R"({"model":")" + std::string(model) +
           R"(","max_tokens":1024,"stream":true,"messages":[{"role":"user","content":"Fix it again"}]})");
  EXPECT_NE(streamed.find("message_stop"), std::string::npos) << streamed << daemon->log();

  ASSERT_TRUE(until([&] { return completeCalls().size() >= 2; }, std::chrono::seconds(30)))
      << analysis->calls().size() << " calls read\n"
      << daemon->log();
  std::vector<AgentCall> calls = completeCalls();
  ASSERT_EQ(calls.size(), 2U);
  for (const AgentCall& call : calls) {
    EXPECT_EQ(call.app.path, curlCopy.string());
    EXPECT_EQ(call.host, serverName);
    EXPECT_EQ(call.provider, AgentProvider::anthropic);
    EXPECT_EQ(call.endpoint, AgentEndpoint::messages);
    EXPECT_EQ(call.status, 200);
    EXPECT_EQ(call.response.model, model);
  }
  EXPECT_EQ(calls[0].response.usage.input, 1200);
  EXPECT_EQ(calls[0].response.usage.output, 300);
  EXPECT_EQ(calls[1].response.usage.input, 800);
  EXPECT_EQ(calls[1].response.usage.output, 40) << "the stream's last count holds";

  // Costed by a downloaded list, checked against the key it was signed with.
  testing::FeedSigner signer;
  const std::string payload =
      R"({"updated":"2099-01-01","kind":"agent-prices","format":1,"models":[{"id":"claude-sonnet-4-5",)"
      R"("name":"Claude Sonnet 4.5","input":4,"output":20,"cacheWrite":5,"cacheRead":0.5,"verified":true}]})";
  const auto signedList = agents::AgentPriceVerifier::verify(payload, signer.sign(payload), signer.publicKey());
  ASSERT_TRUE(signedList);
  InspectorAgentsTabModel tab;
  tab.setPrices(agents::AgentPrices{*signedList, agents::AgentPriceSource::downloaded});
  tab.setCalls(calls);
  ASSERT_EQ(tab.sessions().size(), 1U);
  const AgentSession& session = tab.sessions().front();
  EXPECT_EQ(session.app.path, curlCopy.string());
  EXPECT_EQ(session.calls.size(), 2U);
  const std::optional<agents::ModelPrice> price = signedList->price(model);
  ASSERT_TRUE(price);
  EXPECT_EQ(price->output, 20);
  EXPECT_TRUE(session.estimated.empty());
  ASSERT_TRUE(session.totalCost());
  EXPECT_DOUBLE_EQ(*session.totalCost(), agents::callCost(calls[0].response.usage, *price) +
                                             agents::callCost(calls[1].response.usage, *price));
  ASSERT_EQ(session.expectedKeys.size(), 1U) << "the key sent to its provider's host, once";
  EXPECT_EQ(session.expectedKeys[0].host, serverName);
  EXPECT_EQ(session.expectedKeys[0].header, "x-api-key");
  EXPECT_EQ(session.expectedKeys[0].finding.value, key);
  EXPECT_TRUE(session.newSecrets.empty()) << "an expected key is no new secret";
}

TEST_F(AgentsEndToEnd, OpenAIsChatAndResponsesCallsAreReadAndATokenInAToolResultIsNew) {
  ASSERT_NO_FATAL_FAILURE(startCapturingCurl());
  startAnalysis();
  const std::string bearer = "Authorization: Bearer sk-proj-" + std::string(48, 'Z');
  // A made-up token of a real one's shape (a run of one letter reads as a placeholder).
  const std::string token = "ghp_R8x2Kq9mZ4vL7nP3wT6yB1cD5fH0jS2aQ4eG";
  const std::vector<std::string> json = {"-H", bearer, "-H", "content-type: application/json", "--data-binary"};
  std::vector<std::string> chat = json;
  chat.push_back(R"({"model":"gpt-5","stream":true,"stream_options":{"include_usage":true},"messages":[)"
                 R"({"role":"user","content":"Rotate the token"},{"role":"assistant","tool_calls":[{"id":"call_1",)"
                 R"("type":"function","function":{"name":"read_file","arguments":"{}"}}]},)"
                 R"({"role":"tool","tool_call_id":"call_1","content":"GITHUB_TOKEN=)" +
                 token + R"("}]})");
  const std::string streamed = fetch("/v1/chat/completions", exportedRoot, chat);
  EXPECT_NE(streamed.find("[DONE]"), std::string::npos) << streamed << daemon->log();
  std::vector<std::string> responses = json;
  responses.push_back(R"({"model":"gpt-5","input":"Say done"})");
  const std::string whole = fetch("/v1/responses", exportedRoot, responses);
  EXPECT_NE(whole.find("\"Done.\""), std::string::npos) << whole << daemon->log();

  ASSERT_TRUE(until([&] { return completeCalls().size() >= 2; }, std::chrono::seconds(30)))
      << analysis->calls().size() << " calls read\n"
      << daemon->log();
  const std::vector<AgentCall> calls = completeCalls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].provider, AgentProvider::openAI);
  EXPECT_EQ(calls[0].endpoint, AgentEndpoint::chatCompletions);
  EXPECT_EQ(calls[0].response.model, "gpt-5-2025-08-07");
  EXPECT_EQ(calls[0].response.usage.input, 900);
  EXPECT_EQ(calls[0].response.usage.output, 60);
  EXPECT_EQ(calls[1].endpoint, AgentEndpoint::responses);
  EXPECT_EQ(calls[1].response.usage.input, 700);
  EXPECT_EQ(calls[1].response.usage.output, 50);

  InspectorAgentsTabModel tab;
  tab.setCalls(calls);
  ASSERT_EQ(tab.sessions().size(), 1U);
  const AgentSession& session = tab.sessions().front();
  ASSERT_TRUE(session.totalCost());
  EXPECT_GT(*session.totalCost(), 0);
  ASSERT_EQ(session.expectedKeys.size(), 1U) << "the bearer key sent to its provider's host";
  EXPECT_EQ(session.expectedKeys[0].finding.kind, SecretKind::openAIKey);
  ASSERT_TRUE(session.newSecrets.contains(calls[0].id)) << "the token the tool read left in the request";
  ASSERT_EQ(session.newSecrets.at(calls[0].id).size(), 1U);
  EXPECT_EQ(session.newSecrets.at(calls[0].id)[0].kind, SecretKind::githubToken);
  EXPECT_EQ(session.newSecrets.at(calls[0].id)[0].value, token);
  EXPECT_FALSE(session.newSecrets.contains(calls[1].id));

  // The panel shows the token masked until it is revealed.
  ASSERT_EQ(tab.leftPanel()->secrets()->count(), 1);
  const auto shown = [&] {
    return tab.leftPanel()->secrets()->get(0).value(QStringLiteral("value")).toString().toStdString();
  };
  EXPECT_FALSE(tab.leftPanel()->revealed());
  EXPECT_EQ(shown().find(token), std::string::npos) << shown();
  EXPECT_FALSE(shown().empty());
  tab.leftPanel()->toggleReveal();
  EXPECT_TRUE(tab.leftPanel()->revealed());
  EXPECT_EQ(shown(), token);
}

// The script node ran: one call to the messages API, then it waits (so its command line can be
// read) until the test lets it go.
constexpr const char* nodeClient = R"(const https = require('https');
const fs = require('fs');
const [ca, address, release, key] = process.argv.slice(2);
const body = JSON.stringify({model: 'claude-sonnet-4-5-20250929', max_tokens: 64,
                             messages: [{role: 'user', content: 'Hello'}]});
const lookup = (host, options, done) =>
  options && options.all ? done(null, [{address, family: 4}]) : done(null, address, 4);
const request = https.request({host: 'shop.test', servername: 'shop.test', port: 443, path: '/v1/messages',
  method: 'POST', ca: fs.readFileSync(ca), lookup,
  headers: {'x-api-key': key, 'content-type': 'application/json', 'content-length': Buffer.byteLength(body)}},
  (response) => {
    let text = '';
    response.on('data', (part) => { text += part; });
    response.on('end', () => {
      console.log(text);
      setTimeout(() => process.exit(0), 30000);
      const wait = () => fs.existsSync(release) ? process.exit(0) : setTimeout(wait, 100);
      wait();
    });
  });
request.on('error', (error) => { console.log('error ' + error.message); process.exit(1); });
request.end(body);
)";

TEST_F(AgentsEndToEnd, ANodeScriptsCallIsNamedByItsScript) {
  if (!fs::exists("/usr/bin/node")) GTEST_SKIP() << "node is not installed";
  const fs::path node = folder.path() / "bin" / "node";
  fs::copy_file("/usr/bin/node", node);
  ::chmod(node.c_str(), 0755);
  const fs::path script = folder.path() / "bin" / "agent-client.js";
  std::ofstream(script) << nodeClient;
  const fs::path release = folder.path() / "release";
  ASSERT_NO_FATAL_FAILURE(startCapturingCurl());
  InspectorSettings inspector = rules->settings().inspector;
  inspector.apps = {AppMatcher::path(curlCopy.string()), AppMatcher::path(node.string())};
  ASSERT_TRUE(rules->applyInspector(inspector));
  ASSERT_TRUE(settled()) << daemon->log();
  startAnalysis();

  std::string output;
  std::thread client([&] {
    SubprocessOptions run;
    run.timeLimit = std::chrono::seconds(60);
    const auto result = Subprocess::run("/usr/sbin/ip",
                                        {"netns", "exec", namespaces->client.name(), node.string(), script.string(),
                                         exportedRoot.string(), serverAddress, release.string(), key},
                                        run);
    output = result ? result->output + result->errorOutput : "node did not run: " + result.error().message;
  });
  const bool read = until([&] { return !completeCalls().empty(); }, std::chrono::seconds(40));
  std::ofstream(release) << "";
  client.join();
  ASSERT_TRUE(read) << output << daemon->log();
  EXPECT_NE(output.find("\"Done.\""), std::string::npos) << output;
  const std::vector<AgentCall> calls = completeCalls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].app.path, node.string());
  EXPECT_EQ(calls[0].script, script.string());

  InspectorAgentsTabModel tab;
  tab.setCalls(calls);
  ASSERT_EQ(tab.sessions().size(), 1U);
  EXPECT_EQ(tab.sessions()[0].app.name, "agent-client.js");
  EXPECT_EQ(tab.sessions()[0].app.path, script.string());
  ASSERT_EQ(tab.sessions()[0].expectedKeys.size(), 1U);
  EXPECT_EQ(tab.sessions()[0].expectedKeys[0].header, "x-api-key");
}

}  // namespace
}  // namespace corvane
