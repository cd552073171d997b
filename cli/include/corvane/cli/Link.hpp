#pragma once
// corvanectl's link to the filter: the filter's client in the cli role, whose flows, prompts and
// traffic reports go into the MonitorStore and whose state sets the store's "connected"; it sends
// the user's answers back. The client keeps retrying while the filter cannot be reached.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/cli/MonitorKeys.hpp"
#include "corvane/cli/MonitorStore.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/protocol/FilterServiceClient.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

// corvanectl's own build number; dotted digits, so the versioned service name is tried first.
inline constexpr std::string_view corvanectlBuildVersion = productBuildVersion;
// Where the filter is installed; the server must run it, as root.
inline constexpr std::string_view installedFilterExecutable = "/usr/libexec/corvane/quillot.corvane.filter";

struct LinkSettings {
  // Tried in turn until one registers; never empty.
  std::vector<std::string> serviceNames;
  // What the server must be.
  IpcPeerPolicy serverPolicy;
  // Debug lines on standard error.
  bool debug = false;
  // How long the filter has to answer the registration.
  std::chrono::milliseconds registerTimeout = std::chrono::seconds(10);
  // Runs the link's callbacks and times its retries; required (corvanectl's one, made by its main).
  SchedulerPtr scheduler;

  // From the environment:
  //   CORVANECTL_DEBUG (present, any value): debug lines on.
  //   CORVANECTL_FILTER_EXECUTABLE: the filter's executable, default installedFilterExecutable.
  //   CORVANECTL_TRUST_UID: for tests only. When it is this process's own uid, a server of that
  //     uid running any program is trusted instead of the root filter; any other value is ignored.
  static LinkSettings fromEnvironment();
};

// Writes all of `text` to standard error.
void writeToStandardError(std::string_view text);
// Writes "[corvanectl] <message>" and a line break to standard error in one write.
void writeDebugLine(std::string_view message);

// "flow <program> -> <destination> parent=<parent program or none>".
std::string flowDebugText(const FlowEvent& event);

// What corvanectl says on standard error about its link while it prints flows: each reason the
// filter cannot be reached once, until the reason changes or the link comes up, and then that
// it is connected again.
class LinkNotices {
 public:
  explicit LinkNotices(std::vector<std::filesystem::path> sockets) : sockets_(std::move(sockets)) {}
  // The line to write (with its line break) for the link's new state, if any.
  std::optional<std::string> after(FilterLinkState state);

 private:
  std::vector<std::filesystem::path> sockets_;
  std::optional<FilterLinkState> reported_;
};

class Link final : public PromptAnswerer {
 public:
  // Called on the link's thread after each flow has reached the store, one at a time.
  using EventCallback = std::function<void(const FlowEvent&)>;
  // Called on the link's thread after the store took the state.
  using StateCallback = std::function<void(FilterLinkState)>;

  Link(MonitorStore& store, LinkSettings settings);
  ~Link() override;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Set once, before the first start() or connect().
  void setOnEvent(EventCallback callback);
  void setOnState(StateCallback callback);

  // Connects, and from then on retries by itself while the filter cannot be reached.
  void start();
  // Opens a new connection at once, replacing the current one, and registers.
  void connect();

  // Sends respondToPrompt:decision: when connected; nothing is awaited, nothing reported.
  void answer(const Uuid& promptId, const PromptDecision& decision) override;

  // Connections tried so far.
  std::uint64_t generation() const;
  // Where the link looks for the filter's sockets, in the order it tries them.
  std::vector<std::filesystem::path> sockets() const;

 private:
  void received(const FlowEvent& flow);
  void debug(std::string_view message) const;
  void noted(const FilterServiceClient::Note& note) const;

  MonitorStore& store_;
  const bool debug_;
  EventCallback onEvent_;
  StateCallback onState_;
  // Declared last: gone first, so no callback runs into the members above once it is.
  std::unique_ptr<FilterServiceClient> client_;
};

}  // namespace corvane
