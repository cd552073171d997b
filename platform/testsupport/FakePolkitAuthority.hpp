#pragma once
// A private message bus and a fake polkit authority on it, for the tests of the polkit check: the
// bus is a dbus-daemon of the test's own, listening in the test's folder (never the machine's
// system bus), and the authority owns org.freedesktop.PolicyKit1 there, answers CheckAuthorization
// per action from a table and notes every subject, flag and cancellation it was given.

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "Eventually.hpp"
#include "PrivateMessageBus.hpp"
#include "TempFolder.hpp"

namespace corvane::testing {

using PrivateBus = PrivateMessageBus;

class FakePolkitAuthority {
 public:
  enum class Reply { authorized, notAuthorized, challenge, dismissed, error, never };

  struct Asked {
    std::string kind;
    std::optional<std::uint32_t> pid;
    std::optional<std::uint64_t> startTime;
    std::optional<std::int32_t> uid;
    // The pid the pidfd names, read from its fdinfo.
    std::optional<std::int32_t> pidfdPID;
    std::string actionId;
    std::uint32_t flags = 0;
    std::string cancellationId;
  };

  FakePolkitAuthority(const std::string& address, std::map<std::string, Reply> table) : table_(std::move(table)) {
    int r = sd_bus_new(&bus_);
    if (r >= 0) r = sd_bus_set_address(bus_, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0) r = sd_bus_negotiate_fds(bus_, 1);
    if (r >= 0) r = sd_bus_start(bus_);
    if (r >= 0)
      r = sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/PolicyKit1/Authority",
                                   "org.freedesktop.PolicyKit1.Authority", vtable, this);
    if (r >= 0) r = sd_bus_request_name(bus_, "org.freedesktop.PolicyKit1", 0);
    if (r >= 0) r = sd_event_new(&event_);
    if (r >= 0) r = sd_bus_attach_event(bus_, event_, 0);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (r >= 0) r = sd_event_add_io(event_, &stopSource_, stopFd_, EPOLLIN, &FakePolkitAuthority::stop, this);
    if (r < 0) {
      ADD_FAILURE() << "the fake authority could not start: " << std::strerror(-r);
      return;
    }
    thread_ = std::thread([this] { sd_event_loop(event_); });
  }

  ~FakePolkitAuthority() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
      thread_.join();
    }
    for (sd_bus_message* held : unanswered_) sd_bus_message_unref(held);
    if (stopSource_) sd_event_source_unref(stopSource_);
    if (bus_) {
      sd_bus_detach_event(bus_);
      sd_bus_flush_close_unref(bus_);
    }
    if (event_) sd_event_unref(event_);
    if (stopFd_ >= 0) ::close(stopFd_);
  }

  std::vector<Asked> asked() const {
    std::lock_guard guard(mutex_);
    return asked_;
  }
  std::vector<std::string> cancelled() const {
    std::lock_guard guard(mutex_);
    return cancelled_;
  }

 private:
  static int stop(sd_event_source*, int, std::uint32_t, void* self) {
    return sd_event_exit(static_cast<FakePolkitAuthority*>(self)->event_, 0);
  }

  static std::optional<std::int32_t> pidOfPidfd(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(info, line)) {
      if (line.rfind("Pid:", 0) == 0) return std::stoi(line.substr(4));
    }
    return std::nullopt;
  }

  static bool readSubject(sd_bus_message* m, Asked& asked) {
    const char* kind = nullptr;
    if (sd_bus_message_enter_container(m, 'r', "sa{sv}") < 0 || sd_bus_message_read(m, "s", &kind) < 0) return false;
    asked.kind = kind;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      const char* contents = nullptr;
      char type = 0;
      if (sd_bus_message_read(m, "s", &key) < 0 || sd_bus_message_peek_type(m, &type, &contents) < 0) return false;
      if (sd_bus_message_enter_container(m, 'v', contents) < 0) return false;
      const std::string name = key;
      const std::string signature = contents;
      if (name == "pid" && signature == "u") {
        std::uint32_t value = 0;
        sd_bus_message_read(m, "u", &value);
        asked.pid = value;
      } else if (name == "start-time" && signature == "t") {
        std::uint64_t value = 0;
        sd_bus_message_read(m, "t", &value);
        asked.startTime = value;
      } else if (name == "uid" && signature == "i") {
        std::int32_t value = 0;
        sd_bus_message_read(m, "i", &value);
        asked.uid = value;
      } else if (name == "pidfd" && signature == "h") {
        int fd = -1;
        sd_bus_message_read(m, "h", &fd);
        asked.pidfdPID = pidOfPidfd(fd);
      } else {
        sd_bus_message_skip(m, contents);
      }
      if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) return false;
    }
    return sd_bus_message_exit_container(m) >= 0 && sd_bus_message_exit_container(m) >= 0;
  }

  static int checkAuthorization(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<FakePolkitAuthority*>(userdata);
    Asked asked;
    const char* action = nullptr;
    const char* cancellation = nullptr;
    if (!readSubject(m, asked) || sd_bus_message_read(m, "s", &action) < 0 || sd_bus_message_skip(m, "a{ss}") < 0 ||
        sd_bus_message_read(m, "us", &asked.flags, &cancellation) < 0) {
      return sd_bus_reply_method_errorf(m, "org.freedesktop.PolicyKit1.Error.Failed", "The call could not be read");
    }
    asked.actionId = action;
    asked.cancellationId = cancellation;
    Reply reply = Reply::notAuthorized;
    {
      std::lock_guard guard(self.mutex_);
      self.asked_.push_back(asked);
      if (const auto it = self.table_.find(asked.actionId); it != self.table_.end()) reply = it->second;
    }
    switch (reply) {
      case Reply::authorized: return sd_bus_reply_method_return(m, "(bba{ss})", 1, 0, 0);
      case Reply::notAuthorized: return sd_bus_reply_method_return(m, "(bba{ss})", 0, 0, 0);
      case Reply::challenge: return sd_bus_reply_method_return(m, "(bba{ss})", 0, 1, 0);
      case Reply::dismissed: return sd_bus_reply_method_return(m, "(bba{ss})", 0, 0, 1, "polkit.dismissed", "true");
      case Reply::error:
        return sd_bus_reply_method_errorf(m, "org.freedesktop.PolicyKit1.Error.Failed", "Action %s is not registered",
                                          action);
      case Reply::never: self.unanswered_.push_back(sd_bus_message_ref(m)); return 1;
    }
    return 1;
  }

  static int cancel(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<FakePolkitAuthority*>(userdata);
    const char* id = nullptr;
    if (sd_bus_message_read(m, "s", &id) >= 0) {
      std::lock_guard guard(self.mutex_);
      self.cancelled_.push_back(id);
    }
    return sd_bus_reply_method_return(m, "");
  }

  static constexpr sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("CheckAuthorization", "(sa{sv})sa{ss}us", "(bba{ss})", &FakePolkitAuthority::checkAuthorization,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("CancelCheckAuthorization", "s", "", &FakePolkitAuthority::cancel, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  std::map<std::string, Reply> table_;
  sd_bus* bus_ = nullptr;
  sd_event* event_ = nullptr;
  sd_event_source* stopSource_ = nullptr;
  int stopFd_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Asked> asked_;
  std::vector<std::string> cancelled_;
  std::vector<sd_bus_message*> unanswered_;
};

}  // namespace corvane::testing
