#pragma once
// logind on a private message bus, for tests of what hears it: PrepareForSleep sent in order.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstring>
#include <string>

namespace corvane::testing {

// One connection to the bus that sends PrepareForSleep, under logind's name or (a stranger) none.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address, bool ownsTheName = true) {
    int r = sd_bus_new(&bus_);
    if (r >= 0) r = sd_bus_set_address(bus_, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0) r = sd_bus_start(bus_);
    if (r >= 0 && ownsTheName) r = sd_bus_request_name(bus_, "org.freedesktop.login1", 0);
    if (r < 0) ADD_FAILURE() << "the sender could not join the bus: " << std::strerror(-r);
  }
  ~FakeLogind() { sd_bus_flush_close_unref(bus_); }
  FakeLogind(const FakeLogind&) = delete;
  FakeLogind& operator=(const FakeLogind&) = delete;

  // Sent, and the bus has passed it on before this returns: the bus answers a call only after the
  // messages sent before it.
  void prepareForSleep(bool sleeping) {
    ASSERT_GE(sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                 "b", static_cast<int>(sleeping)),
              0);
    sd_bus_message* reply = nullptr;
    ASSERT_GE(sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                                 nullptr, &reply, ""),
              0);
    sd_bus_message_unref(reply);
  }

 private:
  sd_bus* bus_ = nullptr;
};

}  // namespace corvane::testing
