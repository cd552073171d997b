// The Inspector's cost on the real path, beside the same traffic not redirected, in one run: the
// installed filter on the netfilter host with its Inspector on (TLS decrypted) in a client
// namespace, and in a server namespace a keep-alive HTTP server and a TLS HTTP server, each on an
// inspected port (80, 443) and on a port the Inspector leaves alone (8080, 8443). The client is
// this benchmark, the one program the Inspector watches; both ports' connections are judged by the
// filter's queue, only the inspected ones are redirected to the proxy.
//
// Figures, each for both paths (and kept-alive requests through a floor relay of as many threads
// as the filter's relay loops, see FloorRelay): a new TCP connection (connect() alone and connect plus one
// answered request), new TLS connections per second (the leaf already issued), kept-alive
// requests per second over TLS on one connection and on 20 at once, the filter's CPU per request
// (its threads' run time from /proc, in microseconds), and the first handshake to a host the
// Inspector has no leaf for yet beside one to a host it has. Beside them, the filter's stage times
// of the flows judged meanwhile (CORVANE_FILTER_STAGE_TIMES): the queue judgement's stages and the
// proxy's (owner look-up, upstream dial, upstream TLS, leaf, client TLS).
//
// As root only, from a root-owned build (the filter names this program by its file); everything
// happens in namespaces made for the run and removed after it. The filter executable is found
// beside this benchmark's build folder (../filter/) or at CORVANE_FILTER_EXECUTABLE.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FilterDaemonTestSupport.hpp"
#include "FlowGateTestSupport.hpp"
#include "InspectorTestAuthority.hpp"
#include "RootCheck.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/OriginalDestination.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ThreadInNamespace;

constexpr const char* clientAddress = "10.232.0.1";
constexpr const char* serverAddress = "10.232.0.2";
constexpr const char* serverName = "secure.test";
constexpr std::uint16_t inspectedHTTP = 80, inspectedTLS = 443, directHTTP = 8080, directTLS = 8443;
// Hosts the Inspector has never seen, one per first-leaf iteration.
constexpr int newHosts = 40;
// The server's answer body, as small as a typical API reply.
const std::string answerBody = "0123456789abcdefghijklmnop";

std::string newHost(int index) { return "new" + std::to_string(index) + "." + serverName; }

void noDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Reads one HTTP/1 answer (headers and a body of Content-Length) through `read`; false when the
// stream ended or broke first.
template <class Read>
bool readAnswer(Read&& read, std::string& pending) {
  char buffer[16384];
  std::size_t headerEnd = std::string::npos;
  while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    const long n = read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t length = 0;
  std::string lower = pending.substr(0, headerEnd);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (const std::size_t at = lower.find("content-length:"); at != std::string::npos) {
    length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
  }
  while (pending.size() < headerEnd + 4 + length) {
    const long n = read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  pending.erase(0, headerEnd + 4 + length);
  return true;
}

// Reads one request's head (GET only, no body); false when the stream ended first.
template <class Read>
bool readRequest(Read&& read, std::string& pending) {
  char buffer[16384];
  std::size_t end = std::string::npos;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    const long n = read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  pending.erase(0, end + 4);
  return true;
}

std::string answerText() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(answerBody.size()) +
         "\r\n\r\n" + answerBody;
}

std::string requestText(const std::string& host) {
  return "GET /bench HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: bench\r\nAccept: */*\r\n\r\n";
}

// Keep-alive HTTP servers in the server namespace, plain on the HTTP ports and TLS on the others,
// one thread per connection. The TLS side picks its certificate by the name the client asks for.
class Servers {
 public:
  Servers(const std::string& ns, testing::TestAuthority& authority) {
    auto context = [&](const std::string& host) {
      const TLSIdentity identity = authority.identity(host);
      SSL_CTX* made = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(made, identity.certificate.native());
      SSL_CTX_use_PrivateKey(made, identity.privateKey->native());
      // Every connection a full handshake, as the client asks for none to be resumed.
      SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_OFF);
      SSL_CTX_set_options(made, SSL_OP_NO_TICKET);
      return made;
    };
    contexts_[serverName] = context(serverName);
    for (int i = 0; i < newHosts; ++i) contexts_[newHost(i)] = context(newHost(i));
    SSL_CTX_set_tlsext_servername_callback(contexts_[serverName], &Servers::pickCertificate);
    SSL_CTX_set_tlsext_servername_arg(contexts_[serverName], this);
    for (const std::uint16_t port : {inspectedHTTP, directHTTP, inspectedTLS, directTLS}) {
      FileDescriptor listener = testing::listenerIn(ns, serverAddress, port, 1024);
      if (!listener) return;
      const bool tls = port == inspectedTLS || port == directTLS;
      acceptors_.emplace_back([this, fd = listener.get(), tls] { acceptLoop(fd, tls); });
      listeners_.push_back(std::move(listener));
    }
    ok_ = true;
  }
  ~Servers() {
    stopping_ = true;
    for (const FileDescriptor& listener : listeners_) ::shutdown(listener.get(), SHUT_RDWR);
    for (std::thread& acceptor : acceptors_) acceptor.join();
    std::unique_lock lock(mutex_);
    // Connections end once their clients (and the proxy's upstream ends) have closed.
    ended_.wait_for(lock, 15s, [&] { return open_ == 0; });
    if (open_ == 0) {
      for (auto& [host, context] : contexts_) SSL_CTX_free(context);
    }
  }

  bool ok() const { return ok_; }

 private:
  static int pickCertificate(SSL* tls, int*, void* arg) {
    auto* self = static_cast<Servers*>(arg);
    const char* name = SSL_get_servername(tls, TLSEXT_NAMETYPE_host_name);
    if (name == nullptr) return SSL_TLSEXT_ERR_OK;
    if (const auto found = self->contexts_.find(name); found != self->contexts_.end())
      SSL_set_SSL_CTX(tls, found->second);
    return SSL_TLSEXT_ERR_OK;
  }

  void acceptLoop(int listener, bool tls) {
    while (!stopping_) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      noDelay(client);
      {
        std::lock_guard lock(mutex_);
        ++open_;
      }
      std::thread([this, client, tls] {
        const timeval patience{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        if (tls) {
          SSL* session = SSL_new(contexts_.at(serverName));
          SSL_set_fd(session, client);
          if (SSL_accept(session) == 1) {
            serve([&](char* to,
                      std::size_t size) { return static_cast<long>(SSL_read(session, to, static_cast<int>(size))); },
                  [&](const std::string& bytes) {
                    return SSL_write(session, bytes.data(), static_cast<int>(bytes.size())) ==
                           static_cast<int>(bytes.size());
                  });
          }
          SSL_free(session);
        } else {
          serve([&](char* to, std::size_t size) { return static_cast<long>(::read(client, to, size)); },
                [&](const std::string& bytes) {
                  return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
                });
        }
        ::close(client);
        std::lock_guard lock(mutex_);
        if (--open_ == 0) ended_.notify_all();
      }).detach();
    }
  }

  template <class Read, class Write>
  static void serve(Read&& read, Write&& write) {
    std::string pending;
    const std::string answer = answerText();
    while (readRequest(read, pending)) {
      if (!write(answer)) return;
    }
  }

  std::map<std::string, SSL_CTX*> contexts_;
  std::vector<FileDescriptor> listeners_;
  std::vector<std::thread> acceptors_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  int open_ = 0;
  bool ok_ = false;
};

// The relay loops the filter runs (and the floor copies on): the filter's own choice, or the
// count CORVANE_INSPECTOR_RELAY_LOOPS names, which the filter is then given too.
std::size_t relayLoopCount() {
  if (const char* count = std::getenv("CORVANE_INSPECTOR_RELAY_LOOPS"); count && *count != '\0') {
    if (const std::optional<std::size_t> chosen = RelayLoops::countFrom(count)) return *chosen;
  }
  return RelayLoops::defaultCount();
}

// The floor: the least a transparent proxy of as many event-loop threads as the filter's relay
// loops costs on this path. A plain nft redirect of one more port (floorTLS) in the client
// namespace to a listener of this benchmark, whose threads only copy bytes between the program and
// the direct TLS port (no TLS of their own, no parsing, no records); the first thread also accepts
// and hands each connection to the threads in turn. Their CPU time is kept for the per-request
// figure.
constexpr std::uint16_t floorTLS = 9443;

class FloorRelay {
 public:
  FloorRelay(const std::string& ns, std::size_t threads) {
    listener_ = testing::insideNamespace(ns, [&] {
                  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
                  sockaddr_in bound{};
                  bound.sin_family = AF_INET;
                  ::inet_pton(AF_INET, "127.0.0.1", &bound.sin_addr);
                  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
                      ::listen(fd.get(), 1024) != 0) {
                    return FileDescriptor();
                  }
                  return fd;
                }).value_or(FileDescriptor());
    if (!listener_) return;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    const std::string table =
        "table inet corvane_bench_floor {\n  chain output {\n    type nat hook output priority -100;\n"
        "    tcp dport " +
        std::to_string(floorTLS) + " redirect to :" + std::to_string(ntohs(local.sin_port)) + "\n  }\n}\n";
    const fs::path file = fs::temp_directory_path() / ("corvane-bench-floor-" + std::to_string(::getpid()) + ".nft");
    std::ofstream(file) << table;
    const bool installed =
        testing::commandOutput("ip netns exec " + ns + " nft -f " + file.string() + " && echo ok") == "ok\n";
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!installed) return;
    if (int ends[2]; ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      stopRead_ = FileDescriptor(ends[0]);
      stopWrite_ = FileDescriptor(ends[1]);
    }
    ns_ = ns;
    for (std::size_t index = 0; index < std::max<std::size_t>(threads, 1); ++index) {
      auto worker = std::make_unique<Worker>();
      worker->epoll = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
      watch(*worker, stopRead_.get());
      if (index == 0) watch(*worker, listener_.get());
      workers_.push_back(std::move(worker));
    }
    for (auto& worker : workers_) worker->thread = std::thread([this, &worker = *worker] { run(worker); });
  }
  ~FloorRelay() {
    // The stop pipe stays readable, so every thread sees it.
    if (stopWrite_) (void)!::write(stopWrite_.get(), "x", 1);
    for (auto& worker : workers_) {
      if (worker->thread.joinable()) worker->thread.join();
      for (const auto& [fd, peer] : worker->peers) ::close(fd);
    }
  }

  bool ok() const { return !workers_.empty() && workers_.front()->thread.joinable(); }
  // The relay threads' CPU time so far, in nanoseconds.
  std::uint64_t cpuTime() const {
    std::uint64_t total = 0;
    for (const auto& worker : workers_) total += worker->cpu.load();
    return total;
  }

 private:
  struct Worker {
    FileDescriptor epoll;
    // Both ends of each pair this thread copies; written by the accepting thread as it hands one on.
    std::mutex mutex;
    std::map<int, int> peers;
    std::atomic<std::uint64_t> cpu{0};
    std::thread thread;
  };

  static void watch(Worker& worker, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(worker.epoll.get(), EPOLL_CTL_ADD, fd, &event);
  }

  static void closePair(Worker& worker, int fd) {
    std::lock_guard lock(worker.mutex);
    const auto found = worker.peers.find(fd);
    if (found == worker.peers.end()) return;
    const int peer = found->second;
    ::close(fd);
    ::close(peer);
    worker.peers.erase(fd);
    worker.peers.erase(peer);
  }

  void accept() {
    const int program = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (program < 0) return;
    const auto original = originalDestination(program);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(directTLS);
    if (original) ::inet_pton(AF_INET, original->address.c_str(), &to.sin_addr);
    if (!original || ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(program);
      ::close(server);
      return;
    }
    noDelay(program);
    noDelay(server);
    Worker& worker = *workers_[next_++ % workers_.size()];
    {
      std::lock_guard lock(worker.mutex);
      worker.peers[program] = server;
      worker.peers[server] = program;
    }
    watch(worker, program);
    watch(worker, server);
  }

  void run(Worker& worker) {
    ThreadInNamespace inside(ns_);
    std::vector<char> buffer(65536);
    epoll_event events[64];
    for (;;) {
      const int ready = ::epoll_wait(worker.epoll.get(), events, 64, -1);
      for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        if (fd == stopRead_.get()) return;
        if (fd == listener_.get()) {
          accept();
          continue;
        }
        int peer = -1;
        {
          std::lock_guard lock(worker.mutex);
          const auto found = worker.peers.find(fd);
          if (found == worker.peers.end()) continue;
          peer = found->second;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0 || ::send(peer, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
          closePair(worker, fd);
      }
      timespec spent{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
      worker.cpu =
          static_cast<std::uint64_t>(spent.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(spent.tv_nsec);
    }
  }

  std::string ns_;
  FileDescriptor listener_, stopRead_, stopWrite_;
  std::vector<std::unique_ptr<Worker>> workers_;
  // Touched by the accepting thread only.
  std::size_t next_ = 0;
};

fs::path filterExecutable() {
  if (const char* configured = std::getenv("CORVANE_FILTER_EXECUTABLE"); configured && *configured == '/')
    return configured;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "filter" / "quillot.corvane.filter";
}

// The CPU time each thread of a process has run so far, in nanoseconds, by thread id.
std::map<int, std::uint64_t> threadRunTimes(pid_t pid) {
  std::map<int, std::uint64_t> times;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(entry.path() / "schedstat");
    std::uint64_t ns = 0;
    if (in >> ns) times[std::atoi(entry.path().filename().c_str())] = ns;
  }
  return times;
}

// The namespaces, the servers and the filter with its Inspector on for this program, made once
// on first use; `error` says why not.
class Lab {
 public:
  static Lab& shared() {
    static Lab lab;
    return lab;
  }

  std::string error;
  std::optional<testing::LinkedNamespaces> namespaces;
  std::optional<testing::TestAuthority> authority;
  std::optional<Servers> servers;
  std::optional<testing::FilterDaemon> daemon;
  std::optional<FloorRelay> floor;
  // Trusts the server's authority and the Inspector's root: both paths verify their server.
  SSL_CTX* client = nullptr;

  fs::path stageTimes() const { return folder_ / "stage-times"; }
  // `what`, with the last lines of the filter's log that say why.
  std::string failure(const std::string& what) const {
    const std::string log = daemon ? daemon->log() : std::string();
    std::size_t from = log.size();
    for (int lines = 0; lines < 8 && from > 0; ++lines) from = log.rfind('\n', from - 1);
    return what + "; the filter's log ends:\n" + log.substr(from == std::string::npos ? 0 : from);
  }
  const std::string& clientNamespace() const { return namespaces->client.name(); }

  ~Lab() {
    floor.reset();
    app_.reset();
    daemon.reset();
    servers.reset();
    authority.reset();
    namespaces.reset();
    if (client != nullptr) SSL_CTX_free(client);
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

 private:
  Lab() {
    if (auto why = testing::unlessRootOwnedProgram("the netfilter host, network namespaces and the identity manifest "
                                                   "naming this benchmark need root")) {
      error = *why;
      return;
    }
    if (std::optional<std::string> why = testing::networkNamespacesUnavailable()) {
      error = *why;
      return;
    }
    ::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/corvane-bench-inspector-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error = "mkdtemp failed";
      return;
    }
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
    namespaces.emplace(clientAddress, serverAddress);
    if (!namespaces->ok()) {
      error = "could not make the benchmark's namespaces: " + namespaces->error();
      return;
    }
    if (auto missing = testing::netfilterMissingIn(clientNamespace())) {
      error = "the kernel lacks what the netfilter host needs: " + *missing;
      return;
    }
    authority.emplace(folder_ / "server-authority");
    if (authority->rootPEM.empty()) {
      error = "the server's test authority could not be made";
      return;
    }
    servers.emplace(namespaces->server.name(), *authority);
    if (!servers->ok()) {
      error = "the servers could not listen in their namespace";
      return;
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    fs::create_directories(folder_ / "filter" / "group");
    ::chmod((folder_ / "filter" / "group").c_str(), 0700);
    std::ofstream(folder_ / "filter" / "group" / "rules.json")
        << RuleStore::encodeFile({testing::rule(AppMatcher::path(self.string()), std::nullopt, Verdict::allow)})
               .value();
    const std::vector<std::string> environment{"CORVANE_INSPECTOR_UPSTREAM_CA_FILE=" + authority->rootPEM.string(),
                                               "CORVANE_FILTER_STAGE_TIMES=" + stageTimes().string(),
                                               "CORVANE_INSPECTOR_RELAY_LOOPS=" + std::to_string(relayLoopCount())};
    daemon.emplace(folder_ / "filter",
                   testing::FilterDaemon::Options{
                       "netfilter", clientNamespace(), environment, filterExecutable().string(), false, {}});
    testing::declareApplication(*daemon);
    if (daemon->pid <= 0 || !daemon->waitForLog("filter started")) {
      error = "the filter did not start; its log:\n" + daemon->log();
      return;
    }
    testing::insideNamespace(clientNamespace(), [&] {
      app_.emplace(daemon->serviceSocket());
      return true;
    });
    if (!app_ || app_->call("registerWithReply:") != json::Value(true)) {
      error = "the filter's service did not take this benchmark as the application; its log:\n" + daemon->log();
      return;
    }
    json::Result<CAStatus> status =
        json::from<CAStatus>(app_->call("inspectorCA:withReply:", json::Value::array({"create"})));
    std::optional<X509Certificate> root;
    if (status && status->certificate) root = X509Certificate::fromDER(*status->certificate);
    if (!root) {
      error = "the Inspector's root could not be made; the filter's log:\n" + daemon->log();
      return;
    }
    json::Result<FilterSettings> settings = json::from<FilterSettings>(app_->call("fetchSettingsWithReply:"));
    if (!settings) {
      error = "the filter's settings could not be read: " + settings.error().message;
      return;
    }
    settings->inspector.enabled = true;
    settings->inspector.decryptTLS = true;
    settings->inspector.apps = {AppMatcher::path(self.string())};
    settings->inspector.ports = {inspectedHTTP, inspectedTLS};
    settings->inspector.rawPorts = {};
    if (app_->call("updateSettings:withReply:", json::Value::array({json::to(*settings)})) != json::Value(true) ||
        !daemon->waitForLog("inspector proxy started")) {
      error = "the Inspector did not start; the filter's log:\n" + daemon->log();
      return;
    }
    floor.emplace(clientNamespace(), relayLoopCount());
    if (!floor->ok()) {
      error = "the floor's relay or its redirect could not be set up";
      return;
    }
    client = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_session_cache_mode(client, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(client, SSL_OP_NO_TICKET);
    X509_STORE* store = SSL_CTX_get_cert_store(client);
    X509_STORE_add_cert(store, root->native());
    const std::optional<X509Certificate> serverRoot = X509Certificate::fromDER(authority->root);
    if (serverRoot) X509_STORE_add_cert(store, serverRoot->native());
  }

  fs::path folder_;
  std::optional<testing::AppClient> app_;
};

// Local ports the run takes one after another, so no connection of the run reuses a tuple still in
// TIME_WAIT and the kernel's own search past those is never timed.
std::atomic<std::uint32_t> portTurns{0};

int boundSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  for (int tries = 0; fd >= 0 && tries < 1000; ++tries) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(10000 + portTurns.fetch_add(1) % 55000));
    ::inet_pton(AF_INET, clientAddress, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
      noDelay(fd);
      return fd;
    }
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// A connected socket to the server's `port`; -1 when the connection failed.
int connectTo(std::uint16_t port) {
  const int fd = boundSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, serverAddress, &address.sin_addr);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// One TLS connection of the client, verifying `host`.
class TLSConnection {
 public:
  TLSConnection(SSL_CTX* context, std::uint16_t port, const std::string& host) : host_(host) {
    fd_ = connectTo(port);
    if (fd_ < 0) return;
    tls_ = SSL_new(context);
    SSL_set_fd(tls_, fd_);
    SSL_set_tlsext_host_name(tls_, host.c_str());
    SSL_set1_host(tls_, host.c_str());
    ok_ = SSL_connect(tls_) == 1;
    if (!ok_) ERR_clear_error();
  }
  ~TLSConnection() {
    if (tls_ != nullptr) SSL_free(tls_);
    if (fd_ >= 0) ::close(fd_);
  }
  TLSConnection(const TLSConnection&) = delete;
  TLSConnection& operator=(const TLSConnection&) = delete;

  bool ok() const { return ok_; }

  bool exchange() {
    const std::string request = requestText(host_);
    if (SSL_write(tls_, request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
      return false;
    return readAnswer(
        [&](char* to, std::size_t size) { return static_cast<long>(SSL_read(tls_, to, static_cast<int>(size))); },
        pending_);
  }

 private:
  std::string host_;
  int fd_ = -1;
  SSL* tls_ = nullptr;
  bool ok_ = false;
  std::string pending_;
};

double microsecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// The filter's stage times of what happened while it lives, as counters (medians, microseconds).
class StageReport {
 public:
  explicit StageReport(const fs::path& file) : file_(file), before_(FlowStageTimes::read(file)) {}

  void report(benchmark::State& state) const {
    const std::optional<FlowStageTimes::Reading> after = FlowStageTimes::read(file_);
    if (!before_ || !after) return;
    const FlowStageTimes::Reading run = after->since(*before_);
    for (std::size_t i = 0; i < FlowStageTimes::stageCount; ++i) {
      const auto stage = static_cast<FlowStageTimes::Stage>(i);
      if (run.count(stage) == 0) continue;
      if (const std::optional<double> at = run.quantileMicroseconds(stage, 0.5)) {
        state.counters[std::string(FlowStageTimes::name(stage))] = *at;
      }
    }
  }

 private:
  fs::path file_;
  std::optional<FlowStageTimes::Reading> before_;
};

// The filter's CPU time over a stretch, per request, as counters: all its threads, and the busiest.
class FilterCPU {
 public:
  explicit FilterCPU(pid_t pid) : pid_(pid), before_(threadRunTimes(pid)) {}

  void report(benchmark::State& state, std::int64_t requests) const {
    if (requests <= 0) return;
    const std::map<int, std::uint64_t> after = threadRunTimes(pid_);
    std::uint64_t total = 0, busiest = 0;
    for (const auto& [thread, ns] : after) {
      const auto earlier = before_.find(thread);
      const std::uint64_t spent = ns - (earlier == before_.end() ? 0 : earlier->second);
      total += spent;
      busiest = std::max(busiest, spent);
    }
    state.counters["filterCPUus/req"] = static_cast<double>(total) / 1e3 / static_cast<double>(requests);
    state.counters["busiestThreadCPUus/req"] = static_cast<double>(busiest) / 1e3 / static_cast<double>(requests);
  }

 private:
  pid_t pid_;
  std::map<int, std::uint64_t> before_;
};

#define CORVANE_LAB_OR_SKIP(lab)                                 \
  Lab& lab = Lab::shared();                                      \
  if (!lab.error.empty()) {                                      \
    state.SkipWithError(lab.error.c_str());                      \
    return;                                                      \
  }                                                              \
  ThreadInNamespace inside(lab.clientNamespace());               \
  if (!inside.entered()) {                                       \
    state.SkipWithError("could not enter the client namespace"); \
    return;                                                      \
  }

// A new plain TCP connection: the time connect() took, and connect plus one answered request; the
// iteration's time is the latter.
void newConnection(benchmark::State& state, std::uint16_t port) {
  CORVANE_LAB_OR_SKIP(lab)
  const StageReport stages(lab.stageTimes());
  std::vector<double> connects, answered;
  const std::string request = requestText(serverAddress);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = connectTo(port);
    if (fd < 0) {
      state.SkipWithError(lab.failure("a connection failed").c_str());
      return;
    }
    connects.push_back(microsecondsSince(start));
    std::string pending;
    const bool done =
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
        readAnswer([&](char* to, std::size_t size) { return static_cast<long>(::read(fd, to, size)); }, pending);
    const double whole = microsecondsSince(start);
    ::close(fd);
    if (!done) {
      state.SkipWithError(lab.failure("a request on a new connection went unanswered").c_str());
      return;
    }
    answered.push_back(whole);
    state.SetIterationTime(whole / 1e6);
  }
  state.counters["connect_p50_us"] = median(connects);
  state.counters["answered_p50_us"] = median(answered);
  state.counters["answered_p99_us"] = percentile(answered, 0.99);
  stages.report(state);
}

void BM_NewConnectionDirect(benchmark::State& state) { newConnection(state, directHTTP); }
void BM_NewConnectionInspected(benchmark::State& state) { newConnection(state, inspectedHTTP); }

// New TLS connections one after another, each with a full handshake and one request.
void newTLSConnections(benchmark::State& state, std::uint16_t port) {
  CORVANE_LAB_OR_SKIP(lab) {
    // The leaf is issued before the run.
    TLSConnection first(lab.client, port, serverName);
    if (!first.ok() || !first.exchange()) {
      state.SkipWithError(lab.failure("the first TLS connection failed").c_str());
      return;
    }
  }
  const StageReport stages(lab.stageTimes());
  const FilterCPU cpu(lab.daemon->pid);
  for (auto _ : state) {
    TLSConnection connection(lab.client, port, serverName);
    if (!connection.ok() || !connection.exchange()) {
      state.SkipWithError(lab.failure("a TLS connection failed").c_str());
      return;
    }
  }
  state.counters["connections/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  cpu.report(state, state.iterations());
  stages.report(state);
}

void BM_NewTLSConnectionsDirect(benchmark::State& state) { newTLSConnections(state, directTLS); }
void BM_NewTLSConnectionsInspected(benchmark::State& state) { newTLSConnections(state, inspectedTLS); }

// Requests one after another on one kept-alive TLS connection per benchmark thread.
void keptAlive(benchmark::State& state, std::uint16_t port) {
  CORVANE_LAB_OR_SKIP(lab)
  TLSConnection connection(lab.client, port, serverName);
  if (!connection.ok() || !connection.exchange()) {
    state.SkipWithError(lab.failure("the TLS connection failed").c_str());
    return;
  }
  std::optional<FilterCPU> cpu;
  if (state.thread_index() == 0) cpu.emplace(lab.daemon->pid);
  for (auto _ : state) {
    if (!connection.exchange()) {
      state.SkipWithError(lab.failure("a request went unanswered").c_str());
      return;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Every thread's requests ran between the two readings (the loop starts and ends together).
  if (cpu) cpu->report(state, state.iterations() * state.threads());
}

void BM_KeptAliveRequestsDirect(benchmark::State& state) { keptAlive(state, directTLS); }
void BM_KeptAliveRequestsInspected(benchmark::State& state) { keptAlive(state, inspectedTLS); }

// The same through the floor's relay: its thread's CPU per request beside the requests per second.
void BM_KeptAliveRequestsThroughTheFloorRelay(benchmark::State& state) {
  CORVANE_LAB_OR_SKIP(lab)
  TLSConnection connection(lab.client, floorTLS, serverName);
  if (!connection.ok() || !connection.exchange()) {
    state.SkipWithError(lab.failure("the TLS connection through the floor's relay failed").c_str());
    return;
  }
  const std::uint64_t before = lab.floor->cpuTime();
  for (auto _ : state) {
    if (!connection.exchange()) {
      state.SkipWithError("a request through the floor's relay went unanswered");
      return;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) {
    state.counters["floorRelayCPUus/req"] = static_cast<double>(lab.floor->cpuTime() - before) / 1e3 /
                                            static_cast<double>(state.iterations() * state.threads());
  }
}

// The handshake to a host the Inspector has no leaf for yet, each iteration a new one, beside one
// to the host it has a leaf for; the difference is the first leaf's cost.
void BM_FirstLeafForANewHost(benchmark::State& state) {
  CORVANE_LAB_OR_SKIP(lab)
  static int next = 0;
  const StageReport stages(lab.stageTimes());
  const std::optional<FlowStageTimes::Reading> stagesBefore = FlowStageTimes::read(lab.stageTimes());
  std::vector<double> fresh, known;
  for (auto _ : state) {
    if (next >= newHosts) {
      state.SkipWithError("no new host names left");
      return;
    }
    const std::string host = newHost(next++);
    auto start = std::chrono::steady_clock::now();
    {
      TLSConnection connection(lab.client, inspectedTLS, host);
      if (!connection.ok()) {
        state.SkipWithError(lab.failure("a TLS connection to a new host failed").c_str());
        return;
      }
    }
    const double first = microsecondsSince(start);
    fresh.push_back(first);
    state.SetIterationTime(first / 1e6);
    start = std::chrono::steady_clock::now();
    {
      TLSConnection connection(lab.client, inspectedTLS, serverName);
      if (!connection.ok()) {
        state.SkipWithError(lab.failure("a TLS connection to the known host failed").c_str());
        return;
      }
    }
    known.push_back(microsecondsSince(start));
  }
  // Half the handshakes issued a leaf: the upper quartile of the leaf stage is the issuing half's median.
  const std::optional<FlowStageTimes::Reading> now = FlowStageTimes::read(lab.stageTimes());
  if (now && stagesBefore) {
    if (const auto issued = now->since(*stagesBefore).quantileMicroseconds(FlowStageTimes::Stage::leaf, 0.75)) {
      state.counters["issuedLeaf_us"] = *issued;
    }
  }
  state.counters["newHost_p50_us"] = median(fresh);
  state.counters["knownHost_p50_us"] = median(known);
  state.counters["leaf_us"] = median(fresh) - median(known);
  stages.report(state);
}

BENCHMARK(BM_NewConnectionDirect)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewConnectionInspected)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewTLSConnectionsDirect)->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewTLSConnectionsInspected)->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsDirect)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsInspected)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsDirect)->Threads(20)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsInspected)->Threads(20)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsThroughTheFloorRelay)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsThroughTheFloorRelay)
    ->Threads(20)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstLeafForANewHost)->Iterations(newHosts)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
