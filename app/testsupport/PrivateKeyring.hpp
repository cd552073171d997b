#pragma once
// A session bus of the test's own with gnome-keyring's secrets on it, for the tests of the real
// keyring path.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/app/inspector/composer/SecretServiceItems.hpp"

namespace corvane::testing {

// gnome-keyring's secrets on the process's private session bus, the test's login keyring made
// with a password of the test's (an empty one makes none) under the scratch folder; the keyring
// stops with the test.
class PrivateKeyring {
 public:
  // Why the test cannot run here; none when both programs are installed.
  static std::optional<std::string> missing() {
    if (std::filesystem::exists("/usr/bin/gnome-keyring-daemon") && std::filesystem::exists("/usr/bin/dbus-daemon")) {
      return std::nullopt;
    }
    return "gnome-keyring-daemon and dbus-daemon are needed for the keyring on a private session bus "
           "(scripts/bootstrap installs gnome-keyring and dbus)";
  }

  explicit PrivateKeyring(const std::filesystem::path& home) {
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", sharedBusAddress().c_str(), 1);
    // The service of an earlier test's keyring would still name that keyring.
    SecretServiceItems::disconnect();
    int password[2];
    // Close-on-exec, so the daemon holds no write end of its own and reads the password to its end.
    if (::pipe2(password, O_CLOEXEC) != 0) return;
    keyring_ =
        spawn({"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, home, password[0]);
    ::close(password[0]);
    (void)::write(password[1], "test", 4);
    ::close(password[1]);
    for (int i = 0; i < 200 && !SecretServiceItems::available(); ++i) wait();
    // The daemon makes its login collection from the password a moment after it answers.
    SecretServiceItems probe("quillot.corvane.test", "probe", "probe");
    for (int i = 0; i < 200 && !probe.write("ready", "yes"); ++i) wait();
    (void)probe.remove("ready");
  }
  ~PrivateKeyring() {
    SecretServiceItems::disconnect();
    stopKeyring();
  }

  void stopKeyring() {
    if (keyring_ <= 0) return;
    ::kill(keyring_, SIGTERM);
    ::waitpid(keyring_, nullptr, 0);
    keyring_ = -1;
  }

 private:
  static void wait() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

  // One bus for the process, each test's keyring on it in turn. GLib keeps the session connection
  // libsecret made for the life of the process and ends the process when that bus goes away, so a
  // bus per test would let only the first test of a process reach its keyring. The bus ends with
  // the process.
  static const std::string& sharedBusAddress() {
    static const std::string address = [] {
      char folder[] = "/tmp/corvane-keyring-bus-XXXXXX";
      if (::mkdtemp(folder) == nullptr) return std::string();
      const std::filesystem::path run(folder);
      const std::string bus = "unix:path=" + (run / "bus").string();
      // A bus that starts no service of its own: with the session configuration's service folders
      // it would start a second keyring on the first call, which then waits on a prompt no display
      // shows.
      const std::filesystem::path config = run / "bus.conf";
      {
        std::ofstream out(config);
        out << "<busconfig><type>session</type><listen>" << bus
            << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
      }
      (void)spawn({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork"}, run, -1);
      for (int i = 0; i < 200 && !std::filesystem::exists(run / "bus"); ++i) wait();
      return bus;
    }();
    return address;
  }

  static pid_t spawn(const std::vector<std::string>& words, const std::filesystem::path& home, int input) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Ended with the test process, whichever way it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(0);
    if (input >= 0) ::dup2(input, 0);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  pid_t keyring_ = -1;
};

}  // namespace corvane::testing
