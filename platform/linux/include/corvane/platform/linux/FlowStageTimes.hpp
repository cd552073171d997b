#pragma once
// How long each stage of judging a new flow (and of relaying a redirected one) takes, kept as histograms in a file that
// another process can read while the filter runs (the benchmark of new connections reads it beside its own figures).
// The filter writes it only when a file is given; with none no stage is timed.
//
// The file holds one histogram per stage; counts only grow, so the difference of two readings is
// the histogram of what happened between them. Buckets are 1/16 of an octave wide from 100 ns up
// (about 6 % resolution) and the last one takes everything above about 13 s.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class FlowStageTimes {
 public:
  enum class Stage : std::uint8_t {
    // From the reader's turn at the queue to the packet parsed and handed to the host.
    queueRead,
    // Waiting for a worker; only flows that could not be judged on the reader take it.
    handoff,
    // Finding the process that owns the packet's socket.
    attribution,
    // The process's token (pid, start time, executable).
    token,
    // Naming the program (and its parent) from the token.
    identity,
    // The rules' verdict, with the host name the flow's address had.
    decision,
    // Building and posting the flow's event and noting the flow in the provider's tables.
    event,
    // Sending the held packets' verdict to the kernel.
    verdict,
    // From the reader's turn at the queue to the verdict sent.
    total,
    // The proxy's stages of a redirected connection. Its owner looked up by the proxy host.
    proxyOwner,
    // The leaf for the program's server name (from the cache, or issued).
    leaf,
    // From the relay's dial to its upstream connection ready (with TLS, the handshake too).
    upstream,
    // The TLS handshake with the program, from the terminator's start to its end.
    programTLS,
  };
  static constexpr std::size_t stageCount = 13;
  static constexpr std::size_t bucketCount = 384;

  static std::string_view name(Stage stage);

  // What a file held at one moment.
  struct Reading {
    std::array<std::array<std::uint64_t, bucketCount>, stageCount> counts{};

    // What happened after `earlier`.
    Reading since(const Reading& earlier) const;
    std::uint64_t count(Stage stage) const;
    // The duration below which a share `q` (0 to 1) of the stage's samples lie, in microseconds;
    // none without samples.
    std::optional<double> quantileMicroseconds(Stage stage, double q) const;
  };

  // Makes (or empties) the file at `path` and maps it.
  static std::expected<std::shared_ptr<FlowStageTimes>, std::string> create(const std::filesystem::path& path);
  // The file as it is now; none when it is missing or not such a file.
  static std::optional<Reading> read(const std::filesystem::path& path);

  ~FlowStageTimes();
  FlowStageTimes(const FlowStageTimes&) = delete;
  FlowStageTimes& operator=(const FlowStageTimes&) = delete;

  // Any thread; one atomic add.
  void record(Stage stage, std::chrono::nanoseconds duration);

  // The monotonic clock the stages are measured on (the same in every process of the machine).
  static std::chrono::nanoseconds now();

  static std::size_t bucketOf(std::chrono::nanoseconds duration);
  // The smallest duration that falls in `bucket`.
  static std::chrono::nanoseconds bucketStart(std::size_t bucket);

 private:
  FlowStageTimes(void* map, std::size_t size);

  void* map_;
  std::size_t size_;
};

using FlowStageTimesPtr = std::shared_ptr<FlowStageTimes>;

// Times one stage from its construction to its destruction; does nothing without a recorder.
class StageTimer {
 public:
  StageTimer(FlowStageTimes* times, FlowStageTimes::Stage stage)
      : times_(times), stage_(stage), start_(times ? FlowStageTimes::now() : std::chrono::nanoseconds{}) {}
  ~StageTimer() {
    if (times_) times_->record(stage_, FlowStageTimes::now() - start_);
  }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  FlowStageTimes* times_;
  FlowStageTimes::Stage stage_;
  std::chrono::nanoseconds start_;
};

}  // namespace corvane
