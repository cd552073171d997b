// The Composer's WebSocket session against a QWebSocketServer on the loopback: the prepared
// headers and the jar's cookies in the handshake, text and binary messages, "Connected" once, a
// server's close code, reconnecting, and the log's 2000-line limit.

#include <gtest/gtest.h>

#include <QWebSocket>
#include <QWebSocketServer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composer/ComposerWebSocket.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::processEventsUntil;
using Direction = ComposerWebSocket::Message::Direction;
using State = ComposerWebSocket::State;

// Echoes every text message; "binary" is answered with bytes that are no UTF-8, "utf8" with UTF-8
// bytes in a binary message, and "leave" with a close frame of code 1001.
struct EchoServer {
  QWebSocketServer server{QStringLiteral("echo"), QWebSocketServer::NonSecureMode};
  std::vector<QNetworkRequest> handshakes;
  std::vector<std::unique_ptr<QWebSocket>> clients;

  EchoServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* client = server.nextPendingConnection()) {
        handshakes.push_back(client->request());
        clients.emplace_back(client);
        QObject::connect(client, &QWebSocket::textMessageReceived, [client](const QString& text) {
          if (text == QLatin1String("binary"))
            client->sendBinaryMessage(QByteArray("\xff\xfe\x00", 3));
          else if (text == QLatin1String("utf8"))
            client->sendBinaryMessage(QByteArray("h\xc3\xa9llo"));
          else if (text == QLatin1String("leave"))
            client->close(QWebSocketProtocol::CloseCodeGoingAway);
          else
            client->sendTextMessage(text);
        });
      }
    });
  }
  std::string url(const std::string& path = "/chat") const {
    return "ws://127.0.0.1:" + std::to_string(server.serverPort()) + path;
  }
};

PreparedRequest to(const std::string& url, std::vector<HTTPHeader> headers = {}) {
  PreparedRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = std::move(headers);
  return request;
}

std::vector<std::string> texts(const ComposerWebSocket& socket, std::optional<Direction> only = std::nullopt) {
  std::vector<std::string> out;
  for (const auto& message : socket.messages()) {
    if (!only || message.direction == *only) out.push_back(message.text);
  }
  return out;
}

struct ComposerWebSocketTest : ::testing::Test {
  testing::TempFolder temp;
  EchoServer echo;
  ComposerWebSocket socket{temp.path() / "cookies.txt"};

  bool openTo(const PreparedRequest& request, bool shareCookies = false) {
    socket.connect(request, shareCookies, 5);
    return processEventsUntil([&] { return socket.state() != State::connecting; }) && socket.state() == State::open;
  }
};

TEST_F(ComposerWebSocketTest, TalksTextAndBinaryWithThePreparedHeadersAndConnectedLoggedOnce) {
  ASSERT_TRUE(openTo(to(echo.url(), {{"X-Token", "tok-ws"}, {"X-Many", "a"}, {"X-Many", "b"}})));
  ASSERT_EQ(echo.handshakes.size(), 1u);
  EXPECT_EQ(echo.handshakes[0].rawHeader("X-Token"), "tok-ws");
  EXPECT_EQ(echo.handshakes[0].rawHeader("X-Many"), "a, b");
  EXPECT_EQ(echo.handshakes[0].rawHeader("Cookie"), "");
  EXPECT_EQ(socket.url(), echo.url());

  socket.send("hello");
  socket.send("binary");
  socket.send("utf8");
  ASSERT_TRUE(processEventsUntil([&] { return texts(socket, Direction::received).size() == 3; }));
  EXPECT_EQ(texts(socket), (std::vector<std::string>{"Connecting to " + echo.url(), "Connected", "hello", "binary",
                                                     "utf8", "hello", "binary 3 bytes", "h\xc3\xa9llo"}));
  const auto& log = socket.messages();
  EXPECT_FALSE(log[5].isBinary);
  EXPECT_TRUE(log[6].isBinary);
  EXPECT_TRUE(log[7].isBinary);
  EXPECT_EQ(log[2].direction, Direction::sent);
}

TEST_F(ComposerWebSocketTest, AServerClosingWithGoingAwaySaysItsCode) {
  ASSERT_TRUE(openTo(to(echo.url())));
  socket.send("leave");
  ASSERT_TRUE(processEventsUntil([&] { return socket.state() == State::closed; }));
  EXPECT_EQ(socket.closeReason(), "Closed by the server (1001)");
  EXPECT_EQ(texts(socket).back(), "Closed by the server (1001)");
  EXPECT_FALSE(socket.hasConnection());
  // Closed: nothing more is sent or logged.
  const std::size_t lines = socket.messages().size();
  socket.send("after");
  EXPECT_EQ(socket.messages().size(), lines);
}

TEST_F(ComposerWebSocketTest, ReconnectingClosesTheOldConnectionOnceAndIgnoresWhatItSaysLate) {
  ASSERT_TRUE(openTo(to(echo.url("/one"))));
  socket.connect(to(echo.url("/two")), false, 5);
  EXPECT_EQ(socket.state(), State::connecting);
  // Sent while connecting: nothing goes and nothing is logged.
  socket.send("early");
  ASSERT_TRUE(processEventsUntil([&] { return socket.state() == State::open; }));
  processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(texts(socket), (std::vector<std::string>{"Connecting to " + echo.url("/one"), "Connected", "Closed",
                                                     "Connecting to " + echo.url("/two"), "Connected"}));
}

TEST_F(ComposerWebSocketTest, AnURLThatIsNoWebSocketURLClosesWithoutALogLine) {
  for (const std::string url : {"", "not a url", "https://example.org/", "ws://"}) {
    SCOPED_TRACE(url);
    socket.connect(to(url), false, 5);
    EXPECT_EQ(socket.state(), State::closed);
    EXPECT_EQ(socket.closeReason(), "Not a valid URL");
    EXPECT_TRUE(socket.messages().empty());
    EXPECT_FALSE(socket.hasConnection());
  }
}

TEST_F(ComposerWebSocketTest, AServerThatRefusesTheConnectionIsAFailedConnection) {
  const std::string url = echo.url();
  echo.server.close();
  socket.connect(to(url), false, 5);
  ASSERT_TRUE(processEventsUntil([&] { return socket.state() == State::closed; }));
  EXPECT_TRUE(socket.closeReason().starts_with("Connection failed: ")) << socket.closeReason();
}

TEST_F(ComposerWebSocketTest, TheLogKeepsTheNewestTwoThousandLines) {
  for (int i = 0; i < 2001; ++i) socket.appendMessage(Direction::info, std::to_string(i), false);
  ASSERT_EQ(socket.messages().size(), 2000u);
  EXPECT_EQ(socket.messages().front().text, "1");
  EXPECT_EQ(socket.messages().back().text, "2000");
  socket.clearMessages();
  EXPECT_TRUE(socket.messages().empty());
}

TEST_F(ComposerWebSocketTest, SharedCookiesComeFromTheJarThatMatchesTheURL) {
  const fs::path jar = temp.path() / "cookies.txt";
  std::ofstream(jar) << "# Netscape HTTP Cookie File\n"
                        "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc\n"
                        "#HttpOnly_127.0.0.1\tFALSE\t/chat\tFALSE\t0\troom\tblue\n"
                        "127.0.0.1\tFALSE\t/other\tFALSE\t0\tnot\there\n"
                        "127.0.0.1\tFALSE\t/\tTRUE\t0\tsecure\tonly\n"
                        "127.0.0.1\tFALSE\t/\tFALSE\t1000\told\tgone\n"
                        ".example.org\tTRUE\t/\tFALSE\t0\tsub\tyes\n";
  const Date now = Date::fromUnix(2'000'000'000);
  struct Case {
    std::string url;
    std::optional<std::string> cookie;
  };
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:1/chat", "session=abc; room=blue"},
      {"ws://127.0.0.1:1/chatter", "session=abc"},
      {"wss://127.0.0.1:1/", "session=abc; secure=only"},
      {"ws://api.example.org/", "sub=yes"},
      {"ws://example.org/", "sub=yes"},
      {"ws://badexample.org/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ComposerWebSocket::cookieHeader(jar, c.url, now), c.cookie);
  }
  ASSERT_TRUE(openTo(to(echo.url()), true));
  EXPECT_EQ(echo.handshakes.back().rawHeader("Cookie"), "session=abc; room=blue");
  ASSERT_TRUE(openTo(to(echo.url()), false));
  EXPECT_EQ(echo.handshakes.back().rawHeader("Cookie"), "");
}

TEST_F(ComposerWebSocketTest, RepeatedCookieRowsGoAsOneCookieListAndTheRequestsOwnCookieKeepsTheJarOut) {
  const std::vector<HTTPHeader> rows{{"Cookie", "a=1"}, {"X-Tag", "x"}, {"cookie", "b=2"}, {"X-Tag", "y"}};
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ComposerWebSocket::handshakeHeaders(rows, "jar=3"), (Headers{{"Cookie", "a=1; b=2"}, {"X-Tag", "x, y"}}));
  EXPECT_EQ(ComposerWebSocket::handshakeHeaders({{"X-Tag", "x"}}, "jar=3"),
            (Headers{{"X-Tag", "x"}, {"Cookie", "jar=3"}}));
  ASSERT_TRUE(openTo(to(echo.url(), rows)));
  EXPECT_EQ(echo.handshakes.back().rawHeader("Cookie"), "a=1; b=2") << "a cookie list, as RFC 6265 writes it";
  EXPECT_EQ(echo.handshakes.back().rawHeader("X-Tag"), "x, y");
}

TEST(ComposerWebSocketTimeLimit, AtLeastASecondAndNoMoreThanATimerHolds) {
  using std::chrono::milliseconds;
  const std::pair<double, milliseconds> cases[] = {
      {0.2, milliseconds(1000)},
      {30, milliseconds(30'000)},
      {2.5, milliseconds(2500)},
      {-4, milliseconds(1000)},
      {std::nan(""), milliseconds(1000)},
      {1e12, milliseconds(std::numeric_limits<int>::max())},
      {std::numeric_limits<double>::infinity(), milliseconds(std::numeric_limits<int>::max())},
  };
  for (const auto& [seconds, limit] : cases)
    EXPECT_EQ(ComposerWebSocket::handshakeTimeLimit(seconds), limit) << seconds;
}

TEST(ComposerStoreWebSocket, SendConnectsAWebSocketDraftAndSendingAgainDisconnects) {
  testing::TempFolder temp;
  EchoServer echo;
  ComposerStore store(ComposerStorage(temp.path() / "composer", std::make_shared<ManualClock>(Date::fromUnix(0))),
                      std::make_shared<MemorySecretStore>());
  store.loadIfNeeded();
  store.newRequest(ComposerRequestKind::websocket);
  ComposerRequest draft = store.draft();
  draft.url = "{{wsBase}}/chat";
  store.setDraft(draft, std::nullopt);
  // An undefined reference in the URL is the outcome; nothing connects.
  store.send();
  ASSERT_TRUE(store.outcome().has_value());
  EXPECT_EQ(store.outcome()->error, "Not defined: {{wsBase}}");
  EXPECT_EQ(store.webSocket().state(), State::idle);

  draft.url = echo.url();
  store.setDraft(draft, std::nullopt);
  store.send();
  EXPECT_EQ(store.webSocket().state(), State::connecting);
  ASSERT_TRUE(processEventsUntil([&] { return store.webSocket().state() == State::open; }));
  store.send();
  EXPECT_EQ(store.webSocket().state(), State::closed);
  EXPECT_EQ(store.webSocket().closeReason(), "Closed");
  EXPECT_FALSE(store.isSending());
  EXPECT_TRUE(store.history().empty());

  // Replacing the draft closes an open session.
  store.send();
  ASSERT_TRUE(processEventsUntil([&] { return store.webSocket().state() == State::open; }));
  store.newRequest(ComposerRequestKind::http);
  EXPECT_EQ(store.webSocket().state(), State::closed);
  EXPECT_EQ(texts(store.webSocket()).back(), "Closed");
}

TEST(ComposerStoreWebSocket, AWebSocketWhoseTokenIsOnlyInTheKeyringConnectsOnceTheKeyringAnswersAndOnlyOnce) {
  testing::TempFolder temp;
  EchoServer echo;
  const auto keyring = std::make_shared<MemorySecretStore>();
  const auto clock = std::make_shared<ManualClock>(Date::fromUnix(0));
  ComposerStore store(ComposerStorage(temp.path() / "composer", clock), keyring);
  store.loadIfNeeded();
  store.newRequest(ComposerRequestKind::websocket);
  ComposerRequest draft = store.draft();
  draft.url = echo.url();
  draft.auth.kind = ComposerAuthKind::bearer;
  ASSERT_TRUE(keyring->setSecret(std::string("tok-ws"), draft.auth.secretRef).has_value());
  store.setDraft(draft, std::nullopt);
  // Asked twice before the keyring answered: one connection, with the keyring's token.
  store.send();
  store.send();
  EXPECT_EQ(store.webSocket().state(), State::idle);
  ASSERT_TRUE(processEventsUntil([&] { return store.webSocket().state() == State::open; }));
  processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(echo.handshakes.size(), 1u);
  EXPECT_EQ(echo.handshakes[0].rawHeader("Authorization"), "Bearer tok-ws");
  EXPECT_EQ(store.webSocket().state(), State::open);

  // A draft replaced while its secret is read never connects.
  store.newRequest(ComposerRequestKind::http);
  ComposerRequest other = draft;
  other.id = Uuid::random();
  other.auth.secretRef = Uuid::random().text();
  ASSERT_TRUE(keyring->setSecret(std::string("tok-other"), other.auth.secretRef).has_value());
  store.setDraft(other, std::nullopt);
  store.send();
  store.newRequest(ComposerRequestKind::http);
  ASSERT_TRUE(processEventsUntil([&] { return !store.isKeyringBusy(); }));
  processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(echo.handshakes.size(), 1u);
}

}  // namespace
}  // namespace corvane
