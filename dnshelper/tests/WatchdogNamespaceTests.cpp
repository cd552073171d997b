// The DNS helper daemon in a network namespace of its own, whose 127.0.0.1:53 is a small DNS
// server of this test: pointed at it, the daemon's watchdog probes it, falls back when it stops
// answering and returns when it answers again, telling every connected client; the servers land
// in a resolv.conf of the test's (a setting) and the original file comes back on restore. Root
// only: the namespace, and the daemon vouches only for root's programs.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "DNSHelperTestSupport.hpp"
#include "Eventually.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "Undumpable.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/shared/hosts/HostsRecords.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

extern char** environ;

namespace corvane {
namespace {

// A connection made from the daemon's network namespace: the daemon vouches for a peer through
// the socket diagnostics of its own namespace.
FileDescriptor connectFrom(pid_t pid, const std::filesystem::path& socket) {
  FileDescriptor connected;
  std::thread([&] {
    FileDescriptor space(::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC));
    if (space && ::setns(space.get(), CLONE_NEWNET) == 0) connected = testing::connectToDNSHelper(socket);
  }).join();
  return connected;
}

// One client of the daemon: requests answered in turn, events kept as they come between replies.
class Client {
 public:
  explicit Client(FileDescriptor fd) : fd_(std::move(fd)) {}

  json::Value call(const std::string& method, json::Value args = json::Value::array()) {
    const std::int64_t id = ++lastID_;
    const std::string body = json::write(json::Value{{"id", id}, {"method", method}, {"args", std::move(args)}});
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
    const std::string frame = std::string(reinterpret_cast<const char*>(&length), 4) + body;
    if (::send(fd_.get(), frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
      return nullptr;
    }
    for (;;) {
      std::optional<json::Value> next = read();
      if (!next) return nullptr;
      if (next->value("id", std::int64_t{0}) == id) return next->contains("reply") ? (*next)["reply"] : nullptr;
    }
  }
  // The next watchdogChanged: status, received already or within the daemon's patience.
  std::optional<WatchdogStatus> nextSwitch() {
    while (events_.empty()) {
      if (!read()) return std::nullopt;
    }
    const json::Value event = events_.front();
    events_.erase(events_.begin());
    if (event.value("event", "") != "watchdogChanged:" || !event["args"].is_array() || event["args"].size() != 1) {
      return std::nullopt;
    }
    auto status = json::from<WatchdogStatus>(event["args"][0]);
    return status ? std::optional(*status) : std::nullopt;
  }
  std::size_t pendingEvents() const { return events_.size(); }

 private:
  // One frame; events are set aside. Nothing when the connection ends or nothing comes for long.
  std::optional<json::Value> read() {
    std::uint32_t length = 0;
    if (!readExactly(reinterpret_cast<char*>(&length), 4)) return std::nullopt;
    std::string body(ntohl(length), '\0');
    if (!readExactly(body.data(), body.size())) return std::nullopt;
    json::Value value = json::parse(body).value_or(json::Value(nullptr));
    if (value.is_object() && value.contains("event")) events_.push_back(value);
    return value;
  }
  bool readExactly(char* into, std::size_t count) {
    for (std::size_t got = 0; got < count;) {
      pollfd ready{fd_.get(), POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(testing::patience).count())) != 1) {
        return false;
      }
      const ssize_t n = ::recv(fd_.get(), into + got, count - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  FileDescriptor fd_;
  std::int64_t lastID_ = 0;
  std::vector<json::Value> events_;
};

// Answers every query on 127.0.0.1:53 of the namespace of `pid` with "no error" while `answering`.
class NamespaceDNSServer {
 public:
  explicit NamespaceDNSServer(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
    thread_ = std::thread([this, path] { serve(path); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return bound_.has_value(); });
  }
  ~NamespaceDNSServer() {
    stopping_ = true;
    thread_.join();
  }
  bool bound() const { return *bound_; }
  std::atomic<bool> answering{true};
  std::atomic<int> queries{0};

 private:
  void serve(const std::string& path) {
    // Only this thread enters the namespace.
    FileDescriptor space(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor socket;
    if (space && ::setns(space.get(), CLONE_NEWNET) == 0) {
      socket = FileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(53);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) socket = FileDescriptor();
    }
    {
      std::lock_guard lock(mutex_);
      bound_ = static_cast<bool>(socket);
    }
    changed_.notify_all();
    if (!socket) return;
    while (!stopping_) {
      pollfd ready{socket.get(), POLLIN, 0};
      if (::poll(&ready, 1, 50) != 1) continue;
      std::uint8_t buffer[512];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          ::recvfrom(socket.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 12) continue;
      ++queries;
      if (!answering) continue;
      buffer[2] |= 0x80;
      buffer[3] &= 0xf0;
      ::sendto(socket.get(), buffer, static_cast<std::size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<bool> bound_;
};

class WatchdogNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("A network namespace and the DNS helper's peers need root")) {
      GTEST_SKIP() << *why;
    }
    testing::becomeUndumpable();
    testing::makeDNSHelperFolders(folder.path());
    writeFileAtomically(resolvConf, original, 0644);

    std::vector<std::string> env =
        testing::dnsHelperEnvironment(folder.path(), folder / "hosts",
                                      {"CORVANE_RESOLV_CONF=" + resolvConf.string(),
                                       // No NetworkManager and no resolved: the plain file holds the servers.
                                       "CORVANE_DNS_BUS=unix:path=" + (folder / "no-bus").string()});
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = CORVANE_DNSHELPER_EXECUTABLE;
    char* argv[] = {program.data(), nullptr};
    const std::string log = (folder / "daemon.log").string();

    daemon = ::fork();
    ASSERT_GE(daemon, 0);
    if (daemon == 0) {
      if (::unshare(CLONE_NEWNET) != 0) ::_exit(90);
      const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      ifreq loopback{};
      std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
      if (::ioctl(control, SIOCGIFFLAGS, &loopback) != 0) ::_exit(91);
      loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
      if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0) ::_exit(92);
      const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (output >= 0) ::dup2(output, 2);
      ::execve(argv[0], argv, envp.data());
      ::_exit(93);
    }
    ASSERT_TRUE(testing::eventually([&] { return static_cast<bool>(connectFrom(daemon, socket)); }))
        << contents(folder / "daemon.log");
    server = std::make_unique<NamespaceDNSServer>(daemon);
    ASSERT_TRUE(server->bound());
  }
  void TearDown() override {
    server.reset();
    if (daemon > 0) {
      ::kill(daemon, SIGTERM);
      ::waitpid(daemon, nullptr, 0);
    }
  }
  static std::string contents(const std::filesystem::path& path) { return readFile(path).value_or("<unreadable>"); }
  std::vector<std::string> nameservers() const {
    std::vector<std::string> found;
    std::istringstream lines(contents(resolvConf));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("nameserver ")) found.push_back(line.substr(11));
    }
    return found;
  }
  Client client() {
    Client made(connectFrom(daemon, socket));
    EXPECT_EQ(made.call("helloWithReply:"), 1);
    return made;
  }

  testing::TempFolder folder;
  std::filesystem::path socket = folder / "run" / "quillot.corvane.dnshelper.sock";
  std::filesystem::path resolvConf = folder / "resolv.conf";
  const std::string original = "# the machine's own\nnameserver 192.0.2.53\noptions edns0\n";
  pid_t daemon = -1;
  std::unique_ptr<NamespaceDNSServer> server;
};

TEST_F(WatchdogNamespaceTest, FallsBackWhenTheLocalServerStopsAndReturnsWhenItAnswersTellingEveryClient) {
  Client first = client();
  std::optional<Client> second = client();
  EXPECT_EQ(first.call("applyResolver:withReply:", json::Value::array({"not a request"})),
            json::to(DNSHelperReply::failure("Malformed resolver request.")));
  EXPECT_EQ(first.call("fetchWatchdogStatusWithReply:"), json::to(WatchdogStatus{}));

  const DNSApplyRequest request{{"1"}, {"127.0.0.1"}, {true, ResolverPreset::quad9, 2, true}};
  ASSERT_EQ(first.call("applyResolver:withReply:", json::Value::array({json::to(request)})),
            json::to(DNSHelperReply{true, std::nullopt, std::nullopt}))
      << contents(folder / "daemon.log");
  EXPECT_EQ(nameservers(), std::vector<std::string>{"127.0.0.1"});
  // The probes reach the server in the namespace and it answers them.
  ASSERT_TRUE(testing::eventually([&] {
    const auto status = json::from<WatchdogStatus>(first.call("fetchWatchdogStatusWithReply:"));
    return status && status->watching && !status->probes.empty() && status->probes.back().has_value();
  }));

  server->answering = false;
  const std::optional<WatchdogStatus> fell = first.nextSwitch();
  ASSERT_TRUE(fell.has_value()) << contents(folder / "daemon.log");
  EXPECT_EQ(fell->state, WatchdogState::fallback);
  EXPECT_TRUE(fell->changedAt.has_value());
  ASSERT_GE(fell->probes.size(), 2u);
  EXPECT_EQ(fell->probes.back(), std::nullopt);
  EXPECT_EQ(nameservers(), presetServers(ResolverPreset::quad9));
  const std::optional<WatchdogStatus> toldSecond = second->nextSwitch();
  ASSERT_TRUE(toldSecond.has_value());
  EXPECT_EQ(*toldSecond, *fell);

  // Gone before the return: only the first hears of it.
  second.reset();
  server->answering = true;
  const std::optional<WatchdogStatus> back = first.nextSwitch();
  ASSERT_TRUE(back.has_value()) << contents(folder / "daemon.log");
  EXPECT_EQ(back->state, WatchdogState::local);
  EXPECT_EQ(nameservers(), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(json::from<WatchdogStatus>(first.call("fetchWatchdogStatusWithReply:")).value().state,
            WatchdogState::local);

  EXPECT_EQ(first.call("restoreOriginalDNSWithReply:"), json::to(DNSHelperReply{true, std::nullopt, std::nullopt}));
  EXPECT_EQ(contents(resolvConf), original);
  EXPECT_EQ(first.call("fetchWatchdogStatusWithReply:"), json::to(WatchdogStatus{}));
}

TEST_F(WatchdogNamespaceTest, ARestartResumesTheWatchdogAndSigtermPutsTheOriginalFileBack) {
  {
    Client first = client();
    const DNSApplyRequest request{{"1"}, {"127.0.0.1"}, {true, ResolverPreset::cloudflare, 2, true}};
    ASSERT_EQ(first.call("applyResolver:withReply:", json::Value::array({json::to(request)})),
              json::to(DNSHelperReply{true, std::nullopt, std::nullopt}));
  }
  ::kill(daemon, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(daemon, &status, 0), daemon);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  daemon = -1;
  EXPECT_EQ(contents(resolvConf), original) << "no watchdog looks after the servers while the daemon is gone";
  const auto saved = json::fromText<DNSHelperState>(contents(folder / "system" / "dns-state.json"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->applied.has_value());
  server.reset();

  SetUp();
  Client again = client();
  // Behind the start on the work strand. Its first probe may go out before this test's server
  // is up again: one miss does not switch.
  const auto resumed = json::from<WatchdogStatus>(again.call("fetchWatchdogStatusWithReply:"));
  ASSERT_TRUE(resumed.has_value());
  EXPECT_TRUE(resumed->watching);
  EXPECT_EQ(nameservers(), std::vector<std::string>{"127.0.0.1"}) << "set again at start";
  server->answering = false;
  const std::optional<WatchdogStatus> fell = again.nextSwitch();
  ASSERT_TRUE(fell.has_value()) << contents(folder / "daemon.log");
  EXPECT_EQ(nameservers(), presetServers(ResolverPreset::cloudflare));
}

}  // namespace
}  // namespace corvane
