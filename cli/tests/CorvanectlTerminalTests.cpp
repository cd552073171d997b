// Runs the built corvanectl against a fake filter service: on a pseudo-terminal for the monitor,
// on a pipe for the stream printer.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FakeFilterServer.hpp"
#include "MonitorFixtures.hpp"
#include "OutputCollector.hpp"
#include "TempFolder.hpp"
#include "corvane/cli/Link.hpp"
#include "corvane/platform/sim/FilterHostControlClient.hpp"

namespace corvane {
namespace {

using testing::eventually;
using testing::FakeFilterServer;
using testing::TempFolder;

// What corvanectl tries first.
const std::string versionedService = std::string(filterServiceName) + "." + std::string(corvanectlBuildVersion);

constexpr double morning = 1766016000.0 + 9 * 3600 + 15 * 60 + 2;  // 09:15:02 UTC

struct TerminalState {
  termios attributes{};
  int fileFlags = 0;
};

TerminalState stateOf(int fd) {
  TerminalState state;
  EXPECT_EQ(::tcgetattr(fd, &state.attributes), 0);
  state.fileFlags = ::fcntl(fd, F_GETFL);
  return state;
}

void expectSameTerminal(const TerminalState& before, const TerminalState& after) {
  EXPECT_EQ(after.attributes.c_iflag, before.attributes.c_iflag);
  EXPECT_EQ(after.attributes.c_oflag, before.attributes.c_oflag);
  EXPECT_EQ(after.attributes.c_cflag, before.attributes.c_cflag);
  EXPECT_EQ(after.attributes.c_lflag, before.attributes.c_lflag);
  EXPECT_EQ(std::memcmp(after.attributes.c_cc, before.attributes.c_cc, sizeof before.attributes.c_cc), 0);
  EXPECT_EQ(after.fileFlags, before.fileFlags);
}

class CorvanectlTest : public ::testing::Test {
 protected:
  void SetUp() override { ::chmod(folder_.path().c_str(), 0755); }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    output_.reset();
    for (int fd : {master_, slave_, pipe_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env{"CORVANE_RUN_DIR=" + folder_.path().string(), "TZ=UTC", "TERM=xterm-256color",
                                 "PATH=/usr/bin:/bin"};
    if (trustTestUid_) env.push_back("CORVANECTL_TRUST_UID=" + std::to_string(::getuid()));
    env.insert(env.end(), extraEnvironment_.begin(), extraEnvironment_.end());
    return env;
  }

  // Starts corvanectl with `arguments` on a new terminal of rows by cols.
  // With `asJob`, a parent stands between the session and corvanectl as a job-control shell
  // does, so Ctrl-Z really stops corvanectl (the group of a session leader is orphaned and
  // never stops).
  void startOnTerminal(const std::vector<std::string>& arguments, int rows, int cols, bool asJob = false) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    before_ = stateOf(slave_);
    start(arguments, slave_, slave_, asJob);
    output_ = std::make_unique<testing::OutputCollector>(master_);
  }

  // Starts corvanectl with standard input from /dev/null and standard output into a pipe.
  void startOnPipe(const std::vector<std::string>& arguments) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int input = ::open("/dev/null", O_RDONLY);
    start(arguments, input, fds[1]);
    ::close(input);
    ::close(fds[1]);
    pipe_ = fds[0];
    output_ = std::make_unique<testing::OutputCollector>(pipe_);
  }

  int waitForExit() {
    int status = 0;
    const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    EXPECT_TRUE(ended);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  void push(FakeFilterServer& server, const FlowEvent& flow) { server.push("flowEvent:", json::to(flow)); }

  TempFolder folder_;
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int pipe_ = -1;
  TerminalState before_;
  std::unique_ptr<testing::OutputCollector> output_;
  bool trustTestUid_ = true;
  std::vector<std::string> extraEnvironment_;

 private:
  // In the forked child: forks the job, gives it the terminal's foreground and waits for it;
  // returns in the job. Only calls that are safe after fork.
  static void runAsJob(int terminal) {
    int ready[2];
    if (::pipe(ready) != 0) ::_exit(126);
    const pid_t job = ::fork();
    if (job < 0) ::_exit(126);
    if (job == 0) {
      ::setpgid(0, 0);
      char byte;
      // The job must own the foreground before it touches the terminal.
      while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    ::setpgid(job, job);
    ::tcsetpgrp(terminal, job);
    [[maybe_unused]] const ssize_t written = ::write(ready[1], "g", 1);
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

  void start(const std::vector<std::string>& arguments, int input, int output, bool asJob = false) {
    std::vector<std::string> words{CORVANECTL_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = environment();
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const bool terminal = ::isatty(input) == 1;
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setsid();
      if (terminal) ::ioctl(input, TIOCSCTTY, 0);
      if (asJob) runAsJob(input);
      ::dup2(input, 0);
      ::dup2(output, 1);
      ::dup2(output, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
};

TEST_F(CorvanectlTest, StreamPrintsOneExactLinePerFlowIntoAPipe) {
  // With no word and no terminal the tool falls back to the stream printer.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"stream"}, std::vector<std::string>{}}) {
    FakeFilterServer server(folder_.path(), versionedService);
    startOnPipe(words);
    ASSERT_TRUE(server.waitFor([](const FakeFilterServer& s) { return s.registrations() == 1; }));
    FlowEvent first = monitortest::flow({.path = "/usr/bin/curl",
                                         .address = "203.0.113.7",
                                         .port = 443,
                                         .date = Date::fromUnix(morning).sinceReference});
    FlowEvent second = monitortest::flow({.path = "/usr/sbin/backupd",
                                          .address = "198.51.100.20",
                                          .port = 53,
                                          .verdict = Verdict::deny,
                                          .transport = TransportProtocol::udp,
                                          .date = Date::fromUnix(morning + 1).sinceReference,
                                          .parentPath = "/bin/bash"});
    push(server, first);
    push(server, second);
    const std::string expected =
        "09:15:02 allow out tcp curl 203.0.113.7:443\n"
        "09:15:03 deny  out udp backupd 198.51.100.20:53 parent=bash\n";
    ASSERT_TRUE(eventually([&] { return output_->size() >= expected.size(); }));
    EXPECT_EQ(output_->text(), expected);
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(waitForExit(), 128 + SIGTERM);
    output_.reset();
    ::close(pipe_);
    pipe_ = -1;
  }
}

TEST_F(CorvanectlTest, StreamSaysOnceThatTheFilterIsNotRunningAndThatItIsConnectedOnceItComes) {
  startOnPipe({"stream"});
  const std::string sockets = (folder_.path() / (versionedService + ".sock")).string() + " or " +
                              (folder_.path() / (std::string(filterServiceName) + ".sock")).string();
  const std::string missing =
      "corvanectl: the filter's socket " + sockets + " does not exist (is the filter running?); retrying\n";
  ASSERT_TRUE(output_->waitFor(missing));

  FakeFilterServer server(folder_.path(), std::string(filterServiceName));
  ASSERT_TRUE(server.waitFor([](const FakeFilterServer& s) { return s.registrations() == 1; }));
  ASSERT_TRUE(output_->waitFor("corvanectl: connected to the filter\n"));
  const FlowEvent flow = monitortest::flow(
      {.path = "/usr/bin/curl", .address = "203.0.113.7", .port = 443, .date = Date::fromUnix(morning).sinceReference});
  push(server, flow);
  const std::string line = "09:15:02 allow out tcp curl 203.0.113.7:443\n";
  ASSERT_TRUE(output_->waitFor(line));
  // The retries made while nothing listened said nothing more.
  EXPECT_EQ(output_->text(), missing + "corvanectl: connected to the filter\n" + line);

  // A filter that goes away is said once, and so is its missing socket.
  server.stop();
  ASSERT_TRUE(output_->waitFor("corvanectl: filter connection lost, retrying\n" + missing));
  EXPECT_TRUE(running());
}

TEST_F(CorvanectlTest, StreamOnATerminalColoursItsLines) {
  FakeFilterServer server(folder_.path(), versionedService);
  startOnTerminal({"stream"}, 24, 80);
  ASSERT_TRUE(server.waitFor([](const FakeFilterServer& s) { return s.registrations() == 1; }));
  push(server,
       monitortest::flow(
           {.address = "203.0.113.7", .verdict = Verdict::deny, .date = Date::fromUnix(morning).sinceReference}));
  // The terminal turns the line break into CR LF.
  EXPECT_TRUE(output_->waitFor("\x1b[38;5;203m09:15:02 deny  out tcp curl 203.0.113.7:443\x1b[0m\r\n"));
  // The printer leaves the terminal alone.
  expectSameTerminal(before_, stateOf(slave_));
}

TEST_F(CorvanectlTest, MonitorDrawsTheWholeFrameAtEachTerminalSize) {
  FakeFilterServer server(folder_.path(), versionedService);
  startOnTerminal({}, 24, 80);
  ASSERT_TRUE(output_->waitFor("\x1b[?1049h"));
  ASSERT_TRUE(output_->waitFor("\u25CF connected"));
  ASSERT_TRUE(output_->waitFor("\x1b[24;1H"));
  EXPECT_EQ(output_->text().find("\x1b[25;1H"), std::string::npos);

  const std::size_t mark = output_->size();
  winsize larger{};
  larger.ws_row = 40;
  larger.ws_col = 120;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &larger), 0);
  ASSERT_TRUE(output_->waitFor("\x1b[40;1H", mark));
  const std::string redrawn = output_->text().substr(mark);
  EXPECT_NE(redrawn.find("\x1b[2J"), std::string::npos);
  for (int row = 1; row <= 40; ++row) {
    EXPECT_NE(redrawn.find("\x1b[" + std::to_string(row) + ";1H"), std::string::npos) << row;
  }
  EXPECT_EQ(redrawn.find("\x1b[41;1H"), std::string::npos);

  ASSERT_EQ(::write(master_, "q", 1), 1);
  EXPECT_EQ(waitForExit(), 0);
  expectSameTerminal(before_, stateOf(slave_));
}

TEST_F(CorvanectlTest, EveryWayOutGivesTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;         // sent with kill, or 0
    const char* bytes;  // typed, or null
  };
  const Case cases[] = {
      {"quit key", 0, "q"}, {"Ctrl-C", 0, "\x03"}, {"SIGTERM", SIGTERM, nullptr}, {"SIGHUP", SIGHUP, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFilterServer server(folder_.path(), versionedService);
    startOnTerminal({"decide"}, 30, 100);
    ASSERT_TRUE(output_->waitFor("\x1b[30;1H"));
    const TerminalState during = stateOf(slave_);
    EXPECT_EQ(during.attributes.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(during.fileFlags & O_NONBLOCK, 0);
    if (c.signal != 0) ::kill(pid_, c.signal);
    if (c.bytes != nullptr) {
      ASSERT_EQ(::write(master_, c.bytes, 1), 1);
    }
    EXPECT_EQ(waitForExit(), 0);
    expectSameTerminal(before_, stateOf(slave_));
    EXPECT_TRUE(output_->waitFor("\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"));
    output_.reset();
    ::close(master_);
    ::close(slave_);
    master_ = slave_ = -1;
  }
}

TEST_F(CorvanectlTest, MonitorOutlivesALostFilterAndRegistersWithTheRestartedOne) {
  auto server = std::make_unique<FakeFilterServer>(folder_.path(), versionedService);
  startOnTerminal({}, 24, 80);
  ASSERT_TRUE(output_->waitFor("\u25CF connected"));

  server.reset();
  std::size_t mark = output_->size();
  ASSERT_TRUE(output_->waitFor("\u25CB not connected, retrying", mark));
  EXPECT_TRUE(running());
  EXPECT_EQ(stateOf(slave_).attributes.c_lflag & ECHO, 0u);

  // Restarted on the plain name: the reconnect tick tries the names in turn.
  server = std::make_unique<FakeFilterServer>(folder_.path(), std::string(filterServiceName));
  ASSERT_TRUE(server->waitFor([](const FakeFilterServer& s) { return s.registrations() == 1; }));
  mark = output_->size();
  ASSERT_TRUE(output_->waitFor("\u25CF connected", mark));

  ::kill(pid_, SIGTERM);
  EXPECT_EQ(waitForExit(), 0);
  expectSameTerminal(before_, stateOf(slave_));
}

TEST_F(CorvanectlTest, ALoneEscapeIsTheEscapeKeyOnceNothingFollows) {
  FakeFilterServer server(folder_.path(), versionedService);
  startOnTerminal({}, 24, 80);
  ASSERT_TRUE(output_->waitFor("No traffic data yet."));
  std::size_t mark = output_->size();
  ASSERT_EQ(::write(master_, "?", 1), 1);
  ASSERT_TRUE(output_->waitFor("scroll one line", mark));
  // Escape closes the help box: the panel under it is drawn again.
  mark = output_->size();
  ASSERT_EQ(::write(master_, "\x1b", 1), 1);
  ASSERT_TRUE(output_->waitFor("No traffic data yet.", mark));
  ASSERT_EQ(::write(master_, "q", 1), 1);
  EXPECT_EQ(waitForExit(), 0);
}

TEST_F(CorvanectlTest, DecisionKeysAnswerTheShownPromptWithTheChosenRule) {
  FakeFilterServer server(folder_.path(), versionedService);
  startOnTerminal({"decide"}, 30, 100);
  ASSERT_TRUE(server.waitFor([](const FakeFilterServer& s) { return s.registrations() == 1; }));
  const PromptRequest prompt = monitortest::prompt(
      {.path = "/usr/bin/wget", .address = "198.51.100.9", .verdict = Verdict::ask}, Date::now().sinceReference + 600);
  server.push("promptRequest:", json::to(prompt));
  ASSERT_TRUE(output_->waitFor("wget"));
  // Whole program, this time only, deny.
  ASSERT_EQ(::write(master_, "wod", 3), 3);
  ASSERT_TRUE(server.waitFor([](const FakeFilterServer& s) { return s.messages().size() == 1; }));
  const Frame::Message message = server.messages().front();
  EXPECT_EQ(message.method, "respondToPrompt:decision:");
  ASSERT_EQ(message.args.size(), 2u);
  EXPECT_EQ(message.args[0], json::Value(prompt.id.text()));
  json::Result<PromptDecision> decision = json::from<PromptDecision>(message.args[1]);
  ASSERT_TRUE(decision.has_value());
  EXPECT_EQ(*decision, (PromptDecision{Verdict::deny, RuleScope::once, RuleGranularity::app}));
  ASSERT_EQ(::write(master_, "q", 1), 1);
  EXPECT_EQ(waitForExit(), 0);
}

#ifdef CORVANE_FILTER_EXECUTABLE
// The real filter, as root, with its stand-in host: a flow handed to the host comes out of
// `corvanectl stream`, which trusts the filter only as the root server running that executable.
TEST_F(CorvanectlTest, StreamPrintsTheFlowsOfTheRealFilter) {
  if (::getuid() != 0) GTEST_SKIP() << "the filter and its identity manifest must belong to root";
  const std::filesystem::path root = folder_.path();
  for (const char* name : {"group", "system", "etc", "etc/identities.d"}) {
    std::filesystem::create_directories(root / name);
    ::chmod((root / name).c_str(), 0755);
  }
  {
    // The filter names corvanectl by this manifest, as the install writes it.
    std::ofstream manifest(root / "etc/identities.d/corvanectl.json");
    manifest << R"([{"path": ")" << std::filesystem::canonical(CORVANECTL_EXECUTABLE).string()
             << R"(", "signingIdentifier": "corvanectl", "teamIdentifier": "QJ2HV6TW3Z"}])";
  }
  ::chmod((root / "etc/identities.d/corvanectl.json").c_str(), 0644);
  const std::vector<std::string> places{"CORVANE_GROUP_DIR=" + (root / "group").string(),
                                        "CORVANE_SYSTEM_DIR=" + (root / "system").string(),
                                        "CORVANE_ETC_DIR=" + (root / "etc").string()};

  // The stand-in host: the real one would judge this machine's own connections.
  // This test's own group stands for corvane-client, which corvanectl connects with here.
  std::vector<std::string> filterEnv{"CORVANE_RUN_DIR=" + root.string(), "PATH=/usr/bin:/bin",
                                     "CORVANE_FILTER_BACKEND=stand-in",
                                     "CORVANE_CLIENT_GID=" + std::to_string(::getgid())};
  filterEnv.insert(filterEnv.end(), places.begin(), places.end());
  std::vector<char*> envp;
  for (std::string& entry : filterEnv) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string filterPath = CORVANE_FILTER_EXECUTABLE;
  char* argv[] = {filterPath.data(), nullptr};
  const pid_t filter = ::fork();
  ASSERT_GE(filter, 0);
  if (filter == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stopFilter{filter};
  ASSERT_TRUE(eventually([&] {
    return std::filesystem::exists(root / (std::string(filterServiceName) + ".sock")) &&
           std::filesystem::exists(root / "filter-host.sock");
  }));

  trustTestUid_ = false;
  extraEnvironment_ = places;
  extraEnvironment_.push_back("CORVANECTL_FILTER_EXECUTABLE=" + std::filesystem::canonical(filterPath).string());
  startOnPipe({"stream"});

  setenv("CORVANE_RUN_DIR", root.c_str(), 1);
  // The socket's file appears when it is bound, a moment before it listens.
  std::optional<decltype(FilterHostControlClient::connect())> control;
  eventually([&] {
    control.emplace(FilterHostControlClient::connect());
    return control->has_value();
  });
  ASSERT_TRUE(control->has_value()) << control->error().message;
  json::Value flow = json::Value::object();
  flow["pid"] = static_cast<std::int64_t>(::getpid());
  flow["remoteEndpoint"] = {{"address", "93.184.216.34"}, {"port", 80}};
  flow["remoteHostname"] = "example.com";
  flow["socketProtocol"] = 6;
  flow["direction"] = "outbound";
  // The registration can lag the first flows, so a flow is handed over every half second or so
  // until one is printed.
  int polls = 0;
  const bool printed = eventually([&] {
    if (polls++ % 100 == 0 && !(**control)->call("newFlow:withReply:", json::Value::array({flow}))) return false;
    return output_->text().find('\n') != std::string::npos;
  });
  unsetenv("CORVANE_RUN_DIR");
  ASSERT_TRUE(printed);
  const std::string text = output_->text();
  const std::string line = text.substr(0, text.find('\n') + 1);
  // The parent is whoever started these tests.
  EXPECT_TRUE(std::regex_match(
      line,
      std::regex(
          R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9] (allow|deny |ask  ) out tcp cli_tests example\.com:80( parent=[^ ]+)?\n)")))
      << line;
}
#endif

char processState(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return '?';
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return '?';
  const std::string stat(buffer, static_cast<std::size_t>(n));
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST_F(CorvanectlTest, CtrlZGivesTheTerminalBackAndContinuingTakesItAgain) {
  FakeFilterServer server(folder_.path(), versionedService);
  startOnTerminal({}, 24, 80, true);
  ASSERT_TRUE(output_->waitFor("\x1b[24;1H"));
  const pid_t job = ::tcgetpgrp(master_);
  ASSERT_GT(job, 0);
  ASSERT_NE(job, pid_);

  std::size_t mark = output_->size();
  ASSERT_EQ(::write(master_, "\x1a", 1), 1);
  ASSERT_TRUE(eventually([&] { return processState(job) == 'T'; }));
  ASSERT_TRUE(output_->waitFor("\x1b[?1049l", mark));
  expectSameTerminal(before_, stateOf(slave_));

  mark = output_->size();
  ASSERT_EQ(::kill(job, SIGCONT), 0);
  ASSERT_TRUE(output_->waitFor("\x1b[?1049h", mark));
  ASSERT_TRUE(output_->waitFor("\x1b[24;1H", mark));
  EXPECT_EQ(stateOf(slave_).attributes.c_lflag & (ECHO | ICANON), 0u);

  ASSERT_EQ(::write(master_, "q", 1), 1);
  EXPECT_EQ(waitForExit(), 0);
  expectSameTerminal(before_, stateOf(slave_));
}

}  // namespace
}  // namespace corvane
