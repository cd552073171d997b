// Requests through the connection relay on loopback against the same requests sent straight to
// the server: decrypted HTTPS on one kept-alive connection and on twenty at once, plain HTTP, and
// a new TLS connection whose leaf is already cached. The difference per request is the relay's added latency.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/inspector/relay/ProxyRelay.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLSConnection.hpp"
#include "corvane/platform/linux/AsioScheduler.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace {

using namespace corvane;

const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const std::string request = "GET /bench HTTP/1.1\r\nHost: bench.test\r\n\r\n";

void noDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int listenLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 64);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

int connectLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  noDelay(fd);
  return fd;
}

std::string writePEM(const std::vector<std::uint8_t>& der, const std::filesystem::path& path) {
  auto certificate = X509Certificate::fromDER(der);
  FILE* file = std::fopen(path.c_str(), "w");
  PEM_write_X509(file, certificate->native());
  std::fclose(file);
  return path;
}

// One end of an exchange: TLS or plain over a connected socket.
struct Stream {
  int fd = -1;
  SSL* tls = nullptr;
  int read(char* buffer, int size) const {
    return tls ? SSL_read(tls, buffer, size) : static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(size), 0));
  }
  void write(const std::string& bytes) const {
    if (tls) {
      SSL_write(tls, bytes.data(), static_cast<int>(bytes.size()));
    } else {
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
  }
  // Reads until `marker` ends what was read (the whole answer or request head).
  bool readUntil(const std::string& marker) const {
    std::string got;
    char buffer[4096];
    while (got.size() < marker.size() || got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
      const int n = read(buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
};

// A kept-alive HTTP server on 127.0.0.1, plain or TLS, a thread per connection.
class Server {
 public:
  explicit Server(const TLSIdentity* identity) {
    if (identity) {
      context_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(context_, identity->certificate.native());
      SSL_CTX_use_PrivateKey(context_, identity->privateKey->native());
    }
    listener_ = listenLoopback(port_);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        noDelay(client);
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, client] { serve(client); });
      }
    });
  }
  ~Server() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (auto& thread : threads_) thread.detach();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve(int client) {
    Stream stream{client, nullptr};
    if (context_) {
      stream.tls = SSL_new(context_);
      SSL_set_fd(stream.tls, client);
      if (SSL_accept(stream.tls) != 1) return finish(stream);
    }
    while (stream.readUntil("\r\n\r\n")) stream.write(answer);
    finish(stream);
  }
  static void finish(Stream& stream) {
    if (stream.tls) SSL_free(stream.tls);
    ::close(stream.fd);
  }

  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// The Inspector's service, an authority for the server, the two servers and a proxy listener
// whose accepted connections each get a relay, all on one loop thread.
struct Bench {
  Bench() {
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/corvane-bench-relay-XXXXXX";
    folder = ::mkdtemp(pattern);
    auto keychain = std::make_shared<FileKeychain>(folder / "keychain");
    serverCA = InspectorCA::production(std::make_shared<FileKeychain>(folder / "server-keychain"), folder / "server",
                                       "Bench Server");
    auto serverRoot = serverCA->ensureAuthority(Date::now());
    serverRootPEM = writePEM(serverRoot->certificate, folder / "server.pem");
    serverLeaf =
        *std::make_shared<FileKeychain>(folder / "server-keychain")
             ->identity(*X509Certificate::fromDER(serverCA->issueLeaf("bench.test", Date::now())->certificate));
    tlsServer.emplace(&*serverLeaf);
    plainServer.emplace(nullptr);

    upstreamContext.emplace(*UpstreamTLSContext::make({.caFile = serverRootPEM}));
    InspectorService::Options options;
    options.authority = InspectorCA::production(keychain, folder / "inspector", "Bench Inspector");
    options.keychain = keychain;
    options.clock = std::make_shared<SystemClock>();
    options.relayConnections = [this](asio::any_io_executor queue, const std::string& host, std::uint16_t port,
                                      const std::optional<std::string>& serverName) {
      return makeUpstreamConnection(std::move(queue), host, port, 0, serverName, &*upstreamContext);
    };
    service = std::make_shared<InspectorService>(std::move(options));
    service->authority("create");
    inspectorRootPEM = writePEM(*service->caStatus(Date::now()).certificate, folder / "inspector.pem");

    tlsProxy.emplace(io, asio::ip::tcp::endpoint{asio::ip::address_v4::loopback(), 0});
    plainProxy.emplace(io, asio::ip::tcp::endpoint{asio::ip::address_v4::loopback(), 0});
    accept(*tlsProxy, tlsServer->port());
    accept(*plainProxy, plainServer->port());
    loop = std::thread([this] { io.run(); });
  }
  ~Bench() {
    io.stop();
    loop.join();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void accept(asio::ip::tcp::acceptor& acceptor, std::uint16_t serverPort) {
    acceptor.async_accept([this, &acceptor, serverPort](const std::error_code& error, asio::ip::tcp::socket socket) {
      if (error) return;
      socket.set_option(asio::ip::tcp::no_delay(true));
      auto flow = std::make_shared<SocketAppProxyTCPFlow>(std::move(socket), ProxyEndpoint{"127.0.0.1", serverPort},
                                                          "bench.test", std::nullopt);
      FlowEvent event;
      event.pid = 1;
      event.app.signingIdentifier = "bench.program";
      event.app.path = "/usr/bin/bench";
      event.remote = RemoteEndpoint{"127.0.0.1", serverPort, "bench.test"};
      InterceptPolicy policy;
      policy.isBuilt = true;
      policy.settings.enabled = true;
      policy.settings.decryptTLS = true;
      policy.settings.ports = {serverPort};
      auto relay = ProxyRelay::make(
          flow, event, policy,
          [this](const Uuid& id) {
            std::lock_guard lock(mutex);
            std::erase_if(relays, [&](const ProxyRelayPtr& r) { return r->id() == id; });
          },
          io.get_executor(), timers, std::make_shared<SystemClock>(), service);
      {
        std::lock_guard lock(mutex);
        relays.push_back(relay);
      }
      relay->start();
      accept(acceptor, serverPort);
    });
  }

  std::filesystem::path folder;
  std::unique_ptr<InspectorCA> serverCA;
  std::string serverRootPEM;
  std::string inspectorRootPEM;
  std::optional<TLSIdentity> serverLeaf;
  std::optional<Server> tlsServer;
  std::optional<Server> plainServer;
  std::optional<UpstreamTLSContext> upstreamContext;
  std::shared_ptr<InspectorService> service;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::shared_ptr<AsioScheduler> timers = std::make_shared<AsioScheduler>(io.get_executor());
  std::optional<asio::ip::tcp::acceptor> tlsProxy;
  std::optional<asio::ip::tcp::acceptor> plainProxy;
  std::thread loop;
  std::mutex mutex;
  std::vector<ProxyRelayPtr> relays;
};

Bench& bench() {
  static Bench* const made = new Bench();
  return *made;
}

// A program's connection: TLS trusting `trust`, or plain.
struct Client {
  Client(std::uint16_t port, const std::string* trust) {
    stream.fd = connectLoopback(port);
    if (!trust) return;
    context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(context, trust->c_str(), nullptr);
    static constexpr unsigned char http11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(context, http11, sizeof http11);
    stream.tls = SSL_new(context);
    SSL_set_fd(stream.tls, stream.fd);
    SSL_set_tlsext_host_name(stream.tls, "bench.test");
    SSL_set1_host(stream.tls, "bench.test");
    connected = SSL_connect(stream.tls) == 1;
  }
  ~Client() {
    if (stream.tls) {
      SSL_shutdown(stream.tls);
      SSL_free(stream.tls);
    }
    ::close(stream.fd);
    if (context) SSL_CTX_free(context);
  }
  bool exchange() const {
    stream.write(request);
    return stream.readUntil(answer.substr(answer.size() - 6));
  }
  Stream stream;
  SSL_CTX* context = nullptr;
  bool connected = true;
};

enum Route { direct = 0, relayed = 1 };

void keptAliveRequests(benchmark::State& state, bool tls) {
  Bench& b = bench();
  const bool viaRelay = state.range(0) == relayed;
  const std::uint16_t port = viaRelay ? (tls ? b.tlsProxy : b.plainProxy)->local_endpoint().port()
                                      : (tls ? b.tlsServer : b.plainServer)->port();
  const std::string& trust = viaRelay ? b.inspectorRootPEM : b.serverRootPEM;
  Client client(port, tls ? &trust : nullptr);
  if (!client.connected || !client.exchange()) return state.SkipWithError("no answer");
  for (auto _ : state) {
    if (!client.exchange()) return state.SkipWithError("the exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(viaRelay ? "through the relay" : "direct");
}

void decryptedKeptAlive(benchmark::State& state) { keptAliveRequests(state, true); }
void plainKeptAlive(benchmark::State& state) { keptAliveRequests(state, false); }

// A new TLS connection and one request each time; the leaf for the name is cached after the first.
void newTLSConnection(benchmark::State& state) {
  Bench& b = bench();
  const bool viaRelay = state.range(0) == relayed;
  const std::uint16_t port = viaRelay ? b.tlsProxy->local_endpoint().port() : b.tlsServer->port();
  const std::string& trust = viaRelay ? b.inspectorRootPEM : b.serverRootPEM;
  {
    Client warm(port, &trust);
    if (!warm.connected || !warm.exchange()) return state.SkipWithError("no answer");
  }
  for (auto _ : state) {
    Client client(port, &trust);
    if (!client.connected || !client.exchange()) return state.SkipWithError("the exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(viaRelay ? "through the relay" : "direct");
}

BENCHMARK(decryptedKeptAlive)->Arg(direct)->Arg(relayed)->UseRealTime()->Unit(benchmark::kMicrosecond);
// Twenty programs at once, each on its own kept-alive connection; items per second is the total.
BENCHMARK(decryptedKeptAlive)->Arg(direct)->Arg(relayed)->Threads(20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(plainKeptAlive)->Arg(direct)->Arg(relayed)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(newTLSConnection)->Arg(direct)->Arg(relayed)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// What a new decrypted connection asks of the Inspector service before its handshake.
void leafLookups(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.service->caStatus(Date::now()));
    benchmark::DoNotOptimize(b.service->leafIdentity("bench.test"));
  }
}
BENCHMARK(leafLookups)->Unit(benchmark::kMicrosecond);

}  // namespace
