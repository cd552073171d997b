#include "corvane/filter/inspector/relay/PacedWrite.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

std::optional<PacingRate> PacingRate::of(std::optional<std::int64_t> kbitPerSecond) {
  if (!kbitPerSecond || *kbitPerSecond < 1) return std::nullopt;
  const std::int64_t rate = std::min(*kbitPerSecond, maxKbitPerSecond);
  PacingRate pacing;
  pacing.bytesPerSecond = static_cast<double>(rate) * 125.0;
  // Below 21 kbit/s a tenth of a second is under 256 bytes: slices that small cost more than
  // they smooth.
  pacing.sliceSize = *kbitPerSecond >= 21 ? static_cast<std::size_t>(rate * 25 / 2) : 256;
  return pacing;
}

std::chrono::nanoseconds PacingRate::waitAfter(std::size_t length) const {
  return std::chrono::nanoseconds(std::llround(static_cast<double>(length) * 1e9 / bytesPerSecond));
}

namespace {

struct PacedBytes {
  RelayPipe::Bytes bytes;
  std::size_t offset = 0;
};

void writeSlices(std::weak_ptr<PacedWriteHost> weak, std::shared_ptr<PacedBytes> held, RelayPipePtr pipe,
                 PacingRate pacing, std::function<void()> then) {
  const auto host = weak.lock();
  if (!host || host->pacingEnded()) return;
  if (held->offset >= held->bytes.size()) return then();
  const std::size_t length = std::min(pacing.sliceSize, held->bytes.size() - held->offset);
  RelayPipe::Bytes slice;
  if (held->offset == 0 && length == held->bytes.size()) {
    slice = std::move(held->bytes);
    held->bytes.clear();
  } else {
    const auto from = held->bytes.begin() + static_cast<std::ptrdiff_t>(held->offset);
    slice.assign(from, from + static_cast<std::ptrdiff_t>(length));
    held->offset += length;
  }
  pipe->write(std::move(slice),
              [weak, held, pipe, pacing, length, then = std::move(then)](std::optional<NetworkError> error) mutable {
                const auto host = weak.lock();
                if (!host || host->pacingEnded()) return;
                if (error) return host->pacingFailed(*error);
                const auto wait = pacing.waitAfter(length);
                auto rest = [weak, held, pipe, pacing, then = std::move(then)]() mutable {
                  writeSlices(weak, std::move(held), std::move(pipe), pacing, std::move(then));
                };
                if (wait.count() > 0) return host->pacingWait(wait, std::move(rest));
                rest();
              });
}

}  // namespace

void pacedWrite(std::weak_ptr<PacedWriteHost> weak, RelayPipe::Bytes bytes, RelayPipePtr pipe,
                std::optional<std::int64_t> kbitPerSecond, std::function<void()> then) {
  const auto host = weak.lock();
  if (!host || host->pacingEnded()) return;
  if (bytes.empty()) return then();
  const auto pacing = PacingRate::of(kbitPerSecond);
  if (!pacing) {
    pipe->write(std::move(bytes), [weak, then = std::move(then)](std::optional<NetworkError> error) {
      const auto host = weak.lock();
      if (!host || host->pacingEnded()) return;
      if (error) return host->pacingFailed(*error);
      then();
    });
    return;
  }
  auto held = std::make_shared<PacedBytes>();
  held->bytes = std::move(bytes);
  writeSlices(std::move(weak), std::move(held), std::move(pipe), *pacing, std::move(then));
}

}  // namespace corvane
