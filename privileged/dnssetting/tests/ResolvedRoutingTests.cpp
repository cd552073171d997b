// The drop-in against the real systemd-resolved, with the real NetworkManager handing resolved a
// DNS server of its network (192.0.2.1), on a computer of the test's own (resolved_namespace.sh:
// its own mount and network namespaces and system bus). Before the setting, lookups go to the
// network's server; once corvane-dns-setting has installed it and resolved has restarted, every
// lookup goes over TLS to the chosen resolver (a DNS-over-TLS server of this test's, counting the
// names it is asked) and none to the network's server, neither plainly nor over TLS. Root only.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* tlsName = "dot.corvane.test";
constexpr const char* chosenAddress = "127.0.0.2";
constexpr const char* networkAddress = "192.0.2.1";

// The question's name of a DNS message, lower-cased; empty when it cannot be read.
std::string questionName(const std::string& message, std::size_t* end = nullptr) {
  std::string name;
  std::size_t at = 12;
  while (at < message.size()) {
    const auto length = static_cast<unsigned char>(message[at]);
    if (length == 0) {
      if (end) *end = at + 1 + 4;
      return name;
    }
    if (length > 63 || at + 1 + length > message.size()) return {};
    if (!name.empty()) name += '.';
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>(std::tolower(message[at + 1 + i]));
    at += 1 + length;
  }
  return {};
}

// The answer to a query: A 192.0.2.99 for an A question, no records for any other.
std::string answer(const std::string& query) {
  std::size_t end = 0;
  if (questionName(query, &end).empty() || end > query.size()) return {};
  const bool isA = query[end - 4] == 0 && query[end - 3] == 1;
  std::string out = query.substr(0, 2);
  out += std::string("\x81\x80\x00\x01\x00", 5) + static_cast<char>(isA ? 1 : 0) + std::string(4, '\0');
  out += query.substr(12, end - 12);
  if (isA) out += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x00\x00\x04\xc0\x00\x02\x63", 16);
  return out;
}

std::string query(std::uint16_t id, const std::string& name) {
  std::string out;
  out += static_cast<char>(id >> 8);
  out += static_cast<char>(id & 0xff);
  out += std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t dot = std::min(name.find('.', start), name.size());
    out += static_cast<char>(dot - start);
    out += name.substr(start, dot - start);
    start = dot + 1;
  }
  out += std::string("\x00\x00\x01\x00\x01", 5);
  return out;
}

// Runs `work` on a thread inside the network namespace of `pid`.
template <class Work>
void inNamespaceOf(pid_t pid, Work work) {
  std::thread([&] {
    FileDescriptor space(::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC));
    if (space && ::setns(space.get(), CLONE_NEWNET) == 0) work();
  }).join();
}

FileDescriptor listening(int type, const char* address, std::uint16_t port) {
  FileDescriptor fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  const int yes = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &at.sin_addr);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return {};
  if (type == SOCK_STREAM && ::listen(fd.get(), 16) != 0) return {};
  return fd;
}

bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 100) == 1;
}

// The names a server was asked, and the TCP connections it took.
struct Seen {
  std::mutex lock;
  std::set<std::string> names;
  int connections = 0;
  void name(const std::string& name) {
    std::lock_guard hold(lock);
    names.insert(name);
  }
  void connection() {
    std::lock_guard hold(lock);
    ++connections;
  }
  std::set<std::string> namesNow() {
    std::lock_guard hold(lock);
    return names;
  }
  int connectionsNow() {
    std::lock_guard hold(lock);
    return connections;
  }
};

// The chosen resolver: DNS over TLS on 127.0.0.2:853 with the test's certificate for
// dot.corvane.test, and the network's server: plain DNS on 192.0.2.1:53 (UDP and TCP), and
// whatever comes to its port 853 counted as a connection.
class Servers {
 public:
  Servers(pid_t space, const fs::path& cert, const fs::path& key) {
    inNamespaceOf(space, [&] {
      tls_ = listening(SOCK_STREAM, chosenAddress, 853);
      plainUDP_ = listening(SOCK_DGRAM, networkAddress, 53);
      plainTCP_ = listening(SOCK_STREAM, networkAddress, 53);
      networkTLS_ = listening(SOCK_STREAM, networkAddress, 853);
    });
    context_ = SSL_CTX_new(TLS_server_method());
    ok_ = tls_ && plainUDP_ && plainTCP_ && networkTLS_ && context_ &&
          SSL_CTX_use_certificate_chain_file(context_, cert.c_str()) == 1 &&
          SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) == 1;
    if (!ok_) return;
    threads_.emplace_back([this] { serveTLS(); });
    threads_.emplace_back([this] { servePlainUDP(); });
    threads_.emplace_back([this] { acceptCounting(plainTCP_.get(), network); });
    threads_.emplace_back([this] { acceptCounting(networkTLS_.get(), network); });
  }
  ~Servers() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
    if (context_) SSL_CTX_free(context_);
  }
  bool ok() const { return ok_; }

  Seen chosen;
  Seen network;

 private:
  void serveTLS() {
    std::vector<std::thread> connections;
    while (!stop_) {
      if (!readable(tls_.get())) continue;
      const int fd = ::accept4(tls_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      chosen.connection();
      connections.emplace_back([this, fd] { serveTLSConnection(fd); });
    }
    for (std::thread& connection : connections) connection.join();
  }
  void serveTLSConnection(int fd) {
    const timeval patience{0, 200'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, fd);
    bool open = false;
    for (int tries = 0; tries < 50 && !stop_ && !open; ++tries) open = SSL_accept(ssl) == 1;
    std::string buffer;
    char chunk[4096];
    while (open && !stop_) {
      const int got = SSL_read(ssl, chunk, sizeof chunk);
      if (got <= 0) {
        const int why = SSL_get_error(ssl, got);
        if (why == SSL_ERROR_WANT_READ || (why == SSL_ERROR_SYSCALL && errno == EAGAIN)) continue;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
      while (buffer.size() >= 2) {
        const std::size_t length = (static_cast<unsigned char>(buffer[0]) << 8) | static_cast<unsigned char>(buffer[1]);
        if (buffer.size() < 2 + length) break;
        const std::string message = buffer.substr(2, length);
        buffer.erase(0, 2 + length);
        chosen.name(questionName(message));
        const std::string reply = answer(message);
        const std::string framed =
            std::string{static_cast<char>(reply.size() >> 8), static_cast<char>(reply.size() & 0xff)} + reply;
        if (!reply.empty()) SSL_write(ssl, framed.data(), static_cast<int>(framed.size()));
      }
    }
    SSL_free(ssl);
    ::close(fd);
  }
  void servePlainUDP() {
    char packet[4096];
    while (!stop_) {
      if (!readable(plainUDP_.get())) continue;
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t got =
          ::recvfrom(plainUDP_.get(), packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got <= 0) continue;
      const std::string message(packet, static_cast<std::size_t>(got));
      network.name(questionName(message));
      const std::string reply = answer(message);
      ::sendto(plainUDP_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }
  void acceptCounting(int listener, Seen& seen) {
    while (!stop_) {
      if (!readable(listener)) continue;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      seen.connection();
      ::close(fd);
    }
  }

  FileDescriptor tls_, plainUDP_, plainTCP_, networkTLS_;
  SSL_CTX* context_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Looks `name` up through resolved's stub in the namespace; whether an answer came.
bool lookUp(pid_t space, const std::string& name, std::uint16_t id) {
  bool answered = false;
  inNamespaceOf(space, [&] {
    FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in stub{};
    stub.sin_family = AF_INET;
    stub.sin_port = htons(53);
    ::inet_pton(AF_INET, "127.0.0.53", &stub.sin_addr);
    const std::string asked = query(id, name);
    if (::sendto(fd.get(), asked.data(), asked.size(), 0, reinterpret_cast<sockaddr*>(&stub), sizeof stub) < 0) return;
    pollfd ready{fd.get(), POLLIN, 0};
    if (::poll(&ready, 1, 20'000) != 1) return;
    char reply[4096];
    const ssize_t got = ::recv(fd.get(), reply, sizeof reply, 0);
    answered = got > 12 && (static_cast<unsigned char>(reply[3]) & 0x0f) == 0 && reply[7] == 1;
  });
  return answered;
}

bool waitFor(const fs::path& file) {
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string tail(const fs::path& file) {
  const std::string text = readFile(file).value_or("");
  return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

TEST(ResolvedRouting, OnceInstalledEveryLookupGoesOverTLSToTheChosenResolverAndNoneToTheNetworksServer) {
  if (auto why = testing::unlessRoot("Runs systemd-resolved and NetworkManager in namespaces of its own")) {
    GTEST_SKIP() << *why;
  }
  for (const char* program : {"/usr/lib/systemd/systemd-resolved", "/usr/sbin/NetworkManager", "/usr/bin/nmcli",
                              "/usr/bin/resolvectl", "/usr/bin/dbus-daemon", "/usr/bin/unshare", "/usr/bin/openssl"}) {
    if (!fs::exists(program)) GTEST_SKIP() << program << " is missing (scripts/bootstrap installs it)";
  }
  // resolved may close a TLS connection while an answer is written to it.
  ::signal(SIGPIPE, SIG_IGN);
  testing::TempFolder folder;
  const fs::path work = folder / "computer";
  fs::create_directories(work);
  const fs::path cert = work / "cert.pem";
  const fs::path key = work / "key.pem";
  const auto made = Subprocess::run(
      "/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                           std::string("/CN=") + tlsName, "-addext", std::string("subjectAltName=DNS:") + tlsName,
                           "-days", "2", "-keyout", key.string(), "-out", cert.string()});
  ASSERT_TRUE(made && made->succeeded()) << (made ? made->errorOutput : made.error().message);

  const pid_t computer = ::fork();
  ASSERT_GE(computer, 0);
  if (computer == 0) {
    // Its own process namespace too, whose first process the kernel ends with everything in it
    // when unshare goes, and unshare goes with this test, however it ends.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execl("/usr/bin/unshare", "unshare", "--mount", "--net", "--pid", "--mount-proc", "--fork", "--kill-child",
            "--propagation", "private", "/bin/bash", CORVANE_RESOLVED_NAMESPACE_SCRIPT, work.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Ending {
    pid_t group;
    fs::path stop;
    ~Ending() {
      std::ofstream(stop).put('\n');
      for (int i = 0; i < 100 && ::waitpid(group, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
      ::kill(-group, SIGKILL);
      ::waitpid(group, nullptr, 0);
    }
  } ending{computer, work / "stop"};
  ASSERT_TRUE(waitFor(work / "ready")) << "the namespace was not set up\n"
                                       << tail(work / "nm.log") << tail(work / "resolved.log");
  // unshare itself entered the namespaces before it started the script.
  const pid_t space = computer;

  Servers servers(space, cert, key);
  ASSERT_TRUE(servers.ok()) << "the test's DNS servers could not listen in the namespace";

  // Before: NetworkManager's server answers, as on any desktop.
  std::set<std::string> before;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "before-" + std::to_string(i) + ".example.org";
    EXPECT_TRUE(lookUp(space, name, static_cast<std::uint16_t>(100 + i))) << name;
    before.insert(name);
  }
  for (const std::string& name : before) EXPECT_TRUE(servers.network.namesNow().contains(name)) << name;
  EXPECT_TRUE(servers.chosen.namesNow().empty());

  // The setting, installed by the program the application runs for it; its restart of resolved is
  // the namespace's.
  const fs::path etc = work / "etc";
  fs::create_directories(etc);
  ASSERT_TRUE(writeFileAtomically(etc / "filter.json", R"({"ownerUID": 0})", 0644));
  const fs::path systemctl = work / "systemctl";
  ASSERT_TRUE(writeFileAtomically(systemctl,
                                  "#!/bin/sh\ntouch '" + (work / "restart").string() +
                                      "'\nfor i in $(seq 600); do [ -e '" + (work / "restarted").string() +
                                      "' ] && exit 0; sleep 0.1; done\nexit 1\n",
                                  0755));
  SubprocessOptions options;
  options.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "CORVANE_ETC_DIR=" + etc.string(),
                         "CORVANE_RESOLVED_DROPIN_DIR=" + (work / "etc-systemd" / "resolved.conf.d").string(),
                         "CORVANE_SYSTEMCTL=" + systemctl.string()};
  options.timeLimit = std::chrono::minutes(2);
  const auto installed = Subprocess::run(CORVANE_DNS_SETTING_EXECUTABLE,
                                         {"install", "corvanetest", "Corvane Test", tlsName, chosenAddress}, options);
  ASSERT_TRUE(installed && installed->succeeded())
      << (installed ? installed->errorOutput : installed.error().message) << tail(work / "resolved.log");
  ASSERT_TRUE(fs::exists(work / "restarted"));
  const int networkConnections = servers.network.connectionsNow();

  // After: every name to the chosen resolver over TLS, none to the network's server.
  std::set<std::string> after;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "after-" + std::to_string(i) + ".example.org";
    EXPECT_TRUE(lookUp(space, name, static_cast<std::uint16_t>(200 + i))) << name << "\n"
                                                                          << tail(work / "resolved.log");
    after.insert(name);
  }
  const std::set<std::string> chosen = servers.chosen.namesNow();
  const std::set<std::string> network = servers.network.namesNow();
  for (const std::string& name : after) {
    EXPECT_TRUE(chosen.contains(name)) << name << " did not reach the chosen resolver";
    EXPECT_FALSE(network.contains(name)) << name << " reached the network's own server in plain text";
  }
  EXPECT_GT(servers.chosen.connectionsNow(), 0) << "over TLS";
  EXPECT_EQ(servers.network.connectionsNow(), networkConnections) << "no connection to the network's server either";
}

}  // namespace
}  // namespace corvane
