#pragma once
// Writes of an exchange under a slow rule: the bytes go out in slices of a tenth of a second's
// worth at the rule's rate, and every slice, the last one included, is followed by its own wait,
// so n bytes take n / (rate × 125) seconds from the first slice to the continuation.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/filter/inspector/transport/RelayPipe.hpp"

namespace corvane {

struct PacingRate {
  static constexpr std::int64_t maxKbitPerSecond = 10'000'000;

  std::size_t sliceSize = 0;
  double bytesPerSecond = 0;

  // Nothing without a rate or below 1 kbit/s: one unpaced write.
  static std::optional<PacingRate> of(std::optional<std::int64_t> kbitPerSecond);
  // The wait after a slice of `length` bytes.
  std::chrono::nanoseconds waitAfter(std::size_t length) const;
};

// What a paced write needs of the relay it writes for.
class PacedWriteHost {
 public:
  virtual ~PacedWriteHost() = default;
  // The relay has ended: no further slice and no continuation runs.
  virtual bool pacingEnded() const = 0;
  // Runs `task` on the relay's queue after `delay`; the relay's end cancels it.
  virtual void pacingWait(std::chrono::nanoseconds delay, std::function<void()> task) = 0;
  // A write failed; the relay ends with "write failed (" + description + ")".
  virtual void pacingFailed(const NetworkError& error) = 0;
};

// Writes `bytes` to `pipe` at `kbitPerSecond` and runs `then` once the last byte is written and
// its wait has passed. Nothing runs once the host is gone or has ended.
void pacedWrite(std::weak_ptr<PacedWriteHost> host, RelayPipe::Bytes bytes, RelayPipePtr pipe,
                std::optional<std::int64_t> kbitPerSecond, std::function<void()> then);

}  // namespace corvane
