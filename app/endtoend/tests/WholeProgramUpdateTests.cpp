// The whole Corvane program updating itself, as root: the real executable runs offscreen in fresh
// folders against the filter daemon on its stand-in host, playing an older build. An HTTPS server
// on loopback (its own test authority) serves a feed signed by a key made here and the package
// scripts/package builds from this tree. The program checks, shows the offer, the user's Install
// (the program's test answer) downloads it and asks for the install program; while the password
// dialog would be up new connections still pass, and the install program, once it runs, sets the
// filter's update lock and puts the package into a throwaway root with real dpkg while new
// connections are refused; the program
// relaunches the copy just installed, and that run lifts the lock once the filter reports the build
// it carries; connections pass again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationFilter.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "TestPackage.hpp"
#include "UpdateKeys.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits until `done` holds, looking every 50 ms; false when `limit` passed first.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string textOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The field of the package `name` in a dpkg status file, empty when it has none.
std::string statusField(const fs::path& status, const std::string& name, const std::string& field) {
  std::istringstream records(textOf(status));
  std::string line;
  bool inside = false;
  while (std::getline(records, line)) {
    if (line.empty()) inside = false;
    if (line == "Package: " + name) inside = true;
    if (inside && line.starts_with(field + ": ")) return line.substr(field.size() + 2);
  }
  return "";
}

// The processes running `program` (by their executable), this test's children or not.
std::vector<pid_t> processesRunning(const fs::path& program) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    if (fs::read_symlink(entry.path() / "exe", unreadable) == program) found.push_back(std::stoi(name));
  }
  return found;
}

// Ends a child of this test (SIGTERM, then SIGKILL when it does not go) and reaps it.
void endChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const bool gone = eventually([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 15s);
  if (!gone) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

class WholeProgramUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    // The relaunched program is started detached by the one that quits: it becomes this test's
    // child, so the test can end it and wait for it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const fs::path& made : {update, cache, home, config, data, state, runtime, system, apt}) {
      fs::create_directories(made);
    }
    for (const fs::path& own : {runtime, system}) ::chmod(own.c_str(), 0700);
    key.writePublicKey(update / "key.pem");

    // The package of this tree, as a release builds it, with the test's key as the publisher's.
    auto built = Subprocess::run(fs::path(CORVANE_SOURCE_DIR) / "scripts" / "package",
                                 {"--build", CORVANE_BINARY_DIR, "--output", (update / "pool").string(), "--update-key",
                                  (update / "key.pem").string()},
                                 {});
    ASSERT_TRUE(built.has_value()) << built.error().message;
    ASSERT_TRUE(built->succeeded()) << built->errorOutput;
    std::string output = built->output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    deb = output.substr(output.rfind('\n') == std::string::npos ? 0 : output.rfind('\n') + 1);
    ASSERT_TRUE(fs::is_regular_file(deb)) << built->output;
    auto field = Subprocess::run("/usr/bin/dpkg-deb", {"--field", deb.string(), "Version"}, {});
    ASSERT_TRUE(field.has_value() && field->succeeded());
    version = field->output.substr(0, field->output.find('\n'));
    ASSERT_FALSE(version.empty());
    // The Corvane this update replaces, in dpkg's records the install program reads: the build
    // the program plays (startProgram), older than the package's.
    testing::writeDpkgRecords(update / "dpkg", olderVersion());

    // The throwaway root dpkg installs into, and the package manager the install program runs:
    // it says when it starts and goes on when the test has looked at the network.
    for (const char* sub : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "var/lib/dpkg/triggers"}) {
      fs::create_directories(root / sub);
    }
    std::ofstream(root / "var/lib/dpkg/status");
    std::ofstream(root / "var/lib/dpkg/available");
    // The root's group corvane-client, which the installed programs get set-group-ID to, is this
    // test's own group: the filter takes that for corvane-client.
    fs::create_directories(root / "etc");
    std::ofstream(root / "etc/group") << "root:x:0:\ncorvane-client:x:" << ::getgid() << ":\n";
    std::ofstream(update / "apt-get") << "#!/bin/sh\n"
                                      << "[ \"$1 $2\" = \"install --yes\" ] || exit 64\n"
                                      << ": > '" << (update / "installing").string() << "'\n"
                                      << "n=0\n"
                                      << "while [ ! -e '" << (update / "go").string() << "' ]; do\n"
                                      << "  n=$((n + 1)); [ $n -le 1200 ] || exit 75; sleep 0.05\n"
                                      << "done\n"
                                      << "exec /usr/bin/dpkg --root='" << root.string()
                                      << "' --force-script-chrootless --force-depends --log=/dev/null -i \"$3\"\n";
    ::chmod((update / "apt-get").c_str(), 0755);

    authority = std::make_unique<testing::TestAuthority>(update / "authority");
    server = std::make_unique<testing::LoopbackHttpServer>(authority->leaf.string(), authority->key.string());
    std::ifstream in(deb, std::ios::binary);
    server->set("/pool/" + deb.filename().string(), {std::string{std::istreambuf_iterator<char>(in), {}}});
    const UpdateItem item =
        key.signedItem(testing::itemFor(deb, version, server->url("/pool/" + deb.filename().string())));
    const std::string feed = testing::feedText({item});
    server->set("/corvane/appcast.json", {feed});
    server->set("/corvane/appcast.json.sig", {key.sign(feed) + "\n"});

    // The filter: unknown connections pass (an organisation's setting, so nothing waits for a
    // prompt), and both the program of the tree and the copy the update installs are the
    // application.
    fs::create_directories(folder / "filter" / "etc");
    std::ofstream(folder / "filter" / "etc" / "managed.json") << R"({"DefaultVerdict": "allow"})";
    ::chmod((folder / "filter" / "etc" / "managed.json").c_str(), 0644);
    testing::FilterDaemon::Options options;
    options.environment.push_back("CORVANE_MANAGED_TRUST_UID=" + std::to_string(::geteuid()));
    options.environment.insert(options.environment.end(), filterSettings.begin(), filterSettings.end());
    daemon = std::make_unique<testing::FilterDaemon>(folder / "filter", options);
    fs::create_directories(daemon->etc / "identities.d");
    std::ofstream(daemon->etc / "identities.d" / "corvane.json")
        << R"([{"path": ")" << CORVANE_PROGRAM << R"(", "signingIdentifier": "quillot.corvane", )"
        << R"("teamIdentifier": "QJ2HV6TW3Z"}, {"path": ")" << relaunched.string()
        << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
    std::ofstream(daemon->etc / "filter.json") << R"({"ownerUID": )" << owner << "}";
    ASSERT_TRUE(daemon->waitForService()) << daemon->log();
    control = daemon->control();
    ASSERT_NE(control, nullptr) << daemon->log();
    ASSERT_GT(program.pid, 0);
  }

  void TearDown() override {
    for (pid_t pid : processesRunning(relaunched)) endChild(pid);
    endChild(first);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // Starts the program of the tree, offscreen, in the test's folders, writing to the test's log.
  pid_t startProgram(const std::string& playedVersion) {
    std::vector<std::string> settings{
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + config.string(),
        "XDG_DATA_HOME=" + data.string(),
        "XDG_STATE_HOME=" + state.string(),
        "XDG_CACHE_HOME=" + cache.string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "QT_QPA_PLATFORM=offscreen",
        "CORVANE_LOG_STDERR=1",
        "CORVANE_RUN_DIR=" + daemon->run.string(),
        "CORVANE_APP_FILTER_EXECUTABLE=" CORVANE_FILTER_EXECUTABLE,
        "CORVANE_PLAY_VERSION=" + playedVersion,
        "CORVANE_INSTALLED_PROGRAM=" + relaunched.string(),
        "CORVANE_UPDATE_TEST_ANSWER=install",
        "CORVANE_UPDATE_FEED_URLS=" + server->url("/corvane/appcast.json"),
        "CORVANE_UPDATE_KEY_FILE=" + (update / "key.pem").string(),
        "CORVANE_UPDATE_CA_FILE=" + authority->ca.string(),
        "CORVANE_UPDATE_INSTALL_PROGRAM=" + installProgram,
        "CORVANE_UPDATE_APT_ROOT=" + apt.string(),
        "CORVANE_UPDATE_APT_GET=" + (update / "apt-get").string(),
        "CORVANE_SYSTEM_DIR=" + system.string(),
        "CORVANE_UPDATE_DPKG_ADMINDIR=" + (update / "dpkg").string(),
    };
    std::vector<std::string> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const bool replaced = text.starts_with("CorvaneDemo=") || text.starts_with("CORVANE_APP_TRUST_UID=") ||
                            std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
                              return text.starts_with(setting.substr(0, setting.find('=') + 1));
                            });
      if (!replaced) kept.emplace_back(text);
    }
    kept.insert(kept.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& entry : kept) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = CORVANE_PROGRAM;
    // A limit of its own, so a run the test loses track of still ends.
    std::vector<std::string> words = runAs;
    words.insert(words.end(), {path, "--seconds", "120"});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // An older build than the package's: "~" sorts before the end of a version, as dpkg has it.
  std::string olderVersion() const { return version + "~older"; }
  std::string programLog() const { return textOf(log); }
  bool logged(const std::string& line) const { return programLog().find(line) != std::string::npos; }
  // The update lock's record in the program's defaults, which a relaunched run reads.
  bool lockRecorded() const {
    auto defaults = json::parse(textOf(config / "corvane" / "defaults.json"));
    return defaults && defaults->is_object() && defaults->contains("corvane.updateLock");
  }
  NewFlowVerdict open(const NewFlow& flow) {
    auto judged = control->newFlowOfProcess(flow, program.pid);
    EXPECT_TRUE(judged.has_value()) << (judged ? "" : judged.error().message);
    return judged ? judged->verdict : NewFlowVerdict::drop();
  }

  testing::TempFolder folder;
  fs::path update = folder / "update";
  fs::path root = update / "root";
  fs::path relaunched = root / "usr" / "lib" / "corvane" / "Corvane";
  fs::path cache = folder / "cache", home = folder / "home", config = folder / "config", data = folder / "data",
           state = folder / "state", runtime = folder / "runtime", system = folder / "system", apt = folder / "apt";
  fs::path log = folder / "program.log";
  fs::path deb;
  std::string version;
  testing::TestSigningKey key;
  std::unique_ptr<testing::TestAuthority> authority;
  std::unique_ptr<testing::LoopbackHttpServer> server;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::unique_ptr<FilterHostControlClient> control;
  testing::SleepingProgram program;
  pid_t first = -1;
  // Who owns Corvane on this computer (filter.json), and how the program is started as them.
  uid_t owner = ::getuid();
  std::vector<std::string> runAs;
  // More settings of the filter's.
  std::vector<std::string> filterSettings;
  // What the program runs to install (as root, or through pkexec for the owner).
  std::string installProgram = CORVANE_UPDATE_INSTALL_EXECUTABLE;
};

TEST_F(WholeProgramUpdate, TheProgramInstallsThePackageWithTheNetworkPausedRelaunchesAndTheNewRunLiftsTheLock) {
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NE(open(testing::tcpFlow("203.0.113.9", 443)), NewFlowVerdict::drop()) << daemon->log();

  // The administrator's password dialog, as pkexec would show it before the install program runs:
  // it stays up until the test gives the password.
  installProgram = (update / "password-dialog").string();
  std::ofstream(installProgram) << "#!/bin/sh\n"
                                << ": > '" << (update / "dialog").string() << "'\n"
                                << "n=0\n"
                                << "while [ ! -e '" << (update / "password").string() << "' ]; do\n"
                                << "  n=$((n + 1)); [ $n -le 1200 ] || exit 126; sleep 0.05\n"
                                << "done\n"
                                << "exec '" << CORVANE_UPDATE_INSTALL_EXECUTABLE << "' \"$@\"\n";
  ::chmod(installProgram.c_str(), 0755);
  first = startProgram(olderVersion());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(eventually([&] { return logged("update card: Corvane " + version + " is available"); })) << programLog();

  // The offer's Install downloaded it and asked for the password: while the dialog is up, nothing
  // is locked and new connections pass.
  ASSERT_TRUE(eventually([&] { return fs::exists(update / "dialog"); }, 60s)) << programLog();
  EXPECT_NE(open(testing::tcpFlow("198.51.100.7", 443)), NewFlowVerdict::drop())
      << "a connection made while the password dialog is up is not refused\n"
      << programLog() << daemon->log();
  std::ofstream(update / "password");

  // The install program sets the lock before the package manager runs.
  ASSERT_TRUE(eventually([&] { return fs::exists(update / "installing"); }, 60s)) << programLog();
  EXPECT_EQ(open(testing::tcpFlow("198.51.100.4", 443)), NewFlowVerdict::drop()) << "the network is paused";
  EXPECT_TRUE(processesRunning(relaunched).empty()) << "nothing is installed yet";
  std::ofstream(update / "go");

  // The program quits by itself and the copy dpkg just installed takes over.
  int status = -1;
  ASSERT_TRUE(eventually([&] { return ::waitpid(first, &status, WNOHANG) == first; }, 60s)) << programLog();
  first = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << programLog();
  EXPECT_EQ(statusField(root / "var/lib/dpkg/status", "corvane", "Status"), "install ok installed") << programLog();
  EXPECT_EQ(statusField(root / "var/lib/dpkg/status", "corvane", "Version"), version);
  EXPECT_TRUE(fs::is_empty(system / "update")) << "the install program's checked copy is gone";
  EXPECT_EQ(textOf(root / "usr/share/corvane/update-signing-key.pem"), textOf(update / "key.pem"))
      << "the package carries the key it was given";
  ASSERT_TRUE(eventually([&] { return !processesRunning(relaunched).empty(); })) << programLog();

  // The new run carries the filter build that runs: it shows the lock it finds, lifts it because
  // its own filter build answers, and says the update is done (a run still playing the older
  // build would lift it only when it runs out, saying nothing).
  ASSERT_TRUE(eventually([&] { return logged("update card: Corvane is updated"); })) << programLog() << daemon->log();
  EXPECT_TRUE(logged("update card: Finishing update")) << programLog();
  EXPECT_TRUE(logged("update lock lifted")) << programLog();
  EXPECT_FALSE(lockRecorded());
  EXPECT_NE(open(testing::tcpFlow("192.0.2.55", 8443)), NewFlowVerdict::drop()) << daemon->log();
  EXPECT_EQ(processesRunning(relaunched).size(), 1u);
}

// Runs `words` as a child of this test, its output into `log`; -1 when it could not start.
pid_t spawnLogged(std::vector<std::string> words, const fs::path& log) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool mounted(const char* source, const fs::path& target, const char* type, unsigned long flags,
             const std::string& data = "") {
  return ::mount(source, target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) == 0;
}

// The same update as the owner of Corvane, a user made up for the test, who is not root: the
// program asks pkexec, which asks the real polkitd, for the install program, and a polkit rule
// for that user stands for the password typed once. Everything the installed places name is this
// test's, in a mount namespace of its own (its own system bus and polkitd, the rule, the user, the
// owner's filter.json, the update key, dpkg's records and the package manager), so the machine's
// own stay untouched. The filter's stand-in refuses every change that weakens protection: the new
// run lifts the lock without asking for any password, or not at all.
class WholeProgramOwnerUpdate : public WholeProgramUpdate {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    for (const char* program :
         {"/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd", "/usr/bin/dbus-daemon", "/usr/bin/setpriv"}) {
      if (!fs::exists(program)) GTEST_SKIP() << program << " is not installed";
    }
    ownNamespace = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ownNamespace, 0);
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "a mount namespace of the test's own needs root";
    ASSERT_TRUE(mounted(nullptr, "/", nullptr, MS_REC | MS_PRIVATE));

    owner = 3990000 + static_cast<uid_t>(::getpid() % 5000);
    userName = "corvane-owner-" + std::to_string(owner);
    // The owner's primary group is this test's, which stands for corvane-client.
    runAs = {"/usr/bin/setpriv", "--reuid=" + std::to_string(owner), "--regid=" + std::to_string(::getgid()),
             "--clear-groups", "--"};
    // The stand-in's own answer to every check of a weakening change: refused. dpkg's records of
    // the throwaway root say which package is installed.
    filterSettings = {"CORVANE_TEST_AUTHORIZATION=deny", "CORVANE_DPKG_DIR=" + (root / "var/lib/dpkg").string()};
    WholeProgramUpdate::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;

    // The owner reaches the filter's socket, the feed's key and authority, and the installed copy.
    for (const fs::path& reached : {folder.path(), folder / "filter", daemon->run, update, update / "authority"}) {
      ::chmod(reached.c_str(), 0711);
    }
    for (const fs::path& file : {update / "key.pem", authority->ca}) ::chmod(file.c_str(), 0644);
    for (const fs::path& own : {cache, home, config, data, state, runtime}) {
      ASSERT_EQ(::chown(own.c_str(), owner, ::getgid()), 0) << own;
    }

    // The installed places, over the machine's in this namespace only.
    const fs::path layers = folder / "layers";
    fs::create_directories(layers);
    ASSERT_TRUE(mounted("corvane-test", layers, "tmpfs", 0, "mode=0700"));
    for (const char* place : {"/etc", "/usr/share", "/var/lib", "/run"}) {
      const fs::path upper = layers / fs::path(place).filename() / "upper";
      const fs::path work = layers / fs::path(place).filename() / "work";
      fs::create_directories(upper);
      fs::create_directories(work);
      ASSERT_TRUE(
          mounted("overlay", place, "overlay", 0,
                  "lowerdir=" + std::string(place) + ",upperdir=" + upper.string() + ",workdir=" + work.string()))
          << place;
    }
    std::ofstream("/etc/passwd", std::ios::app)
        << userName << ":x:" << owner << ":" << ::getgid() << "::/nonexistent:/usr/sbin/nologin\n";
    fs::create_directories("/etc/corvane");
    std::ofstream("/etc/corvane/filter.json") << R"({"ownerUID": )" << owner << "}";
    ::chmod("/etc/corvane/filter.json", 0644);
    fs::create_directories("/usr/share/corvane");
    fs::copy_file(update / "key.pem", "/usr/share/corvane/update-signing-key.pem");
    ::chmod("/usr/share/corvane/update-signing-key.pem", 0644);
    ASSERT_TRUE(mounted((update / "dpkg").c_str(), "/var/lib/dpkg", nullptr, MS_BIND));
    ASSERT_TRUE(mounted((update / "apt-get").c_str(), "/usr/bin/apt-get", nullptr, MS_BIND));
    // pkexec clears the environment: the install program asks the filter at its installed socket.
    fs::create_directories("/run/corvane");
    ASSERT_TRUE(mounted(daemon->run.c_str(), "/run/corvane", nullptr, MS_BIND));
    // The one password: the rule lets the owner run the install program with pkexec.
    std::ofstream(rule) << "polkit.addRule(function(action, subject) {\n"
                        << "  if (action.id == \"org.freedesktop.policykit.exec\" && subject.user == \"" << userName
                        << "\" && action.lookup(\"program\") == \"" << CORVANE_UPDATE_INSTALL_EXECUTABLE << "\")\n"
                        << "    return polkit.Result.YES;\n"
                        << "});\n";
    ::chmod(rule.c_str(), 0644);

    // A system bus and polkitd of the namespace's own.
    ASSERT_TRUE(mounted("corvane-test", "/run/dbus", "tmpfs", 0, "mode=0755"));
    bus = spawnLogged({"/usr/bin/dbus-daemon", "--system", "--nofork", "--nopidfile"}, folder / "bus.log");
    ASSERT_GT(bus, 0);
    ASSERT_TRUE(eventually([] { return fs::exists("/run/dbus/system_bus_socket"); }, 10s))
        << textOf(folder / "bus.log");
    polkitd = spawnLogged({"/usr/lib/polkit-1/polkitd", "--no-debug"}, folder / "polkitd.log");
    ASSERT_GT(polkitd, 0);
    ASSERT_TRUE(eventually(
        [] {
          auto asked = Subprocess::run(
              "/usr/bin/dbus-send",
              {"--bus=unix:path=/run/dbus/system_bus_socket", "--print-reply", "--dest=org.freedesktop.DBus",
               "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.PolicyKit1"},
              {});
          return asked && asked->succeeded() && asked->output.find("boolean true") != std::string::npos;
        },
        15s))
        << textOf(folder / "polkitd.log");
  }

  void TearDown() override {
    WholeProgramUpdate::TearDown();
    std::error_code ignored;
    fs::remove(rule, ignored);
    endChild(polkitd);
    endChild(bus);
    if (ownNamespace >= 0) {
      ::setns(ownNamespace, CLONE_NEWNS);
      ::close(ownNamespace);
    }
  }

  std::string userName;
  const fs::path rule = "/etc/polkit-1/rules.d/60-corvane-update-test.rules";
  int ownNamespace = -1;
  pid_t bus = -1;
  pid_t polkitd = -1;
};

TEST_F(WholeProgramOwnerUpdate, TheOwnerInstallsWithOnePasswordAndTheNewRunLiftsTheLockWithoutAsking) {
  if (IsSkipped() || HasFatalFailure()) return;
  first = startProgram(olderVersion());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(eventually([&] { return logged("update card: Corvane " + version + " is available"); }))
      << programLog() << daemon->log();
  ASSERT_TRUE(eventually([&] { return fs::exists(update / "installing"); }, 60s))
      << programLog() << textOf(folder / "polkitd.log");
  EXPECT_EQ(open(testing::tcpFlow("198.51.100.4", 443)), NewFlowVerdict::drop()) << "the network is paused";
  std::ofstream(update / "go");

  int status = -1;
  ASSERT_TRUE(eventually([&] { return ::waitpid(first, &status, WNOHANG) == first; }, 60s)) << programLog();
  first = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << programLog();
  EXPECT_EQ(statusField(root / "var/lib/dpkg/status", "corvane", "Version"), version) << programLog();
  ASSERT_TRUE(eventually([&] { return !processesRunning(relaunched).empty(); })) << programLog();
  for (pid_t pid : processesRunning(relaunched)) {
    struct ::stat info {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(pid)).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner) << "the new run is the owner's, not root's";
  }

  ASSERT_TRUE(eventually([&] { return logged("update card: Corvane is updated"); })) << programLog() << daemon->log();
  EXPECT_TRUE(logged("update lock lifted")) << programLog();
  EXPECT_EQ(daemon->log().find("weakens protection"), std::string::npos)
      << "no change of the update asked for a password\n"
      << daemon->log();
  EXPECT_NE(open(testing::tcpFlow("192.0.2.55", 8443)), NewFlowVerdict::drop()) << daemon->log();
}

}  // namespace
}  // namespace corvane
