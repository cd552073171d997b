#pragma once
// corvanectl's one connection to the filter: it connects to the filter's service, checks that
// the filter answered, registers for events, folds the flows, prompts and traffic reports the
// filter pushes into the MonitorStore, and sends the user's answers back. It never retries by
// itself: its owner calls connect() again while the store says it is not connected.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/cli/MonitorKeys.hpp"
#include "corvane/cli/MonitorStore.hpp"
#include "corvane/platform/IpcClient.hpp"
#include "corvane/platform/IpcConnection.hpp"
#include "corvane/platform/IpcLoop.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/IpcRequester.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// corvanectl's own build number; dotted digits, so the versioned service name is tried first.
inline constexpr std::string_view corvanectlBundleVersion = "1";
// Where the filter is installed; the server must run it, as root.
inline constexpr std::string_view installedFilterExecutable = "/usr/libexec/corvane/quillot.corvane.filter";

struct LinkSettings {
  // Tried in turn, one per connect(); never empty.
  std::vector<std::string> serviceNames;
  // What the server must be.
  IpcPeerPolicy serverPolicy;
  // Debug lines on standard error.
  bool debug = false;
  // How long the filter has to answer the registration.
  std::chrono::nanoseconds registerTimeout = std::chrono::seconds(10);

  // From the environment:
  //   CORVANECTL_DEBUG (present, any value): debug lines on.
  //   CORVANECTL_FILTER_EXECUTABLE: the filter's executable, default installedFilterExecutable.
  //   CORVANECTL_TRUST_UID: for tests only. When it is this process's own uid, a server of that
  //     uid running any program is trusted instead of the root filter; any other value is ignored.
  static LinkSettings fromEnvironment();
};

// Writes "[corvanectl] <message>" and a line break to standard error in one write.
void writeDebugLine(std::string_view message);

// "flow <program> -> <destination> parent=<parent program or none>".
std::string flowDebugText(const FlowEvent& event);

class Link final : public PromptAnswerer {
 public:
  // Called on the link's thread after each flow has reached the store, one at a time.
  using EventCallback = std::function<void(const FlowEvent&)>;

  Link(MonitorStore& store, LinkSettings settings);
  ~Link() override;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Set once, before the first connect().
  void setOnEvent(EventCallback callback);

  // Opens a new connection to the next service name, replacing the current one, and registers.
  void connect();

  // Sends respondToPrompt:decision: when connected; nothing is awaited, nothing reported.
  void answer(const Uuid& promptId, const PromptDecision& decision) override;

  // Connections opened so far.
  std::uint64_t generation() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace corvane
