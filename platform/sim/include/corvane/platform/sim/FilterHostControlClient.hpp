#pragma once
// Drives a filter host through its control socket (FilterHostControl.hpp): blocking requests,
// and the resumes the host pushes, kept in arrival order. A resume may arrive before the reply
// that reported its flow paused.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/platform/FilterHost.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/sim/FilterHostControl.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"

namespace corvane {

class FilterHostControlClient {
 public:
  struct Options {
    // The server must run as one of these users: root and this process's user, unless set.
    std::vector<uid_t> serverUids;
    // How long a request waits for its reply.
    std::chrono::milliseconds timeout{30000};
  };

  // Connects to "<run directory>/filter-host.sock".
  static std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> connect();
  static std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> connect(Options options);
  static std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> connectAt(
      const std::filesystem::path& socketPath);
  static std::expected<std::unique_ptr<FilterHostControlClient>, IpcError> connectAt(
      const std::filesystem::path& socketPath, Options options);

  ~FilterHostControlClient();
  FilterHostControlClient(const FilterHostControlClient&) = delete;
  FilterHostControlClient& operator=(const FilterHostControlClient&) = delete;

  // A flow opens; its process tokens are sent as they are.
  std::expected<FilterHostControl::NewFlowReply, FilterHostError> newFlow(const NewFlow& flow);
  // A flow opens for the process `pid`, whose tokens the host looks up; the flow's own are ignored.
  std::expected<FilterHostControl::NewFlowReply, FilterHostError> newFlowOfProcess(const NewFlow& flow,
                                                                                   std::int32_t pid);
  // Bytes on one way of a flow.
  std::expected<FilterHostControl::DataReply, FilterHostError> data(const Uuid& flow, FilterFlowDirection direction,
                                                                    std::span<const std::uint8_t> bytes);
  // One way of a flow ends.
  std::expected<FilterHostControl::DataReply, FilterHostError> complete(const Uuid& flow,
                                                                        FilterFlowDirection direction);
  // Any request; the reply value as it came, a refusal ({"error": ...}) included.
  std::expected<json::Value, FilterHostError> call(std::string_view method, json::Value args);

  // The resumes pushed so far, oldest first.
  std::vector<SimulatedFilterHost::Resume> resumes() const;
  // The verdict `flow` was resumed with, waiting at most `patience` for it.
  std::optional<NewFlowVerdict> waitForResume(const Uuid& flow, std::chrono::milliseconds patience) const;
  bool isConnected() const;

  struct State;

 private:
  explicit FilterHostControlClient(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// A small command-line driver. Each line of `commands` is one request, {"method": "...",
// "args": [...]}, or {"wait": "<flow UUID>", "seconds": 30} to wait for that flow's resume.
// Writes one JSON line per reply ({"reply": ...}), per resume pushed ({"event": "resumed:",
// "args": [...]}) and per line that failed ({"error": "..."}). Gives the number of lines that
// failed or were refused.
int runFilterHostSession(FilterHostControlClient& client, std::istream& commands, std::ostream& out);

}  // namespace corvane
