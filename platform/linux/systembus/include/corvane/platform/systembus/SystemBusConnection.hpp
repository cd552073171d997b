#pragma once
// A connection to the system bus (or, for tests, to the bus at an address), opened when first asked
// for and again whenever it has closed. Not safe for concurrent use: its owner calls it from one
// thread or strand.

#include <expected>
#include <functional>
#include <string>

struct sd_bus;

namespace corvane {

class SystemBusConnection {
 public:
  struct Options {
    // Empty: the machine's system bus (DBUS_SYSTEM_BUS_ADDRESS when set).
    std::string address;
    // Whether file handles may be passed over a connection to `address` (asked for explicitly).
    bool passFileHandles = false;
    // Runs on each new connection before it is handed out (attaching it to an event loop, say);
    // a negative errno refuses the connection, which is closed again.
    std::function<int(sd_bus*)> prepare;
  };

  // The machine's system bus.
  SystemBusConnection();
  explicit SystemBusConnection(Options options);
  ~SystemBusConnection();
  SystemBusConnection(const SystemBusConnection&) = delete;
  SystemBusConnection& operator=(const SystemBusConnection&) = delete;

  // The open connection, connected now when there is none or it has closed; the negative errno of
  // the step that failed else.
  std::expected<sd_bus*, int> bus();
  // The connection as it stands, open or not; null when there is none.
  sd_bus* current() const { return bus_; }
  // Flushes and closes the connection; the next bus() opens a new one.
  void close();

 private:
  Options options_;
  sd_bus* bus_ = nullptr;
};

}  // namespace corvane
