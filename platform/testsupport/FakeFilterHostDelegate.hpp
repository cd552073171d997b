#pragma once
// A provider for the filter host tests: answers with the functions a test sets (before the host
// starts) and records every call.

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "corvane/platform/FilterHost.hpp"

namespace corvane::testing {

class FakeFilterHostDelegate final : public FilterHostDelegate {
 public:
  struct Chunk {
    Uuid flow;
    FilterFlowDirection direction = FilterFlowDirection::outbound;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Chunk&) const = default;
  };
  struct Completion {
    Uuid flow;
    FilterFlowDirection direction = FilterFlowDirection::outbound;

    bool operator==(const Completion&) const = default;
  };

  std::function<void(FilterStopReason)> onStopped;
  std::function<NewFlowVerdict(const NewFlow&)> onNewFlow = [](const NewFlow&) { return NewFlowVerdict::allow(); };
  // By default every chunk passes whole and the next may hold 1 MiB.
  std::function<DataVerdict(const Chunk&)> onData = [](const Chunk& chunk) {
    return DataVerdict::passAndPeek(chunk.bytes.size(), 1 << 20);
  };
  std::function<DataVerdict(const Completion&)> onComplete = [](const Completion&) { return DataVerdict::allow(); };

  NewFlowVerdict handleNewFlow(const NewFlow& flow) override {
    {
      std::lock_guard lock(mutex_);
      flows_.push_back(flow);
    }
    return onNewFlow(flow);
  }
  DataVerdict handleOutboundData(const Uuid& flow, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return data({flow, FilterFlowDirection::outbound, offset, {bytes.begin(), bytes.end()}});
  }
  DataVerdict handleInboundData(const Uuid& flow, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    return data({flow, FilterFlowDirection::inbound, offset, {bytes.begin(), bytes.end()}});
  }
  DataVerdict handleOutboundDataComplete(const Uuid& flow) override {
    return complete({flow, FilterFlowDirection::outbound});
  }
  DataVerdict handleInboundDataComplete(const Uuid& flow) override {
    return complete({flow, FilterFlowDirection::inbound});
  }
  void filterStopped(FilterStopReason reason) override {
    {
      std::lock_guard lock(mutex_);
      stops_.push_back(reason);
    }
    if (onStopped) onStopped(reason);
  }

  std::vector<NewFlow> flows() const {
    std::lock_guard lock(mutex_);
    return flows_;
  }
  std::vector<Chunk> chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
  }
  std::vector<Completion> completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  std::vector<FilterStopReason> stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  DataVerdict data(Chunk chunk) {
    {
      std::lock_guard lock(mutex_);
      chunks_.push_back(chunk);
    }
    return onData(chunk);
  }
  DataVerdict complete(Completion completion) {
    {
      std::lock_guard lock(mutex_);
      completions_.push_back(completion);
    }
    return onComplete(completion);
  }

  mutable std::mutex mutex_;
  std::vector<NewFlow> flows_;
  std::vector<Chunk> chunks_;
  std::vector<Completion> completions_;
  std::vector<FilterStopReason> stops_;
};

}  // namespace corvane::testing
