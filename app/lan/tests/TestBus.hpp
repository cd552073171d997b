#pragma once
// A bus daemon of one test alone, with no service to start on demand: nothing on it but what the
// test puts there.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "Eventually.hpp"
#include "TempFolder.hpp"

namespace corvane::testing {

// A bus daemon of the test's own, with no service to start on demand.
class TestBus {
 public:
  TestBus() {
    const std::filesystem::path socket = folder_ / "bus";
    address_ = "unix:path=" + socket.string();
    const std::filesystem::path config = folder_ / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>" << address_
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>";
    daemon_ = ::fork();
    if (daemon_ == 0) {
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      const std::string option = "--config-file=" + config.string();
      ::execl("/usr/bin/dbus-daemon", "dbus-daemon", option.c_str(), "--nofork", "--nopidfile", nullptr);
      ::_exit(127);
    }
    ready_ = eventually([&] { return std::filesystem::exists(socket); });
  }
  ~TestBus() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  QString address() const { return QString::fromStdString(address_); }
  const std::string& addressText() const { return address_; }

 private:
  TempFolder folder_;
  std::string address_;
  pid_t daemon_ = -1;
  bool ready_ = false;
};

}  // namespace corvane::testing
