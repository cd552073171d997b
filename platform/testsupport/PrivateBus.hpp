#pragma once
// The private message bus of one test (PrivateMessageBus, in a folder of the fixture's own), with
// python3-dbusmock's NetworkManager and a small resolve1 on it as wanted. Each process started
// here ends with the fixture.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "PrivateMessageBus.hpp"
#include "TempFolder.hpp"

namespace corvane::testing {

inline pid_t spawnQuietly(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int quiet = ::open("/dev/null", O_WRONLY);
  ::dup2(quiet, 1);
  ::dup2(quiet, 2);
  for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

inline void endProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGCONT);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// Why this machine cannot run the bus tests, or none.
inline std::optional<std::string> unlessPrivateBusTools() {
  if (!std::filesystem::exists("/usr/bin/dbus-daemon") ||
      std::system("/usr/bin/python3 -c 'import dbusmock, gi' >/dev/null 2>&1") != 0) {
    return "dbus-daemon, python3-dbusmock and python3-gi are needed for a private system bus";
  }
  return std::nullopt;
}

class PrivateBus {
 public:
  PrivateBus() : daemon_(std::in_place, folder_.path()) {
    address_ = daemon_->address();
    ready_ = std::filesystem::exists(folder_ / "bus");
  }
  // The services on a bus another fixture runs, at `address`, which outlives this one.
  explicit PrivateBus(std::string address) : address_(std::move(address)), ready_(true) {}
  ~PrivateBus() {
    for (pid_t& pid : services_) endProcess(pid);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }

  // Starts NetworkManager's mock and fills it (nm_setup.py's JSON); true once it answers.
  bool startNetworkManager(const std::string& setup) {
    services_.push_back(spawnQuietly({"/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "networkmanager"},
                                     {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}));
    return eventually([&] {
      return std::system(("/usr/bin/python3 " CORVANE_NM_SETUP " '" + address_ + "' '" + setup + "' >/dev/null 2>&1")
                             .c_str()) == 0;
    });
  }

  // Starts the test resolve1 with its state (resolve1_test_service.py's JSON).
  bool startResolved(const std::string& setup) {
    services_.push_back(spawnQuietly({"/usr/bin/python3", CORVANE_RESOLVE1_TEST_SERVICE},
                                     {"DBUS_SYSTEM_BUS_ADDRESS=" + address_, "RESOLVE1_SETUP=" + setup}));
    return eventually([&] {
      return std::system(("/usr/bin/python3 -c \"import dbus; b = dbus.bus.BusConnection('" + address_ +
                          "'); b.get_object('org.freedesktop.resolve1', '/org/freedesktop/resolve1').Get("
                          "'org.freedesktop.resolve1.Manager', 'DNS', dbus_interface="
                          "'org.freedesktop.DBus.Properties')\" >/dev/null 2>&1")
                             .c_str()) == 0;
    });
  }

 private:
  TempFolder folder_;
  std::optional<PrivateMessageBus> daemon_;
  std::string address_;
  std::vector<pid_t> services_;
  bool ready_ = false;
};

}  // namespace corvane::testing
