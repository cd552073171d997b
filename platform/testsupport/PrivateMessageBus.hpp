#pragma once
// A message bus of one test alone: a dbus-daemon listening in the test's folder (never the
// machine's system or session bus). Nothing is on it but what the test puts there, and the services
// of the folder it may name, which the bus starts on the first call to their names.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "Eventually.hpp"

namespace corvane::testing {

// dbus-daemon on a socket of `folder`, ended with the object; `services`: a folder of D-Bus service
// files the bus starts on demand.
class PrivateMessageBus {
 public:
  static constexpr const char* daemon = "/usr/bin/dbus-daemon";

  explicit PrivateMessageBus(const std::filesystem::path& folder, const std::filesystem::path& services = {})
      : socket_(folder / "bus") {
    const std::filesystem::path config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
                          << socket_.string() << "</listen>\n  <auth>EXTERNAL</auth>\n"
                          << (services.empty() ? std::string()
                                               : "  <servicedir>" + services.string() + "</servicedir>\n")
                          << "  <policy context=\"default\">\n    <allow send_destination=\"*\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    process_.emplace(daemon, std::vector<std::string>{"--config-file=" + config.string(), "--nofork", "--nopidfile"});
    process_->release();
    ready_ = eventually([&] { return accepts(); });
    if (!ready_) ADD_FAILURE() << "dbus-daemon did not start";
  }

  bool ready() const { return ready_; }
  std::string address() const { return "unix:path=" + socket_.string(); }

 private:
  bool accepts() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
  }

  std::filesystem::path socket_;
  std::optional<ChildProcess> process_;
  bool ready_ = false;
};

}  // namespace corvane::testing
