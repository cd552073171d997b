#pragma once
// Two network namespaces on a veth pair for shaping real traffic: the throttle daemon and curl in
// the client's, a small HTTP server on ports 8081 and 8082 in the server's, and calls to the
// daemon over its socket. Root only; the throttle helper's tests and the application's throttle
// tests share it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "Undumpable.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/shared/throttle/ThrottleRecords.hpp"

extern char** environ;

namespace corvane {

inline const std::string ip = "/usr/sbin/ip";

inline std::string run(const std::vector<std::string>& words) {
  std::vector<std::string> arguments(words.begin() + 1, words.end());
  auto result = Subprocess::run(words.front(), arguments, SubprocessOptions{std::chrono::seconds(120)});
  if (!result) return "";
  return result->output;
}

inline bool ok(const std::vector<std::string>& words) {
  std::vector<std::string> arguments(words.begin() + 1, words.end());
  auto result = Subprocess::run(words.front(), arguments, SubprocessOptions{std::chrono::seconds(60)});
  if (!result || !result->succeeded()) {
    ADD_FAILURE() << "failed: " << words[0] << " " << (arguments.empty() ? "" : arguments[0]) << " "
                  << (result ? result->errorOutput : result.error().message);
    return false;
  }
  return true;
}

// Serves GET /<bytes> with that many bytes, and takes a POST body whole before it answers.
inline constexpr const char* serverScript = R"(import http.server, socketserver, sys, socket
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        n = int(self.path[1:])
        self.send_response(200); self.send_header('Content-Length', str(n)); self.end_headers()
        chunk = b'x' * 65536
        while n > 0:
            self.wfile.write(chunk[:min(n, 65536)]); n -= 65536
    def do_POST(self):
        n = int(self.headers['Content-Length'])
        while n > 0:
            got = self.rfile.read(min(n, 65536))
            if not got: break
            n -= len(got)
        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()
    def log_message(self, *a): pass
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    address_family = socket.AF_INET6
    daemon_threads = True
    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()
S(('::', int(sys.argv[1])), H).serve_forever()
)";

class ShapingNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("Shaping real traffic needs root")) GTEST_SKIP() << *why;
    if (!std::filesystem::exists("/usr/bin/curl") || !std::filesystem::exists("/usr/sbin/tc")) {
      GTEST_SKIP() << "curl and tc are needed to measure and look at the shaping";
    }
    testing::becomeUndumpable();
    const std::string tag = std::to_string(::getpid());
    client = "cvthc" + tag;
    server = "cvths" + tag;
    const std::string clientEnd = "cvtc" + tag;
    const std::string serverEnd = "cvts" + tag;
    made = ok({ip, "netns", "add", client}) && ok({ip, "netns", "add", server}) &&
           ok({ip, "link", "add", clientEnd, "netns", client, "type", "veth", "peer", "name", serverEnd, "netns",
               server}) &&
           ok({ip, "-n", client, "addr", "add", "10.77.0.1/24", "dev", clientEnd}) &&
           ok({ip, "-n", server, "addr", "add", "10.77.0.2/24", "dev", serverEnd}) &&
           ok({ip, "-n", client, "addr", "add", "fd77::1/64", "dev", clientEnd, "nodad"}) &&
           ok({ip, "-n", server, "addr", "add", "fd77::2/64", "dev", serverEnd, "nodad"}) &&
           ok({ip, "-n", client, "link", "set", clientEnd, "up"}) &&
           ok({ip, "-n", server, "link", "set", serverEnd, "up"}) &&
           ok({ip, "-n", client, "link", "set", "lo", "up"}) && ok({ip, "-n", server, "link", "set", "lo", "up"});
    ASSERT_TRUE(made);
    std::ofstream(folder / "server.py") << serverScript;
    for (const char* port : {"8081", "8082"})
      servers.push_back(
          spawn({ip, "netns", "exec", server, "/usr/bin/python3", (folder / "server.py").string(), port}, {}));
    // Over both families, so that neighbours are known before any timing starts.
    for (const char* url : {"http://10.77.0.2:8081/1", "http://10.77.0.2:8082/1", "http://[fd77::2]:8081/1"}) {
      ASSERT_TRUE(testing::eventually([&] {
        return run({ip, "netns", "exec", client, "/usr/bin/curl", "-s", "-g", "-o", "/dev/null", "-w", "%{http_code}",
                    url}) == "200";
      }));
    }
    for (const char* name : {"run", "etc/identities.d", "system"}) std::filesystem::create_directories(folder / name);
    std::ofstream(folder / "etc" / "identities.d" / "corvane.json")
        << R"([{"path": ")" << std::filesystem::canonical("/proc/self/exe").string()
        << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
    before = qdiscs();
  }

  void TearDown() override {
    stopDaemon(SIGKILL);
    for (pid_t pid : servers) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (!client.empty()) {
      Subprocess::run(ip, {"netns", "del", client});
      Subprocess::run(ip, {"netns", "del", server});
    }
  }

  static pid_t spawn(const std::vector<std::string>& words, const std::vector<std::string>& settings,
                     const std::optional<std::filesystem::path>& log = std::nullopt) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char*> argv, envp;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log ? log->c_str() : "/dev/null", O_WRONLY | O_CREAT | O_APPEND,
                                       0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  void startDaemon(std::vector<std::string> settings = {}) {
    for (std::string setting :
         {"CORVANE_RUN_DIR=" + (folder / "run").string(), "CORVANE_ETC_DIR=" + (folder / "etc").string(),
          "CORVANE_SYSTEM_DIR=" + (folder / "system").string(), std::string("CORVANE_LOG_STDERR=1"),
          "CORVANE_CLIENT_GID=" + std::to_string(::getgid())}) {
      settings.push_back(std::move(setting));
    }
    daemon = spawn({ip, "netns", "exec", client, CORVANE_THROTTLE_EXECUTABLE}, settings, folder / "daemon.log");
    ASSERT_GT(daemon, 0);
    // A socket left by an earlier run answers only once the new daemon listens on it.
    ASSERT_TRUE(testing::eventually([&] { return connect(); })) << "the daemon never answered";
  }

  // The exit status of the daemon after `signal`.
  int stopDaemon(int signal) {
    connection.reset();
    if (daemon <= 0) return -1;
    ::kill(daemon, signal);
    int status = 0;
    ::waitpid(daemon, &status, 0);
    daemon = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The socket is made in the client's namespace, as the application's would be: the daemon
  // looks its peer up there.
  bool connect() {
    std::thread([&] {
      const FileDescriptor handle(::open(("/run/netns/" + client).c_str(), O_RDONLY | O_CLOEXEC));
      if (!handle || ::setns(handle.get(), CLONE_NEWNET) != 0) return;
      FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = (folder / "run" / "quillot.corvane.throttle.sock").string();
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) connection = std::move(fd);
    }).join();
    return static_cast<bool>(connection);
  }

  json::Value call(const std::string& method, json::Value args = json::Value::array()) {
    json::Value request{{"id", ++lastID}, {"method", method}, {"args", std::move(args)}};
    const std::string body = json::write(request);
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
    std::string frame(reinterpret_cast<const char*>(&length), 4);
    frame += body;
    if (::send(connection.get(), frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
      return nullptr;
    }
    auto readExactly = [&](char* into, std::size_t count) {
      std::size_t got = 0;
      while (got < count) {
        const ssize_t n = ::recv(connection.get(), into + got, count - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
      return true;
    };
    std::uint32_t replyLength = 0;
    if (!readExactly(reinterpret_cast<char*>(&replyLength), 4)) return nullptr;
    std::string reply(ntohl(replyLength), '\0');
    if (!readExactly(reply.data(), reply.size())) return nullptr;
    json::Value value = json::parse(reply).value_or(json::Value(nullptr));
    EXPECT_EQ(value.value("id", -1), lastID);
    return value.contains("reply") ? value["reply"] : json::Value(nullptr);
  }

  ThrottleHelperReply apply(const ThrottlePlan& plan) {
    return json::from<ThrottleHelperReply>(call("applyPlan:withReply:", json::Value::array({json::to(plan)})))
        .value_or(ThrottleHelperReply::failure("no reply"));
  }

  // The qdiscs in place, without the packet counter HTB prints: a neighbour solicitation sent
  // meanwhile changes it, not the shaping.
  std::string qdiscs() {
    static const std::regex counter("direct_packets_stat [0-9]+");
    return std::regex_replace(run({ip, "netns", "exec", client, "/usr/sbin/tc", "qdisc", "show"}), counter,
                              "direct_packets_stat");
  }

  // Bits per second of one transfer: a download of `bytes` from the port, or an upload of them, by
  // `curl`.
  double transfer(const std::string& host, int port, std::size_t bytes, bool upload,
                  const std::string& curl = "/usr/bin/curl") {
    const std::string url = "http://" + host + ":" + std::to_string(port) + "/" + std::to_string(bytes);
    std::vector<std::string> words{ip, "netns", "exec", client, curl, "-s", "-g", "-o", "/dev/null"};
    if (upload) {
      const std::filesystem::path body = folder / ("upload-" + std::to_string(bytes));
      if (!std::filesystem::exists(body)) std::ofstream(body) << std::string(bytes, 'u');
      // Without "Expect:" curl waits a second for a 100 Continue the server never sends.
      words.insert(
          words.end(),
          {"-H", "Expect:", "--data-binary", "@" + body.string(), "-w",
           "%{speed_upload} connect %{time_connect} first byte %{time_starttransfer} total %{time_total}", url});
    } else {
      words.insert(
          words.end(),
          {"-w", "%{speed_download} connect %{time_connect} first byte %{time_starttransfer} total %{time_total}",
           url});
    }
    const std::string timings = run(words);
    std::cerr << "curl " << url << (upload ? " upload: " : ": ") << timings << "\n";
    try {
      return std::stod(timings) * 8;
    } catch (const std::exception&) {
      return 0;
    }
  }

  testing::TempFolder folder;
  std::string client, server;
  bool made = false;
  std::vector<pid_t> servers;
  pid_t daemon = -1;
  FileDescriptor connection;
  std::int64_t lastID = 0;
  std::string before;
};

}  // namespace corvane
