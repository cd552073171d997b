#pragma once
// The filter link on a terminal: one line when the application registers with the filter, one
// when the link drops, and, while the client waits to retry, one saying why it could not connect:
// the filter's socket is missing, or it is there but connecting failed. Each reason is said once
// until it changes or the link comes up. Main thread only.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class FilterLinkConsole final {
 public:
  using Writer = std::function<void(const std::string& line)>;

  static constexpr const char* connectedLine = "connected to the filter";
  static constexpr const char* lostLine = "filter connection lost, retrying";
  // How often the link is looked at while not connected.
  static constexpr std::chrono::seconds checkInterval{1};

  // "the filter's socket /run/corvane/quillot.corvane.filter.sock does not exist (is the filter
  // running?); retrying"; several candidates are joined with " or ".
  static std::string missingSocketLine(const std::vector<std::filesystem::path>& sockets);
  // "could not connect to the filter at /run/corvane/quillot.corvane.filter.sock; retrying": the
  // socket is there, but nobody listens on it (a filter that stopped leaves it behind), the server
  // failed the check of who it is, or it refused the registration.
  static std::string unreachableLine(const std::vector<std::filesystem::path>& sockets);
  // Where `client` looks for the filter, in the order it tries.
  static std::vector<std::filesystem::path> socketsOf(const XPCClient& client);

  // Looks at the link every checkInterval while not connected.
  FilterLinkConsole(XPCClient* client, std::vector<std::filesystem::path> sockets, SchedulerPtr mainThread,
                    Writer write);
  ~FilterLinkConsole();
  FilterLinkConsole(const FilterLinkConsole&) = delete;
  FilterLinkConsole& operator=(const FilterLinkConsole&) = delete;

 private:
  void connectedChanged();
  enum class Problem { none, missingSocket, unreachable };
  void check();

  QPointer<XPCClient> client_;
  std::vector<std::filesystem::path> sockets_;
  SchedulerPtr mainThread_;
  Writer write_;
  bool wasConnected_ = false;
  Problem reported_ = Problem::none;
  // The client's generation when the last failed attempt was judged.
  std::optional<std::int64_t> judgedGeneration_;
  std::optional<Scheduler::TimerId> timer_;
  QObject context_;  // ends the signal connection with this object
};

}  // namespace corvane
