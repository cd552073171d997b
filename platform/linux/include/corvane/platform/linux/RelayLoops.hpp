#pragma once
// The Inspector's relay loops: a few AsioLoopThreads, each a serial queue that runs whole relays
// (their sockets, timers and posted work), so connections are relayed on several cores while
// every step of one relay still runs one at a time. The proxy host's listeners hand each accepted
// connection to the next loop in turn. A handler that throws is logged and its loop goes on
// (AsioLoopThread), so one relay's fault touches neither its loop's other relays nor other loops.
//
// next(), executor() and timers() are safe from any thread; drain() and stop() are called by the
// loops' owner, never from one of the loops.

#include <asio/any_io_executor.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"

namespace corvane {

class RelayLoops {
 public:
  // The most loops made by default: beyond it the relays' shared locks cost more than they give.
  static constexpr std::size_t defaultMaximum = 4;
  // min(hardware threads, defaultMaximum), at least one.
  static std::size_t defaultCount();
  // The most loops a setting may ask for.
  static constexpr std::size_t settingMaximum = 64;
  // The count a setting's text names: a whole number from 1 to settingMaximum, else none.
  static std::optional<std::size_t> countFrom(std::string_view text);

  // `count` loops (at least one), their threads named `label` followed by ".1", ".2", ...
  RelayLoops(std::size_t count, const std::string& label);
  // Stops every loop as stop() does.
  ~RelayLoops();
  RelayLoops(const RelayLoops&) = delete;
  RelayLoops& operator=(const RelayLoops&) = delete;

  std::size_t size() const { return loops_.size(); }
  asio::any_io_executor executor(std::size_t index) { return loops_.at(index)->thread.executor(); }
  // The loop the next connection goes to, taken round-robin.
  asio::any_io_executor next();
  // The timers that run on the loop of `executor` (one of these loops'); null for another executor.
  SchedulerPtr timers(const asio::any_io_executor& executor) const;

  // Waits until each loop has run what was queued on it before this call (a relay's cancel, say),
  // at most `patience` in all; whether every loop got there.
  bool drain(std::chrono::nanoseconds patience);
  // Stops every loop, dropping what is still queued; again, nothing.
  void stop();

 private:
  struct Loop {
    explicit Loop(std::string label);
    AsioLoopThread thread;
    SchedulerPtr timers;
  };
  std::vector<std::unique_ptr<Loop>> loops_;
  std::atomic<std::size_t> turn_{0};
};

}  // namespace corvane
