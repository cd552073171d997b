#pragma once
// The recording side of a raw relay: the pumps' taps hand it every chunk, and it records the
// connection's session when it opens, at most every half second while bytes flow, and once at the
// end. Runs on the relay's queue; after the final session it ignores everything.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "corvane/filter/inspector/relay/RawStreamRecorder.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class RawTap final : public std::enable_shared_from_this<RawTap> {
 public:
  // Upserts the session into the session log (under the Inspector service's lock).
  using Record = std::function<void(const InspectorSession&)>;

  static constexpr std::chrono::milliseconds flushDelay{500};

  static std::shared_ptr<RawTap> make(InspectedConnection connection, SchedulerPtr queue, ClockPtr clock,
                                      Record record);

  // One chunk from the up pump (`sent`) or the down pump (`received`).
  void take(std::span<const std::uint8_t> chunk, FrameDirection direction);
  // The upstream connection is ready: records the open session at once.
  void markOpen(const InspectedConnection& connection);
  // Records the final session: failed with the text when there is one, else complete.
  void close(const InspectedConnection& connection, std::optional<std::string> failure);
  void scheduleFlush();

  const RawStreamRecorder& recorder() const { return recorder_; }
  bool closed() const { return closed_; }

 private:
  RawTap(InspectedConnection connection, SchedulerPtr queue, ClockPtr clock, Record record);

  RawStreamRecorder recorder_;
  SchedulerPtr queue_;
  ClockPtr clock_;
  Record record_;
  bool flushScheduled_ = false;
  bool closed_ = false;
};

using RawTapPtr = std::shared_ptr<RawTap>;

}  // namespace corvane
