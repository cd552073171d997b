// Real traffic through the installed filter decrypting, read by the application's Inspector
// models: curl's server-sent events and a WebSocket (openssl's client speaking it, as this curl
// has no WebSocket of its own) grow live in the Streams tab while the server holds each next
// message back; a real HTTPS request's connect, TLS, send and wait reach the Timing view; and the
// Requests window opens over every kind of session the filter recorded (HTTP/1, WebSocket,
// server-sent events, TLS passed through sealed, plain TCP on a raw port) with no QML error.
// Root only, in network namespaces of the test's own; nothing reaches the machine's network.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QAbstractItemModel>
#include <array>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "InspectorEndToEnd.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/panes/TimingViewModel.hpp"
#include "corvane/app/inspector/requests/RequestsWorkspaceModel.hpp"
#include "corvane/app/inspector/streams/StreamsTabViewModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(size));
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

std::string webSocketAccept(const std::string& key) {
  const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(joined.data(), joined.size(), digest.data(), &length, EVP_sha1(), nullptr);
  return base64(digest.data(), length);
}

// One final, short WebSocket frame from the server (unmasked).
std::string webSocketFrame(std::uint8_t opcode, const std::string& payload) {
  return std::string{static_cast<char>(0x80 | opcode), static_cast<char>(payload.size())} + payload;
}

std::string header(const std::string& head, const std::string& name) {
  const std::size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + name.size() + 4;
  return head.substr(start, head.find("\r\n", start) - start);
}

// The HTTPS server for serverName: "/events" answers server-sent events and an upgrade a
// WebSocket, each sending its next message only once the test allows it; anything else is
// answered at once with a short text.
class StreamingServer {
 public:
  static constexpr int messages = 4;

  StreamingServer(const std::string& ns, const char* address, const fs::path& certificate, const fs::path& key)
      : server_(ns, address, 443, testing::NamespaceTLSServer::contextFromFiles(certificate, key),
                [this](SSL* tls) { answer(tls); }) {}
  ~StreamingServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }
  bool ok() const { return server_.ok(); }

  // The streams under way may send their messages up to `count`.
  void allow(int count) {
    {
      std::lock_guard lock(mutex_);
      allowed_ = count;
    }
    changed_.notify_all();
  }

 private:
  bool mayWrite(int message) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return stopping_ || allowed_ > message; });
    return !stopping_ && allowed_ > message;
  }

  void answer(SSL* tls) {
    const std::optional<std::string> request = testing::NamespaceTLSServer::readHead(tls);
    if (!request) return;
    const std::string line = request->substr(0, request->find("\r\n"));
    if (const std::string key = header(*request, "Sec-WebSocket-Key"); !key.empty()) {
      testing::NamespaceTLSServer::write(tls,
                                         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                                         "Upgrade\r\nSec-WebSocket-Accept: " +
                                             webSocketAccept(key) + "\r\n\r\n");
      for (int i = 0; i < messages && mayWrite(i); ++i) {
        testing::NamespaceTLSServer::write(tls, webSocketFrame(0x1, "message " + std::to_string(i)));
      }
      // The stream stays open until the test lets it end.
      mayWrite(messages);
      testing::NamespaceTLSServer::write(tls, webSocketFrame(0x8, std::string("\x03\xe8", 2)));
    } else if (line.starts_with("GET /events ")) {
      testing::NamespaceTLSServer::write(tls,
                                         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: "
                                         "no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
      for (int i = 0; i < messages && mayWrite(i); ++i) {
        const std::string event = "event: tick\ndata: {\"n\":" + std::to_string(i) + "}\n\n";
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", event.size());
        testing::NamespaceTLSServer::write(tls, size + event + "\r\n");
      }
      mayWrite(messages);
      testing::NamespaceTLSServer::write(tls, "0\r\n\r\n");
    } else {
      const std::string body = "answer to " + line + "\n";
      testing::NamespaceTLSServer::write(tls, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    SSL_shutdown(tls);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int allowed_ = 0;
  bool stopping_ = false;
  // Last: it stops serving before the state above goes.
  testing::NamespaceTLSServer server_;
};

// A plain TCP server on a raw port: it answers whatever arrives with a Redis pong and closes.
class PongServer {
 public:
  PongServer(const std::string& ns, const char* address, std::uint16_t port)
      : listener_(testing::listenerIn(ns, address, port)) {
    if (listener_) thread_ = std::thread([this] { serve(); });
  }
  ~PongServer() {
    if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return thread_.joinable(); }

 private:
  void serve() {
    for (;;) {
      const FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) return;
      const timeval patience{10, 0};
      ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      char buffer[4096];
      if (::read(client.get(), buffer, sizeof buffer) <= 0) continue;
      static constexpr char pong[] = "+PONG\r\n";
      ::send(client.get(), pong, sizeof pong - 1, MSG_NOSIGNAL);
    }
  }

  FileDescriptor listener_;
  std::thread thread_;
};

// A client run on a thread of its own, finished (the server let go, then joined) however the test
// ends.
class Client {
 public:
  Client(std::function<void()> release, std::function<std::string()> run)
      : release_(std::move(release)), thread_([this, run = std::move(run)] { output_ = run(); }) {}
  ~Client() { join(); }
  std::string join() {
    if (thread_.joinable()) {
      release_();
      thread_.join();
    }
    return output_;
  }

 private:
  std::function<void()> release_;
  std::string output_;
  std::thread thread_;
};

class InspectorTrafficEndToEnd : public testing::InspectorNetworkEndToEndTest {
 protected:
  static constexpr std::uint16_t rawPort = 6379;

  void SetUp() override {
    InspectorNetworkEndToEndTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // This test's own server takes the HTTPS port.
    server.reset();
    streaming.emplace(namespaces->server.name(), serverAddress, folder.path() / "server.pem",
                      folder.path() / "server.key");
    ASSERT_TRUE(streaming->ok()) << "the streaming test server could not listen in its namespace";
    pong.emplace(namespaces->server.name(), serverAddress, rawPort);
    ASSERT_TRUE(pong->ok()) << "the raw port's test server could not listen in its namespace";
    // openssl's client, watched as curl is: it speaks WebSocket and TLS without HTTP/1.1.
    opensslCopy = folder.path() / "bin" / "openssl-watched";
    fs::copy_file("/usr/bin/openssl", opensslCopy);
    ::chmod(opensslCopy.c_str(), 0755);
  }

  void TearDown() override {
    pong.reset();
    streaming.reset();
    InspectorNetworkEndToEndTest::TearDown();
  }

  // The Inspector decrypting curl's and openssl's copies on 443, with the raw port captured.
  void startCapturing() {
    ASSERT_NO_FATAL_FAILURE(startCapturingCurl());
    InspectorSettings inspector = rules->settings().inspector;
    inspector.apps = {AppMatcher::path(curlCopy.string()), AppMatcher::path(opensslCopy.string())};
    inspector.rawPorts = {rawPort};
    ASSERT_TRUE(rules->applyInspector(inspector));
    ASSERT_TRUE(settled()) << daemon->log();
  }

  // openssl's client to serverName over TLS, trusting `root` only (the exported root when none),
  // sending `input` and waiting for the server to close; `extra` goes before the address.
  std::string openssl(const std::string& input, const std::vector<std::string>& extra = {},
                      std::optional<fs::path> root = std::nullopt) const {
    std::vector<std::string> arguments{"netns",
                                       "exec",
                                       namespaces->client.name(),
                                       opensslCopy.string(),
                                       "s_client",
                                       "-quiet",
                                       "-CAfile",
                                       root.value_or(exportedRoot).string(),
                                       "-servername",
                                       serverName,
                                       "-verify_return_error"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"-connect", std::string(serverAddress) + ":443"});
    SubprocessOptions options;
    options.timeLimit = std::chrono::seconds(60);
    options.input = input;
    const auto result = Subprocess::run("/usr/sbin/ip", arguments, options);
    if (!result) return "openssl did not run: " + result.error().message;
    return result->output;
  }

  // The opening handshake; the client then only listens, as it may send nothing before the
  // server's answer.
  static std::string upgrade() {
    return "GET /socket HTTP/1.1\r\nHost: " + std::string(serverName) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  }

  // The session of `program` whose request path is `path` (any phase), as the store has it now.
  std::optional<InspectorSession> session(const fs::path& program, const std::string& path) const {
    for (const InspectorSession& row : store->rows()) {
      if (row.app.path == program.string() && row.request && row.request->path == path) return row;
    }
    return std::nullopt;
  }

  // What the list's rows read: each frame's kind (an event's name) and its preview.
  static std::vector<std::string> summaries(QAbstractItemModel* frames) {
    std::vector<std::string> out;
    for (int i = 0; i < frames->rowCount(); ++i) {
      const QModelIndex row = frames->index(i, 0);
      out.push_back((frames->data(row, StreamFramesModel::SummaryRole).toString() + QStringLiteral(" ") +
                     frames->data(row, StreamFramesModel::PreviewRole).toString())
                        .toStdString());
    }
    return out;
  }

  // The stream `program` opened for `path` listed and selected in the tab, growing by one frame
  // each time the server may send one more, while it is still open.
  void followGrowth(StreamsTabViewModel& tab, const fs::path& program, const std::string& path, int framesBefore,
                    const std::string& expectedText) {
    ASSERT_TRUE(until([&] { return session(program, path).has_value() && tab.streams()->rowCount() >= 1; }))
        << daemon->log();
    const Uuid id = session(program, path)->id;
    tab.select(QString::fromStdString(id.text()));
    StreamFrameListViewModel* frames = tab.frameList();
    ASSERT_NE(frames, nullptr);
    for (int sent = 1; sent <= StreamingServer::messages; ++sent) {
      streaming->allow(sent);
      ASSERT_TRUE(until([&] { return frames->frames()->rowCount() >= framesBefore + sent; }))
          << "message " << sent << " never reached the Streams tab: it shows " << frames->frames()->rowCount()
          << " frames, the store's row counts " << session(program, path)->frameCount << "\n"
          << daemon->log();
      EXPECT_EQ(frames->frames()->rowCount(), framesBefore + sent);
      const std::optional<InspectorSession> now = session(program, path);
      ASSERT_TRUE(now.has_value());
      EXPECT_EQ(now->phase, SessionPhase::open) << "the stream grew while it was still open";
      EXPECT_EQ(frames->newestFrame(), framesBefore + sent - 1);
    }
    const std::vector<std::string> shown = summaries(frames->frames());
    EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                           [&](const std::string& text) { return text.find(expectedText) != std::string::npos; }),
              shown.end())
        << "no frame reads " << expectedText << ": " << ::testing::PrintToString(shown);
  }

  std::optional<StreamingServer> streaming;
  std::optional<PongServer> pong;
  fs::path opensslCopy;
};

TEST_F(InspectorTrafficEndToEnd, CurlsServerSentEventsGrowLiveInTheStreamsTab) {
  ASSERT_NO_FATAL_FAILURE(startCapturing());
  StreamsTabViewModel tab(StreamsTabParts{store.get(), [] { return true; }, {}, {}});
  Client curl([this] { streaming->allow(INT_MAX); }, [this] { return fetch("/events", exportedRoot, {"-N"}); });
  ASSERT_NO_FATAL_FAILURE(followGrowth(tab, curlCopy, "/events", 0, "tick"));
  const std::string received = curl.join();
  EXPECT_NE(received.find("data: {\"n\":3}"), std::string::npos) << received;
  ASSERT_TRUE(until([&] {
    const auto done = session(curlCopy, "/events");
    return done && done->phase == SessionPhase::complete;
  })) << daemon->log();
  const InspectorSession events = *session(curlCopy, "/events");
  EXPECT_EQ(events.proto, SessionProtocol::serverSentEvents);
  EXPECT_EQ(events.disposition, SessionDisposition::inspected());
}

TEST_F(InspectorTrafficEndToEnd, AWebSocketGrowsLiveInTheStreamsTab) {
  ASSERT_NO_FATAL_FAILURE(startCapturing());
  StreamsTabViewModel tab(StreamsTabParts{store.get(), [] { return true; }, {}, {}});
  Client client([this] { streaming->allow(INT_MAX); }, [this] { return openssl(upgrade()); });
  ASSERT_NO_FATAL_FAILURE(followGrowth(tab, opensslCopy, "/socket", 0, "message 3"));
  const std::string received = client.join();
  EXPECT_NE(received.find("message 3"), std::string::npos) << received;
  ASSERT_TRUE(until([&] {
    const auto done = session(opensslCopy, "/socket");
    return done && done->phase == SessionPhase::complete;
  })) << daemon->log();
  const InspectorSession socket = *session(opensslCopy, "/socket");
  EXPECT_EQ(socket.proto, SessionProtocol::webSocket);
  ASSERT_TRUE(socket.response.has_value());
  EXPECT_EQ(socket.response->status, 101);
}

TEST_F(InspectorTrafficEndToEnd, ARealHTTPSRequestsPhasesReachTheTimingView) {
  ASSERT_NO_FATAL_FAILURE(startCapturing());
  store->startViewing();
  EXPECT_EQ(fetch("/timed", exportedRoot), "answer to GET /timed HTTP/1.1\n") << daemon->log();
  ASSERT_TRUE(until([&] { return row("/timed") != nullptr; })) << daemon->log();
  const InspectorSession exchange = *row("/timed");
  const auto& t = exchange.timing;
  ASSERT_TRUE(t.connected && t.tlsEstablished && t.requestSent && t.firstResponseByte)
      << "connect, TLS, send and the first byte are measured";
  EXPECT_LE(0.0, *t.connected);
  EXPECT_LE(*t.connected, *t.tlsEstablished);
  EXPECT_LE(*t.tlsEstablished, *t.requestSent);
  EXPECT_LE(*t.requestSent, *t.firstResponseByte);

  TimingViewModel timing;
  timing.show(exchange);
  EXPECT_TRUE(timing.hasWaterfall());
  std::vector<std::string> phases;
  for (const QVariant& row : timing.waterfall()->rows()) {
    phases.push_back(row.toMap().value("label").toString().toStdString());
  }
  for (const char* phase : {"Connect", "TLS", "Send", "Wait"}) {
    EXPECT_NE(std::find(phases.begin(), phases.end(), phase), phases.end())
        << phase << " is not among the Timing view's rows: " << ::testing::PrintToString(phases);
  }
  EXPECT_FALSE(timing.waterfall()->totalText().isEmpty());
}

TEST_F(InspectorTrafficEndToEnd, TheRequestsWindowOpensOverEveryKindOfSession) {
  ASSERT_NO_FATAL_FAILURE(startCapturing());
  store->startViewing();
  streaming->allow(INT_MAX);
  EXPECT_EQ(fetch("/plain", exportedRoot), "answer to GET /plain HTTP/1.1\n") << daemon->log();
  EXPECT_NE(fetch("/events", exportedRoot, {"-N"}).find("data: {\"n\":3}"), std::string::npos);
  EXPECT_NE(openssl(upgrade()).find("message 3"), std::string::npos);
  // A client offering only HTTP/2 is passed through sealed: it meets the server's own certificate.
  EXPECT_NE(openssl("GET /sealed HTTP/1.1\r\nHost: shop.test\r\nConnection: close\r\n\r\n", {"-alpn", "h2"},
                    folder.path() / "server-ca.pem")
                .find("answer to GET /sealed"),
            std::string::npos);
  // Plain TCP to the raw port: curl's bytes and the pong, recorded as they are.
  SubprocessOptions quick;
  quick.timeLimit = std::chrono::seconds(30);
  Subprocess::run("/usr/sbin/ip",
                  {"netns", "exec", namespaces->client.name(), curlCopy.string(), "-sS", "--http0.9", "--max-time", "5",
                   "http://" + std::string(serverAddress) + ":" + std::to_string(rawPort) + "/"},
                  quick);

  const auto kinds = [&] {
    bool http = false, sse = false, webSocket = false, sealed = false, raw = false;
    for (const InspectorSession& s : store->rows()) {
      if (s.phase == SessionPhase::open) continue;
      http = http || (s.request && s.request->path == "/plain" && s.proto == SessionProtocol::http1);
      sse = sse || s.proto == SessionProtocol::serverSentEvents;
      webSocket = webSocket || s.proto == SessionProtocol::webSocket;
      sealed = sealed || s.disposition.kind == SessionDisposition::Case::sealed;
      raw = raw || (s.remote.port == rawPort && s.proto == SessionProtocol::tcp && s.bytesReceived > 0);
    }
    return std::array<bool, 5>{http, sse, webSocket, sealed, raw};
  };
  ASSERT_TRUE(until([&] {
    const auto found = kinds();
    return std::all_of(found.begin(), found.end(), [](bool f) { return f; });
  })) << "HTTP/1, SSE, WebSocket, sealed, raw: "
      << ::testing::PrintToString(kinds()) << "\n"
      << daemon->log();

  testing::EndToEndInspectorEnvironment environment(rules.get(), store.get());
  RequestsWorkspaceModel workspace(RequestsWorkspaceParts{&environment, nullptr});
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Inspector.Requests", "RequestsWorkspace",
                        {{"model", QVariant::fromValue<QObject*>(&workspace)}}));
  view.window()->resize(1280, 780);
  view.settle(100);
  const int rows = static_cast<int>(store->rows().size());
  ASSERT_GE(rows, 5);
  for (int i = 0; i < rows; ++i) {
    workspace.selectRow(i);
    view.settle(50);
    EXPECT_TRUE(view.warnings().isEmpty()) << "row " << i << ": " << view.warnings().join('\n').toStdString();
  }
}

}  // namespace
}  // namespace corvane
