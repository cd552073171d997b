// The control socket of the simulated filter host, end to end in a run folder of the test's own:
// requests become flows and bytes for a provider, held flows' resumes are pushed, refusals come
// back as sentences, only trusted users get in, and the session driver speaks it line by line.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeFilterHostDelegate.hpp"
#include "IpcTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/sim/FilterHostControl.hpp"
#include "corvane/platform/sim/FilterHostControlClient.hpp"
#include "corvane/platform/sim/FilterHostControlServer.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Status = SimulatedFilterHost::FlowStatus;
using testing::FakeFilterHostDelegate;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

NewFlow tcpFlow(std::uint16_t port = 443) {
  NewFlow flow;
  flow.identifier = Uuid::random();
  const AuditToken::Bytes token = AuditToken{4242, 9, 2049, 77}.bytes();
  flow.sourceAppAuditToken.assign(token.begin(), token.end());
  flow.sourceProcessAuditToken = flow.sourceAppAuditToken;
  flow.remoteEndpoint = FilterEndpoint{"93.184.216.34", port};
  flow.remoteHostname = "example.com";
  flow.localEndpoint = FilterEndpoint{"10.0.0.2", 50000};
  flow.socketProtocol = 6;
  return flow;
}

// The provider of these tests holds flows to port 80 and watches the rest.
NewFlowVerdict holdPlainWeb(const NewFlow& flow) {
  if (flow.remoteEndpoint && flow.remoteEndpoint->port == 80) return NewFlowVerdict::pause();
  return NewFlowVerdict::filterData(true, 1048576, true, 1048576);
}

class FilterHostControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::setenv("CORVANE_RUN_DIR", (folder / "run").c_str(), 1), 0);
    delegate->onNewFlow = holdPlainWeb;
    ASSERT_TRUE(host->start(delegate).has_value());
  }
  void TearDown() override {
    server.reset();
    ::unsetenv("CORVANE_RUN_DIR");
  }

  void serve(FilterHostControlServer::Options options = {}) {
    auto listening = FilterHostControlServer::listen(host, std::move(options));
    ASSERT_TRUE(listening.has_value()) << listening.error().message;
    server = std::move(*listening);
  }

  std::unique_ptr<FilterHostControlClient> connect() {
    auto client = FilterHostControlClient::connect();
    EXPECT_TRUE(client.has_value()) << client.error().message;
    return client ? std::move(*client) : nullptr;
  }

  testing::TempFolder folder;
  std::shared_ptr<FakeFilterHostDelegate> delegate = std::make_shared<FakeFilterHostDelegate>();
  std::shared_ptr<SimulatedFilterHost> host = std::make_shared<SimulatedFilterHost>();
  std::unique_ptr<FilterHostControlServer> server;
};

TEST_F(FilterHostControlTest, TheSocketIsTheServiceInTheRunFolder) {
  serve();
  EXPECT_EQ(server->socketPath(), folder / "run" / "filter-host.sock");
}

TEST_F(FilterHostControlTest, ANewFlowReachesTheProviderAndItsVerdictComesBack) {
  serve();
  auto client = connect();
  ASSERT_TRUE(client);
  const NewFlow flow = tcpFlow();
  auto reply = client->newFlow(flow);
  ASSERT_TRUE(reply.has_value()) << reply.error().message;
  EXPECT_EQ(reply->flow, flow.identifier);
  EXPECT_EQ(reply->verdict, NewFlowVerdict::filterData(true, 1048576, true, 1048576));
  ASSERT_EQ(delegate->flows().size(), 1u);
  EXPECT_EQ(delegate->flows()[0], flow);

  // A flow sent without an identifier gets one, which the reply names.
  json::Value bare = {{"socketProtocol", 17}, {"direction", "outbound"}};
  auto named = client->call(FilterHostControl::newFlowMethod, json::Value::array({bare}));
  ASSERT_TRUE(named.has_value());
  auto decoded = json::from<FilterHostControl::NewFlowReply>(*named);
  ASSERT_TRUE(decoded.has_value()) << named->dump();
  EXPECT_TRUE(host->flowState(decoded->flow).has_value());
  EXPECT_EQ(delegate->flows().back().identifier, decoded->flow);
}

// The build that carries the host may serve more requests of its own on the same socket; the
// host's own methods stay the host's.
TEST_F(FilterHostControlTest, MoreMethodsAnswerTheirArgumentsButReplaceNoneOfTheHosts) {
  FilterHostControlServer::Options options;
  options.methods["echo:withReply:"] = [](const json::Value& args) { return json::Value({{"echoed", args}}); };
  options.methods[std::string(FilterHostControl::newFlowMethod)] = [](const json::Value&) {
    return json::Value("mine");
  };
  serve(std::move(options));
  auto client = connect();
  ASSERT_TRUE(client);
  auto echoed = client->call("echo:withReply:", json::Value::array({1, "two"}));
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(*echoed, json::Value({{"echoed", json::Value::array({1, "two"})}}));
  auto flow = client->newFlow(tcpFlow());
  ASSERT_TRUE(flow.has_value()) << flow.error().message;
  EXPECT_EQ(delegate->flows().size(), 1u);
  auto unknown = client->call("other:withReply:", json::Value::array());
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ((*unknown)["error"], "The method \"other:withReply:\" is not known.");
}

TEST_F(FilterHostControlTest, AHeldFlowsResumeIsPushedOnceToEveryClient) {
  serve();
  auto first = connect();
  auto second = connect();
  ASSERT_TRUE(first && second);
  const NewFlow held = tcpFlow(80);
  auto reply = first->newFlow(held);
  ASSERT_TRUE(reply.has_value()) << reply.error().message;
  EXPECT_EQ(reply->verdict, NewFlowVerdict::pause());
  EXPECT_EQ(host->flowState(held.identifier)->status, Status::paused);

  const NewFlowVerdict answer = NewFlowVerdict::filterData(true, 1048576, true, 1048576);
  host->resumeFlow(held.identifier, answer);
  host->resumeFlow(held.identifier, NewFlowVerdict::drop());
  // A later flow's resume shows that nothing more about the first is on its way.
  const NewFlow marker = tcpFlow(80);
  ASSERT_TRUE(second->newFlow(marker).has_value());
  host->resumeFlow(marker.identifier, NewFlowVerdict::drop());

  const std::vector<SimulatedFilterHost::Resume> expected = {{held.identifier, answer},
                                                             {marker.identifier, NewFlowVerdict::drop()}};
  for (FilterHostControlClient* client : {first.get(), second.get()}) {
    EXPECT_EQ(client->waitForResume(marker.identifier, testing::patience), NewFlowVerdict::drop());
    EXPECT_EQ(client->resumes(), expected);
  }
  EXPECT_EQ(host->refusedResumes(), 1u);
}

TEST_F(FilterHostControlTest, BytesAndEndsTravelBothWays) {
  serve();
  auto client = connect();
  ASSERT_TRUE(client);
  const NewFlow flow = tcpFlow();
  ASSERT_TRUE(client->newFlow(flow).has_value());

  const std::vector<std::uint8_t> request = bytesOf(std::string("GET / HTTP/1.1\r\n\0\xff", 18));
  auto sent = client->data(flow.identifier, FilterFlowDirection::outbound, request);
  ASSERT_TRUE(sent.has_value()) << sent.error().message;
  EXPECT_EQ(sent->flow, flow.identifier);
  EXPECT_EQ(sent->outcome.verdicts, std::vector<DataVerdict>{DataVerdict::passAndPeek(18, 1 << 20)});
  EXPECT_EQ(sent->outcome.state.outboundPassed, 18u);
  ASSERT_EQ(delegate->chunks().size(), 1u);
  EXPECT_EQ(delegate->chunks()[0].bytes, request) << "bytes arrive exactly as sent";

  ASSERT_TRUE(client->data(flow.identifier, FilterFlowDirection::inbound, bytesOf("HTTP/1.1 200")).has_value());
  ASSERT_TRUE(client->complete(flow.identifier, FilterFlowDirection::outbound).has_value());
  auto ended = client->complete(flow.identifier, FilterFlowDirection::inbound);
  ASSERT_TRUE(ended.has_value()) << ended.error().message;
  EXPECT_EQ(ended->outcome.verdicts, std::vector<DataVerdict>{DataVerdict::allow()});
  EXPECT_EQ(ended->outcome.state.status, Status::closed);
  EXPECT_EQ(ended->outcome.state.inboundPassed, 12u);
  EXPECT_EQ(delegate->completions().size(), 2u);
}

TEST_F(FilterHostControlTest, RefusalsComeBackAsSentences) {
  serve();
  auto client = connect();
  ASSERT_TRUE(client);
  const NewFlow known = tcpFlow();
  ASSERT_TRUE(client->newFlow(known).has_value());
  const std::string id = known.identifier.text();

  struct Case {
    std::string method;
    json::Value args;
  };
  const std::vector<Case> cases = {
      {"resumeFlow:withReply:", json::Value::array({id})},
      {"newFlow:withReply:", json::Value::array()},
      {"newFlow:withReply:", json::Value::array({{{"socketProtocol", 6}, {"direction", "up"}}})},
      {"newFlow:withReply:", json::Value::array({json::to(known)})},
      {"newFlow:withReply:", json::Value::array({{{"socketProtocol", 6}, {"direction", "outbound"}, {"pid", 1}}})},
      {"data:withReply:", json::Value::array({{{"flow", id}, {"direction", "outbound"}, {"bytes", "Zg="}}})},
      {"data:withReply:",
       json::Value::array({{{"flow", Uuid::random().text()}, {"direction", "outbound"}, {"bytes", ""}}})},
      {"data:withReply:", json::Value::array({{{"flow", id}, {"direction", "any"}, {"bytes", ""}}})},
      {"complete:withReply:", json::Value::array({{{"flow", id}}})},
      {"complete:withReply:", json::Value::array({id})},
  };
  for (const Case& c : cases) {
    auto reply = client->call(c.method, c.args);
    ASSERT_TRUE(reply.has_value()) << c.method;
    ASSERT_TRUE(reply->is_object() && reply->contains("error") && reply->at("error").is_string()) << reply->dump();
    const std::string sentence = reply->at("error").get<std::string>();
    EXPECT_EQ(sentence.back(), '.') << sentence;
  }
  EXPECT_EQ(delegate->flows().size(), 1u);
  EXPECT_TRUE(delegate->chunks().empty());
  EXPECT_TRUE(delegate->completions().empty());
  EXPECT_TRUE(client->isConnected()) << "a refused request leaves the connection open";
}

TEST_F(FilterHostControlTest, APidBecomesTheTokenOfItsProcess) {
  auto processes = std::make_shared<SimulatedCodeIdentitySource>();
  processes->setFile(CodeIdentity{"/usr/bin/curl", std::string(64, 'c'), "deb.curl.curl", std::nullopt, false});
  const AuditToken token = processes->start(3100, "/usr/bin/curl", 1, 555);
  FilterHostControlServer::Options options;
  options.processes = processes;
  serve(std::move(options));
  auto client = connect();
  ASSERT_TRUE(client);

  auto reply = client->newFlowOfProcess(tcpFlow(), 3100);
  ASSERT_TRUE(reply.has_value()) << reply.error().message;
  const AuditToken::Bytes bytes = token.bytes();
  const std::vector<std::uint8_t> expected(bytes.begin(), bytes.end());
  EXPECT_EQ(delegate->flows().back().sourceAppAuditToken, expected);
  EXPECT_EQ(delegate->flows().back().sourceProcessAuditToken, expected);

  auto gone = client->newFlowOfProcess(tcpFlow(), 3101);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message, "No process with the id 3101 is running.");
  // A pid beside tokens would leave it open which names the program.
  json::Value both = json::to(tcpFlow());
  both["pid"] = 3100;
  auto ambiguous = client->call(FilterHostControl::newFlowMethod, json::Value::array({both}));
  ASSERT_TRUE(ambiguous.has_value());
  EXPECT_TRUE(ambiguous->contains("error")) << ambiguous->dump();
  EXPECT_EQ(delegate->flows().size(), 1u);
}

TEST_F(FilterHostControlTest, AnUntrustedUserIsTurnedAway) {
  ScopedLogCapture log;
  FilterHostControlServer::Options options;
  options.allowedUids = {::geteuid() + 1};
  serve(std::move(options));
  auto client = connect();
  ASSERT_TRUE(client);
  auto reply = client->newFlow(tcpFlow());
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().message, "The connection to the filter host has closed.");
  EXPECT_TRUE(delegate->flows().empty());
  EXPECT_TRUE(log.sink().contains("refused a control connection"));
  EXPECT_EQ(server->connectionCount(), 0u);
}

TEST_F(FilterHostControlTest, AMessageWithoutARequestIdIsIgnored) {
  serve();
  IpcFileHandle raw = testing::rawConnect(server->socketPath());
  const NewFlow ignored = tcpFlow();
  const NewFlow asked = tcpFlow();
  testing::writeAll(raw.get(), testing::frameOf({{"method", "newFlow:withReply:"},
                                                 {"args", json::Value::array({json::to(ignored)})}}));
  testing::writeAll(
      raw.get(),
      testing::frameOf({{"id", 7}, {"method", "newFlow:withReply:"}, {"args", json::Value::array({json::to(asked)})}}));

  IpcFrameReader reader;
  std::optional<IpcMessage> reply;
  while (!reply) {
    char buffer[4096];
    const ssize_t n = ::recv(raw.get(), buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << "the server closed before it replied";
    reader.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    auto next = reader.next();
    ASSERT_TRUE(next.has_value());
    reply = std::move(*next);
  }
  EXPECT_EQ(reply->body.at("id"), 7);
  EXPECT_EQ(reply->body.at("reply").at("flow"), asked.identifier.text());
  // The connection's requests are taken in order, so the first was seen and dropped before.
  ASSERT_EQ(delegate->flows().size(), 1u);
  EXPECT_EQ(delegate->flows()[0].identifier, asked.identifier);
}

TEST_F(FilterHostControlTest, ASessionScriptDrivesTheHostLineByLine) {
  // The provider answers held flows at once, as a quick user would.
  delegate->onNewFlow = [host = host.get()](const NewFlow& flow) {
    const NewFlowVerdict verdict = holdPlainWeb(flow);
    if (verdict.kind == NewFlowVerdict::Kind::pause) host->resumeFlow(flow.identifier, NewFlowVerdict::drop());
    return verdict;
  };
  serve();
  auto client = connect();
  ASSERT_TRUE(client);
  const std::string watched = Uuid::random().text();
  const std::string held = Uuid::random().text();
  std::istringstream script(
      R"({"method": "newFlow:withReply:", "args": [{"identifier": ")" + watched +
      R"(", "socketProtocol": 6, "direction": "outbound", "remoteEndpoint": {"address": "1.1.1.1", "port": 443}}]})"
      "\n"
      R"({"method": "data:withReply:", "args": [{"flow": ")" +
      watched +
      R"(", "direction": "outbound", "bytes": "aGk="}]})"
      "\n"
      "\n"
      R"({"method": "newFlow:withReply:", "args": [{"identifier": ")" +
      held +
      R"(", "socketProtocol": 6, "direction": "outbound", "remoteEndpoint": {"address": "1.1.1.1", "port": 80}}]})"
      "\n"
      R"({"wait": ")" +
      held +
      R"(", "seconds": 20})"
      "\n"
      "not json\n"
      R"({"method": "nothing:withReply:"})"
      "\n");
  std::ostringstream out;
  EXPECT_EQ(runFilterHostSession(*client, script, out), 2);

  std::vector<json::Value> lines;
  std::istringstream written(out.str());
  for (std::string line; std::getline(written, line);) {
    auto value = json::parse(line);
    ASSERT_TRUE(value.has_value()) << line;
    lines.push_back(*value);
  }
  const auto count = [&](auto predicate) { return std::count_if(lines.begin(), lines.end(), predicate); };
  EXPECT_EQ(lines.size(), 6u) << out.str();
  EXPECT_EQ(count([](const json::Value& l) { return l.contains("reply") && !l["reply"].contains("error"); }), 3);
  EXPECT_EQ(count([](const json::Value& l) {
              return l.contains("error") || (l.contains("reply") && l["reply"].contains("error"));
            }),
            2);
  EXPECT_EQ(count([&](const json::Value& l) {
              return l.value("event", "") == "resumed:" && l["args"][0]["flow"] == held &&
                     l["args"][0]["verdict"] == json::Value{{"drop", json::Value::object()}};
            }),
            1);
  EXPECT_EQ(host->flowState(*Uuid::parse(watched))->outboundPassed, 2u);
  EXPECT_EQ(host->flowState(*Uuid::parse(held))->status, Status::dropped);
}

}  // namespace
}  // namespace corvane
