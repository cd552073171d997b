#pragma once
// What the trust boundary tests share: the product installed by its own install step into a
// root-owned staging folder (once per test process), users made up for the test (numeric ids no
// account has, with home and XDG folders of their own), programs run as one of them, inside a
// namespace or on a terminal of their own, and the installed filter started over the staged
// files with an owner of the test's choosing.

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "Eventually.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "FlowGateTestSupport.hpp"
#include "OutputCollector.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane::testing::trust {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A gid no group names, different for each test process: it stands for corvane-client.
inline gid_t unusedGid() {
  gid_t gid = 1'600'000'000u + static_cast<gid_t>(::getpid() % 1'000'000) * 8u;
  while (::getgrgid(gid) != nullptr) gid += 8'000'000u;
  return gid;
}

// The build installed with `cmake --install --prefix <staging>/usr`: the programs where the
// install puts them (folders 0755 and files owned by root, as the identity checks want) and the
// identity manifest the install step wrote for them. As the package lays them out, the
// application and corvanectl are set-group-ID to a group of their own (`clientGid`, made up,
// which the filter is told stands for corvane-client). `applicationWithoutGroup` is a root-owned
// copy of the application without that bit, as a build installed without the package is.
struct StagedInstall {
  fs::path prefix;
  fs::path filter, application, corvanectl, manifest;
  fs::path applicationWithoutGroup;
  gid_t clientGid = 0;
  // Why the install failed; empty when it worked.
  std::string error;
};

inline const StagedInstall& stagedInstall() {
  static const TempFolder folder;
  static const StagedInstall staged = [] {
    using namespace std::chrono_literals;
    StagedInstall made;
    made.clientGid = unusedGid();
    made.applicationWithoutGroup = folder.path() / "without-group/Corvane";
    made.prefix = folder.path() / "usr";
    made.filter = made.prefix / "libexec/corvane/quillot.corvane.filter";
    made.application = made.prefix / "lib/corvane/Corvane";
    made.corvanectl = made.prefix / "lib/corvane/corvanectl";
    made.manifest = made.prefix / "etc/corvane/identities.d/quillot.corvane.json";
    // Other users run the installed programs from here.
    ::chmod(folder.path().c_str(), 0755);
    SubprocessOptions options;
    options.timeLimit = 120s;
    const auto installed = Subprocess::run(CORVANE_CMAKE_COMMAND,
                                           {"--install", CORVANE_BUILD_DIR, "--prefix", made.prefix.string()}, options);
    if (!installed)
      made.error = installed.error().message;
    else if (!installed->succeeded())
      made.error = "cmake --install failed: " + installed->output + installed->errorOutput;
    else if (!fs::exists(made.manifest))
      made.error = "the install wrote no identity manifest at " + made.manifest.string();
    if (!made.error.empty()) return made;
    // What postinst's statoverride gives them: root's, the group's, set-group-ID.
    for (const fs::path& program : {made.application, made.corvanectl}) {
      if (::chown(program.c_str(), 0, made.clientGid) != 0 || ::chmod(program.c_str(), 02755) != 0)
        made.error = "the staged " + program.string() + " could not be made set-group-ID";
    }
    fs::create_directories(made.applicationWithoutGroup.parent_path());
    ::chmod(made.applicationWithoutGroup.parent_path().c_str(), 0755);
    fs::copy_file(made.application, made.applicationWithoutGroup);
    ::chmod(made.applicationWithoutGroup.c_str(), 0755);
    return made;
  }();
  return staged;
}

// A user no account names: a uid and gid of its own, and a home with XDG folders it owns.
struct TestUser {
  uid_t uid = 0;
  fs::path home;

  // The words that run the rest of a command line as this user.
  std::vector<std::string> runAs() const {
    const std::string id = std::to_string(uid);
    return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
  }
  std::vector<std::string> environment() const {
    return {"HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(),
            "XDG_STATE_HOME=" + (home / "state").string(),
            "XDG_RUNTIME_DIR=" + (home / "runtime").string()};
  }
};

// Ids far above any real account's, different for each test process and each `index`.
inline uid_t unusedUid(int index) {
  uid_t uid = 1'500'000'000u + static_cast<uid_t>(::getpid() % 1'000'000) * 8u + static_cast<uid_t>(index);
  while (::getpwuid(uid) != nullptr) uid += 8'000'000u;
  return uid;
}

inline TestUser makeUser(const fs::path& home, uid_t uid) {
  TestUser user{uid, home};
  for (const char* folder : {"", "config", "data", "cache", "state", "runtime"}) {
    const fs::path path = home / folder;
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), uid, uid), 0) << path;
    ::chmod(path.c_str(), 0700);
  }
  return user;
}

// A program started in the background with a clean environment, its standard output and error
// into files of the test's; killed when dropped unfinished.
class Program {
 public:
  Program(std::vector<std::string> words, std::vector<std::string> environment, fs::path output)
      : output_(std::move(output)) {
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string errors = output_.string() + ".err";
    ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() { kill(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
  }
  // The exit status once it ended; none if it still runs after `limit` (it is then killed).
  std::optional<int> wait(std::chrono::seconds limit = patience) {
    if (!eventually([&] { return !running(); }, std::chrono::milliseconds(5), limit)) {
      kill();
      return std::nullopt;
    }
    return status_;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string output() const { return readText(output_); }
  std::string errorOutput() const { return readText(output_.string() + ".err"); }

 private:
  fs::path output_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A program on a new pseudo-terminal that is its controlling terminal, in a session of its own,
// as a user's shell would start it; the terminal belongs to `owner`, as a login's does.
class TerminalProgram {
 public:
  TerminalProgram(std::vector<std::string> words, std::vector<std::string> environment, uid_t owner) {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 140;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    EXPECT_EQ(::fchown(slave_, owner, static_cast<gid_t>(-1)), 0);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::closefrom(3);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    output_ = std::make_unique<OutputCollector>(master_);
  }
  ~TerminalProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    output_.reset();
    for (const int fd : {master_, slave_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool waitFor(const std::string& text) const { return output_ && output_->waitFor(text); }
  std::string text() const { return output_ ? output_->text() : std::string(); }
  // The last of what it drew, for a failure's message: a terminal monitor redraws all the time.
  std::string screenTail() const {
    const std::string all = text();
    return all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
  }
  void type(std::string_view keys) const {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  std::unique_ptr<OutputCollector> output_;
};

constexpr const char* serverAddress = "10.233.0.2";
constexpr const char* clientAddress = "10.233.0.1";

struct NamespacePair : LinkedNamespaces {
  NamespacePair() : LinkedNamespaces(clientAddress, serverAddress) {}
};

// The installed filter in a client namespace of the test's own, over the staged files, with the
// made-up owner as its ownerUID and a second ordinary user beside it. This test program is named
// the application too, so that it can watch and steer the filter over the service as root.
class TrustBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = unlessRootOwnedProgram("the installed filter, network namespaces, made-up users and the identity "
                                          "manifest naming this test program need root")) {
      GTEST_SKIP() << *why;
    }
    if (std::optional<std::string> why = networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    const StagedInstall& staged = stagedInstall();
    ASSERT_TRUE(staged.error.empty()) << staged.error;
    // The filter vouches only for a process nothing can read or steer, this one included when it
    // talks to the filter as root.
    ::prctl(PR_SET_DUMPABLE, 0);
    ::signal(SIGPIPE, SIG_IGN);
    namespaces_.emplace();
    ASSERT_TRUE(namespaces_->ok()) << namespaces_->error();
    if (auto missing = netfilterMissingIn(namespaces_->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }

    ::chmod(folder_.path().c_str(), 0755);
    owner_ = makeUser(folder_ / "owner", unusedUid(0));
    other_ = makeUser(folder_ / "other", unusedUid(1));
    // The programs that stand for "some program on the machine", where only root may change them.
    fs::create_directories(folder_ / "bin");
    ::chmod((folder_ / "bin").c_str(), 0755);
    connectProgram_ = folder_ / "bin" / "connect-a";
    writeBytes(connectProgram_, readBytes(CORVANE_TEST_CONNECT_EXECUTABLE));
    ::chmod(connectProgram_.c_str(), 0755);
  }

  void TearDown() override {
    control_.reset();
    daemon_.reset();
    stopServers();
    namespaces_.reset();
  }

  // The test's servers stop after the filter and before the namespaces go.
  virtual void stopServers() {}

  // Starts the installed filter with `rules` and waits until it judges; the test then steers it
  // over the service as root. `wrapper` runs the filter (inside the client namespace). The
  // filter reaches no system bus, so no polkit either.
  void startFilter(const std::vector<Rule>& rules, std::vector<std::string> environment = {},
                   std::vector<std::string> wrapper = {}) {
    const fs::path root = folder_ / "filter";
    for (const fs::path& folder : {root / "group", root / "etc" / "identities.d"}) {
      fs::create_directories(folder);
      ::chmod(folder.c_str(), 0700);
    }
    ::chmod((root / "etc").c_str(), 0755);
    ::chmod((root / "etc" / "identities.d").c_str(), 0755);
    std::ofstream(root / "group" / "rules.json") << RuleStore::encodeFile(rules).value();
    ::chmod((root / "group" / "rules.json").c_str(), 0600);
    fs::copy_file(stagedInstall().manifest, root / "etc" / "identities.d" / "quillot.corvane.json");
    std::ofstream(root / "etc" / "identities.d" / "control.json")
        << R"([{"path": ")" << fs::canonical("/proc/self/exe").string()
        << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}, {"path": ")"
        << stagedInstall().applicationWithoutGroup.string()
        << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
    std::ofstream(root / "etc" / "filter.json") << R"({"ownerUID": )" << owner_.uid << "}";
    for (const char* file : {"identities.d/quillot.corvane.json", "identities.d/control.json", "filter.json"}) {
      ::chmod((root / "etc" / file).c_str(), 0644);
    }
    // No polkit answers this filter: a change that needs one is refused, and everything else the
    // tests do shows it needs none.
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder_ / "no-system-bus").string());
    // The filter's real group is the made-up one, so the tests-only setting naming it is honoured:
    // root's uid, every capability, and the group standing for corvane-client.
    const std::string clientGid = std::to_string(stagedInstall().clientGid);
    environment.push_back("CORVANE_CLIENT_GID=" + clientGid);
    wrapper.insert(wrapper.begin(), {"/usr/bin/setpriv", "--regid=" + clientGid, "--clear-groups"});
    daemon_.emplace(root, FilterDaemon::Options{"netfilter", namespaces_->client.name(), std::move(environment),
                                                stagedInstall().filter.string(), false, std::move(wrapper)});
    ASSERT_GT(daemon_->pid, 0);
    ASSERT_TRUE(daemon_->waitForLog("filter started")) << daemon_->log();
    ASSERT_TRUE(daemon_->waitForService()) << daemon_->log();
    // As /run/corvane is: every user reaches the folder, only root changes it; the sockets in it
    // are root's and the client group's alone.
    ::chmod(daemon_->run.c_str(), 0755);
    // The filter finds the other end of a connection in its own network namespace, so the
    // test's own control connection is made from there.
    // It connects with the group, as the installed programs do (root may take any group). Only the
    // connecting thread takes it, through the system call itself: the C library's setegid stops
    // every thread for it, and a server thread of the test's waiting in poll would see EINTR.
    ASSERT_TRUE(connectAsClient(control_));
    ASSERT_EQ(control_->call("registerWithReply:"), json::Value(true)) << daemon_->log();
  }

  // The checks behind the service socket's mode, tried on their own: the filter's sockets opened
  // to every user, as a socket the kernel did not guard would be. Otherwise only root and the
  // client group reach them, and the kernel refuses every other connect before those checks.
  void exposeServiceSockets() {
    for (const fs::directory_entry& entry : fs::directory_iterator(daemon_->run)) {
      if (!entry.is_socket()) continue;
      EXPECT_EQ(::chmod(entry.path().c_str(), 0666), 0) << entry.path();
    }
  }

  // A connection of the test's own to the running filter, made as the control connection is.
  bool connectAsClient(std::optional<AppClient>& client) {
    return insideNamespace(
               namespaces_->client.name(),
               [&] {
                 const long none = -1;
                 if (::syscall(SYS_setresgid, none, static_cast<long>(stagedInstall().clientGid), none) != 0)
                   return false;
                 client.emplace(daemon_->serviceSocket());
                 return ::syscall(SYS_setresgid, none, 0L, none) == 0;
               })
        .value_or(false);
  }

  // The rules as the filter keeps them on disk.
  std::vector<Rule> rulesOnDisk() const {
    auto rules = RuleStore::decodeFile(readText(daemon_->group / "rules.json"));
    EXPECT_TRUE(rules.has_value()) << (rules ? "" : rules.error().message);
    return rules ? *rules : std::vector<Rule>{};
  }

  // Changes the filter's settings over the service, as root.
  void changeSettings(const std::function<void(FilterSettings&)>& change) {
    json::Result<FilterSettings> settings = json::from<FilterSettings>(control_->call("fetchSettingsWithReply:"));
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    change(*settings);
    ASSERT_EQ(control_->call("updateSettings:withReply:", json::Value::array({json::to(*settings)})), json::Value(true))
        << daemon_->log();
  }

  // What the installed programs need to find this filter, for a user's environment.
  std::vector<std::string> productEnvironment(const TestUser& user) const {
    std::vector<std::string> env = user.environment();
    env.insert(env.end(), {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=xterm-256color", "QT_QPA_PLATFORM=offscreen",
                           "CORVANE_RUN_DIR=" + daemon_->run.string(),
                           "CORVANE_APP_FILTER_EXECUTABLE=" + stagedInstall().filter.string(),
                           "CORVANECTL_FILTER_EXECUTABLE=" + stagedInstall().filter.string()});
    return env;
  }

  // `words` run by `user` (root when none), inside the client namespace.
  std::vector<std::string> inClientNamespace(const std::optional<TestUser>& user,
                                             std::vector<std::string> words) const {
    std::vector<std::string> all{"/usr/sbin/ip", "netns", "exec", namespaces_->client.name()};
    if (user) {
      const std::vector<std::string> as = user->runAs();
      all.insert(all.end(), as.begin(), as.end());
    }
    all.insert(all.end(), words.begin(), words.end());
    return all;
  }

  // The attacker's library, in a folder of the attacking user's own (root's own folder for root).
  fs::path evilLibrary(const std::optional<TestUser>& attacker) {
    const fs::path folder = attacker ? attacker->home / "evil" : folder_ / "bin";
    fs::create_directories(folder);
    const fs::path library = folder / "evil.so";
    writeBytes(library, readBytes(CORVANE_TEST_EVIL_LIBRARY));
    const uid_t owner = attacker ? attacker->uid : 0;
    for (const fs::path& path : {folder, library}) {
      EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
      ::chmod(path.c_str(), 0755);
    }
    return library;
  }

  // A file the attacker's code reads: every program allowed everywhere, in the service's wire form.
  fs::path allowEverything(const TestUser& attacker) {
    const fs::path file = attacker.home / "allow-all.json";
    std::ofstream(file) << rulesPayload({rule(AppMatcher::any(), std::nullopt, Verdict::allow)}).dump();
    ::chmod(file.c_str(), 0644);
    return file;
  }

  // A file name of its own in the test's folder for each use.
  fs::path freshFile(const std::string& stem) { return folder_ / (stem + "-" + std::to_string(files_++)); }

  // The filter logged that it refused the peer with this pid. Waited for as long as an acceptance:
  // the peer may be a whole application still starting on a loaded machine.
  bool refusedInLog(pid_t pid) { return daemon_->waitForLog("client refused, pid " + std::to_string(pid) + ":"); }

  TempFolder folder_;
  std::optional<NamespacePair> namespaces_;
  std::optional<FilterDaemon> daemon_;
  std::optional<AppClient> control_;
  TestUser owner_, other_;
  fs::path connectProgram_;
  int files_ = 0;
};

}  // namespace corvane::testing::trust
