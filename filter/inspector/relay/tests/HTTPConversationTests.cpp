#include <gtest/gtest.h>

#include <map>
#include <string>

#include "corvane/filter/inspector/relay/HTTPConversation.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

const Date opened = Date::fromUnix(1767225600);

InspectedConnection connection(std::optional<std::string> serverName = std::nullopt, bool tls = false) {
  InspectedConnection c;
  c.id = Uuid::random();
  c.app = AppIdentity{"com.vendor.tool", std::nullopt, "/usr/bin/tool", std::nullopt};
  c.pid = 321;
  c.remote = RemoteEndpoint{"10.0.0.1", 443, "shop.test"};
  c.serverName = std::move(serverName);
  c.isTLS = tls;
  c.opened = opened;
  c.connected = opened + 0.25;
  c.tlsEstablished = opened + 0.5;
  return c;
}

// A WebSocket frame from the program: masked, as the standard requires of clients.
std::vector<std::uint8_t> maskedText(std::string_view payload) {
  std::vector<std::uint8_t> frame{0x81, static_cast<std::uint8_t>(0x80 | payload.size()), 'a', 'b', 'c', 'd'};
  for (std::size_t i = 0; i < payload.size(); ++i)
    frame.push_back(static_cast<std::uint8_t>(payload[i] ^ "abcd"[i % 4]));
  return frame;
}

std::vector<std::string> frameTexts(const InspectorSession& session) {
  std::vector<std::string> texts;
  if (session.frames) {
    for (const StreamFrame& frame : *session.frames) texts.emplace_back(frame.payload.begin(), frame.payload.end());
  }
  return texts;
}

TEST(HTTPConversation, PipelinedRequestsPairWithResponsesInOrder) {
  HTTPConversation conversation(connection("shop.test", true));
  const Date t1 = opened + 1;
  auto opened2 =
      conversation.clientBytes(bytes("GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n"), t1);
  ASSERT_EQ(opened2.size(), 2u);
  EXPECT_EQ(opened2[0].sequence, 1);
  EXPECT_EQ(opened2[1].sequence, 2);
  EXPECT_EQ(opened2[0].request->path, "/a");
  EXPECT_EQ(opened2[1].request->path, "/b");
  for (const auto& s : opened2) {
    EXPECT_EQ(s.phase, SessionPhase::open);
    EXPECT_EQ(s.scheme, "https");
    EXPECT_EQ(s.serverName, "shop.test");
    EXPECT_TRUE(s.timing.requestSent.has_value());
  }
  // The first exchange counts from the connection's opening; the second from its own head.
  EXPECT_EQ(opened2[0].started, opened);
  EXPECT_EQ(opened2[0].timing.connected, 0.25);
  EXPECT_EQ(opened2[0].timing.tlsEstablished, 0.5);
  EXPECT_EQ(opened2[1].started, t1);
  EXPECT_FALSE(opened2[1].timing.connected.has_value());
  EXPECT_FALSE(opened2[1].timing.tlsEstablished.has_value());

  auto first = conversation.serverBytes(bytes("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), opened + 2);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].id, opened2[0].id);
  EXPECT_EQ(first[0].phase, SessionPhase::complete);
  EXPECT_EQ(first[0].response->status, 200);
  EXPECT_EQ(first[0].response->body.data, bytes("ok"));
  EXPECT_EQ(first[0].timing.completed, 2.0);
  EXPECT_EQ(conversation.openExchanges(), 1u);

  auto second = conversation.serverBytes(bytes("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"), opened + 3);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].id, opened2[1].id);
  EXPECT_EQ(second[0].response->status, 404);
  EXPECT_EQ(conversation.openExchanges(), 0u);
  EXPECT_EQ(conversation.pendingBytes(), 0);
}

TEST(HTTPConversation, OneExchangeIsReportedOpenThenCompleteAndThenLeaves) {
  HTTPConversation conversation(connection());
  auto request = conversation.clientBytes(
      bytes("POST /p HTTP/1.1\r\nHost: shop.test:8080\r\nContent-Length: 3\r\n\r\nabc"), opened);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0].phase, SessionPhase::open);
  EXPECT_EQ(request[0].serverName, "shop.test");
  EXPECT_EQ(request[0].scheme, "http");
  EXPECT_EQ(request[0].request->body.data, bytes("abc"));
  EXPECT_GT(request[0].bytesSent, 0);
  EXPECT_GT(conversation.pendingBytes(), 0);
  auto response = conversation.serverBytes(bytes("HTTP/1.1 204 No Content\r\n\r\n"), opened + 1);
  ASSERT_EQ(response.size(), 1u);
  EXPECT_EQ(response[0].id, request[0].id);
  EXPECT_EQ(response[0].phase, SessionPhase::complete);
  EXPECT_EQ(conversation.openExchanges(), 0u);
  EXPECT_EQ(conversation.pendingBytes(), 0);
}

// The 128 limit is on requests waiting, not on a kept-alive connection's lifetime.
TEST(HTTPConversation, ALongKeptAliveConnectionKeepsPairing) {
  HTTPConversation conversation(connection());
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(conversation.clientBytes(bytes("HEAD /" + std::to_string(i) + " HTTP/1.1\r\n\r\n"), opened + i).size(),
              1u)
        << i;
    // A HEAD answer has no body whatever its Content-Length says.
    auto answer = conversation.serverBytes(bytes("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n"), opened + i + 0.5);
    ASSERT_EQ(answer.size(), 1u) << i;
    ASSERT_EQ(answer[0].phase, SessionPhase::complete) << i;
    EXPECT_EQ(answer[0].sequence, i + 1);
  }
  EXPECT_TRUE(conversation.isTracking());
  EXPECT_EQ(conversation.openExchanges(), 0u);
  EXPECT_EQ(conversation.pendingBytes(), 0);
}

TEST(HTTPConversation, ServerNameFromTheHostHeader) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"[::1]:8443", "::1"}, {"shop.test:8080", "shop.test"}, {"shop.test", "shop.test"}, {"", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& [host, expected] : cases) EXPECT_EQ(serverNameFromHost(host), expected) << host;
  HTTPConversation conversation(connection());
  auto sessions = conversation.clientBytes(bytes("GET / HTTP/1.1\r\n\r\n"), opened);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_FALSE(sessions[0].serverName.has_value());
}

TEST(HTTPConversation, AResponseWithoutARequestStopsTracking) {
  HTTPConversation conversation(connection());
  EXPECT_TRUE(conversation.serverBytes(bytes("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), opened).empty());
  EXPECT_FALSE(conversation.isTracking());
  EXPECT_TRUE(conversation.clientBytes(bytes("GET / HTTP/1.1\r\n\r\n"), opened).empty());
}

TEST(HTTPConversation, AnUnparsableRequestFailsTheWaitingExchanges) {
  HTTPConversation conversation(connection());
  ASSERT_EQ(conversation.clientBytes(bytes("GET /a HTTP/1.1\r\n\r\n"), opened).size(), 1u);
  auto failed = conversation.clientBytes(bytes("GET /b HTTP/1.1\r\nno colon here\r\n\r\n"), opened + 1);
  // The waiting exchange, then the refused request's raw record.
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].phase, SessionPhase::failed);
  EXPECT_EQ(failed[0].failure, "unparsable request (malformedHeader)");
  EXPECT_EQ(failed[1].proto, SessionProtocol::tcp);
  EXPECT_FALSE(failed[1].request);
  EXPECT_FALSE(conversation.isTracking());
  const auto later = conversation.clientBytes(bytes("GET /c HTTP/1.1\r\n\r\n"), opened + 2);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].id, failed[1].id);
  EXPECT_FALSE(later[0].request);
  EXPECT_EQ(conversation.openExchanges(), 0u);
}

// Requests a server may frame otherwise than the parser: whatever the cut, no session ever ends
// up holding a parsed request for them, and the bytes from the refused request on are kept raw,
// both ways, under one note naming the reason. A valid request before them is still an exchange.
TEST(HTTPConversation, ARefusedRequestIsRecordedRawAndNeverAsARequest) {
  const std::string chunked = "POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<std::pair<std::string, std::string>> forms{
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n"
       "GET /fake-logged HTTP/1.1\r\n\r\n",
       "It has both Transfer-Encoding and Content-Length."},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nGET /fake-logged HTTP/1.1\r\n\r\n",
       "Its Transfer-Encoding does not end in chunked."},
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 29\r\n\r\nokGET /fake-logged HTTP/1.1\r\n\r\n",
       "Its Content-Length is not one decimal number."},
      {"GET / HTTP/1.1\r\nX: 1\r\n Content-Length: 29\r\n\r\nGET /fake-logged HTTP/1.1\r\n\r\n",
       "A header is continued on a line starting with white space."},
      {"GET /fake-logged HTTP/1.1\nHost: a\r\n\r\n", "A line ends without CR LF."},
      {"POST / HTTP/1.1\r\nContent-Length : 29\r\n\r\nGET /fake-logged HTTP/1.1\r\n\r\n",
       "A header line has no name, white space before its colon, no colon, or a control character."},
      {chunked + "1d;x\nGET /fake-logged HTTP/1.1\r\n\r\n\r\n0\r\n\r\n", "A line ends without CR LF."},
      {chunked + "10000000000000000\r\n", "Its chunked body has a malformed chunk size or chunk ending."},
  };
  const std::string valid = "GET /ok HTTP/1.1\r\nHost: shop.test\r\n\r\n";
  for (const auto& [form, reason] : forms) {
    const std::string input = valid + form;
    for (std::size_t piece : {input.size(), std::size_t{1}, std::size_t{7}}) {
      HTTPConversation conversation(connection());
      // The newest snapshot of each session, as the log keeps them.
      std::map<Uuid, InspectorSession> latest;
      auto keep = [&](const std::vector<InspectorSession>& snapshots) {
        for (const InspectorSession& session : snapshots) latest[session.id] = session;
      };
      for (std::size_t at = 0; at < input.size(); at += piece)
        keep(conversation.clientBytes(bytes(input.substr(at, piece)), opened + 1));
      keep(conversation.serverBytes(bytes("HTTP/1.1 400 Bad Request\r\n\r\n"), opened + 2));
      keep(conversation.finish(opened + 3, std::nullopt));
      const std::string where = form + " in pieces of " + std::to_string(piece);
      std::vector<std::string> targets;
      const InspectorSession* raw = nullptr;
      for (const auto& [id, session] : latest) {
        if (session.request) targets.push_back(session.request->path);
        if (session.raw) raw = &session;
      }
      EXPECT_EQ(targets, std::vector<std::string>{"/ok"}) << where;
      ASSERT_NE(raw, nullptr) << where;
      EXPECT_EQ(raw->proto, SessionProtocol::tcp) << where;
      EXPECT_EQ(raw->phase, SessionPhase::failed) << where;
      const std::vector<std::uint8_t> sent = raw->raw->stream(FrameDirection::sent).data;
      EXPECT_EQ(std::string(sent.begin(), sent.end()), form) << where;
      const std::vector<std::uint8_t> received = raw->raw->stream(FrameDirection::received).data;
      EXPECT_EQ(std::string(received.begin(), received.end()), "HTTP/1.1 400 Bad Request\r\n\r\n") << where;
      EXPECT_EQ(raw->failure,
                "The request was not read as HTTP: " + reason + " Its bytes were passed on unchanged and are kept raw.")
          << where;
      EXPECT_EQ(raw->connectionID, conversation.connection().id) << where;
    }
  }
}

TEST(HTTPConversation, The129thWaitingRequestStopsCapture) {
  HTTPConversation conversation(connection());
  std::string requests;
  for (int i = 0; i < 128; ++i) requests += "GET /" + std::to_string(i) + " HTTP/1.1\r\n\r\n";
  ASSERT_EQ(conversation.clientBytes(bytes(requests), opened).size(), 128u);
  auto failed = conversation.clientBytes(bytes("GET /128 HTTP/1.1\r\n\r\n"), opened + 1);
  ASSERT_EQ(failed.size(), 128u);
  for (const auto& s : failed) EXPECT_EQ(s.failure, "more than 128 requests without a response, capture stopped");
  EXPECT_EQ(conversation.exchangeCount(), 128);  // the 129th was not recorded
  EXPECT_FALSE(conversation.isTracking());
  EXPECT_EQ(conversation.openExchanges(), 0u);
}

TEST(HTTPConversation, OpenExchangesPast8MiBStopCapture) {
  HTTPConversation conversation(connection());
  const std::string body(1000000, 'x');
  std::vector<InspectorSession> last;
  int sent = 0;
  while (conversation.isTracking() && sent < 20) {
    last = conversation.clientBytes(bytes("POST /u HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + body), opened + sent);
    ++sent;
  }
  EXPECT_EQ(sent, 9);  // nine bodies of a million bytes pass 8 MiB
  ASSERT_EQ(last.size(), 9u);
  for (const auto& s : last) {
    EXPECT_EQ(s.phase, SessionPhase::failed);
    EXPECT_EQ(s.failure, "capture memory for this connection used up, capture stopped");
  }
  EXPECT_EQ(conversation.pendingBytes(), 0);
}

TEST(HTTPConversation, AnAcceptedWebSocketUpgradeIsCapturedBothWays) {
  HTTPConversation conversation(connection());
  ASSERT_EQ(
      conversation
          .clientBytes(bytes("GET /ws HTTP/1.1\r\nUpgrade: WebSocket, h2c\r\nConnection: Upgrade\r\n\r\n"), opened)
          .size(),
      1u);
  auto upgraded = conversation.serverBytes(
      bytes("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n\x81\x02hi"),
      opened + 1);
  ASSERT_EQ(upgraded.size(), 1u);
  EXPECT_EQ(upgraded[0].proto, SessionProtocol::webSocket);
  EXPECT_EQ(upgraded[0].phase, SessionPhase::open);
  EXPECT_FALSE(upgraded[0].timing.completed.has_value());
  // The server's frame in the same chunk as the 101 answer is the stream's first message.
  EXPECT_EQ(frameTexts(upgraded[0]), std::vector<std::string>{"hi"});
  EXPECT_TRUE(conversation.isUpgraded());

  auto fromProgram = conversation.clientBytes(maskedText("xy"), opened + 2);
  ASSERT_EQ(fromProgram.size(), 1u);
  EXPECT_EQ(frameTexts(fromProgram[0]), (std::vector<std::string>{"hi", "xy"}));
  EXPECT_EQ(fromProgram[0].bytesSent, upgraded[0].bytesSent + 8);
  EXPECT_GT(conversation.capturedBytes(), conversation.pendingBytes());

  // The server closed the stream: finishing with a failure still completes it cleanly.
  ASSERT_EQ(conversation.serverBytes(bytes("\x88\x02\x03\xe8"), opened + 3).size(), 1u);
  auto finished = conversation.finish(opened + 4, "the program went away");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].phase, SessionPhase::complete);
  EXPECT_FALSE(finished[0].failure.has_value());
  EXPECT_EQ(finished[0].timing.completed, 4.0);
}

TEST(HTTPConversation, AWebSocketCutOffWithoutACloseFailsWithTheText) {
  HTTPConversation conversation(connection());
  conversation.clientBytes(bytes("GET /ws HTTP/1.1\r\nUpgrade: websocket\r\n\r\n"), opened);
  auto upgraded = conversation.serverBytes(bytes("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                                 "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n"),
                                           opened + 1);
  ASSERT_EQ(upgraded.size(), 1u);
  EXPECT_TRUE(upgraded[0].streamNote.has_value());  // compression is noted
  auto finished = conversation.finish(opened + 2, "the program went away");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].phase, SessionPhase::complete);
  EXPECT_EQ(finished[0].failure, "the program went away");
}

TEST(HTTPConversation, AnUpgradeThatIsNoWebSocketEndsCapture) {
  HTTPConversation conversation(connection());
  conversation.clientBytes(bytes("GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n\r\n"), opened);
  auto answer =
      conversation.serverBytes(bytes("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nPRI"), opened + 1);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].proto, SessionProtocol::http1);
  EXPECT_EQ(answer[0].phase, SessionPhase::complete);
  EXPECT_FALSE(answer[0].frames.has_value());
  EXPECT_TRUE(conversation.serverBytes(bytes("more"), opened + 2).empty());
  EXPECT_TRUE(conversation.clientBytes(bytes("GET / HTTP/1.1\r\n\r\n"), opened + 2).empty());
}

TEST(HTTPConversation, AnEventStreamBodyBecomesEventFrames) {
  HTTPConversation conversation(connection());
  conversation.clientBytes(bytes("GET /events HTTP/1.1\r\n\r\n"), opened);
  auto head = conversation.serverBytes(
      bytes("HTTP/1.1 200 OK\r\nContent-Type: Text/Event-Stream; charset=utf-8\r\n\r\ndata: one\n\n"), opened + 1);
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(head[0].proto, SessionProtocol::serverSentEvents);
  EXPECT_EQ(head[0].phase, SessionPhase::open);
  EXPECT_EQ(frameTexts(head[0]), std::vector<std::string>{"one"});
  EXPECT_EQ(head[0].bytesReceived, 11);
  auto more = conversation.serverBytes(bytes("data: two\n\n"), opened + 2);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(frameTexts(more[0]), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(more[0].bytesReceived, 22);
  // The stream runs until the server closes: then it is complete.
  auto closed = conversation.finish(opened + 5, std::nullopt);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].phase, SessionPhase::complete);
}

TEST(HTTPConversation, ACompressedEventStreamStaysAnOrdinaryResponse) {
  HTTPConversation conversation(connection());
  conversation.clientBytes(bytes("GET /events HTTP/1.1\r\n\r\n"), opened);
  auto head = conversation.serverBytes(
      bytes(
          "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n"),
      opened + 1);
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(head[0].proto, SessionProtocol::http1);
  EXPECT_FALSE(head[0].frames.has_value());
}

TEST(HTTPConversation, ClosingTheConnectionEndsOpenExchanges) {
  {
    HTTPConversation conversation(connection());
    conversation.clientBytes(bytes("GET /a HTTP/1.1\r\n\r\n"), opened);
    conversation.serverBytes(bytes("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf"), opened + 1);
    auto closed = conversation.finish(opened + 2, std::nullopt);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].phase, SessionPhase::failed);
    EXPECT_EQ(closed[0].failure, "connection closed during the response");
  }
  {
    HTTPConversation conversation(connection());
    conversation.clientBytes(bytes("GET /a HTTP/1.1\r\n\r\n"), opened);
    auto closed = conversation.finish(opened + 2, std::nullopt);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].failure, "connection closed before the response");
    EXPECT_EQ(closed[0].timing.completed, 2.0);
  }
  {
    HTTPConversation conversation(connection());
    conversation.clientBytes(bytes("GET /a HTTP/1.0\r\n\r\n"), opened);
    conversation.serverBytes(bytes("HTTP/1.0 200 OK\r\n\r\nuntil close"), opened + 1);
    auto closed = conversation.finish(opened + 2, std::nullopt);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].phase, SessionPhase::complete);
    EXPECT_EQ(closed[0].response->body.data, bytes("until close"));
  }
  {
    HTTPConversation conversation(connection());
    conversation.clientBytes(bytes("GET /a HTTP/1.1\r\n\r\n"), opened);
    auto closed = conversation.finish(opened + 2, "upstream timed out");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].failure, "upstream timed out");
  }
}

TEST(HTTPConversation, StoppingCaptureFailsEverythingOpenAndHoldsNothing) {
  HTTPConversation conversation(connection());
  conversation.clientBytes(bytes("GET /ws HTTP/1.1\r\nUpgrade: websocket\r\n\r\n"), opened);
  conversation.serverBytes(bytes("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n"), opened + 1);
  conversation.clientBytes(maskedText("hello"), opened + 2);
  ASSERT_GT(conversation.capturedBytes(), 0);
  const std::string text = "Inspector capture memory used up, capture stopped for this connection";
  auto stopped = conversation.stopCapture(text, opened + 3);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].phase, SessionPhase::failed);
  EXPECT_EQ(stopped[0].failure, text);
  EXPECT_EQ(conversation.capturedBytes(), 0);
  EXPECT_TRUE(conversation.clientBytes(maskedText("again"), opened + 4).empty());
  EXPECT_TRUE(conversation.finish(opened + 5, std::nullopt).empty());

  // With a plain exchange open as well, both fail with the text.
  HTTPConversation plain(connection());
  plain.clientBytes(bytes("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n"), opened);
  auto both = plain.stopCapture(text, opened + 1);
  ASSERT_EQ(both.size(), 2u);
  for (const auto& s : both) EXPECT_EQ(s.failure, text);
  EXPECT_EQ(plain.capturedBytes(), 0);
}

}  // namespace
}  // namespace corvane
