#include "corvane/platform/netfilter/TCPStreamFollower.hpp"

#include <algorithm>

namespace corvane {

std::optional<TCPStreamFollower::Taken> TCPStreamFollower::end() {
  state_ = State::ended;
  kept_.clear();
  kept_.shrink_to_fit();
  return std::nullopt;
}

void TCPStreamFollower::keep(std::span<const std::uint8_t> bytes) {
  kept_.insert(kept_.end(), bytes.begin(), bytes.end());
  // Trimmed in steps, so a stream of small segments does not move the kept bytes every time.
  if (kept_.size() > 2 * keptBytes) kept_.erase(kept_.begin(), kept_.end() - static_cast<std::ptrdiff_t>(keptBytes));
}

std::optional<TCPStreamFollower::Taken> TCPStreamFollower::take(const TCPSegmentHeader& header,
                                                                std::span<const std::uint8_t> payload) {
  if (state_ == State::ended) return std::nullopt;
  // A reset ends the connection; whatever it carries is no program's to read.
  if (header.reset) return Taken{given_, {}};
  std::uint32_t dataSequence = header.sequence;
  if (header.syn) {
    if (state_ == State::waitingForSyn) {
      initialSequence_ = header.sequence;
      next_ = header.sequence + 1;
      state_ = State::following;
    } else if (header.sequence != initialSequence_) {
      return end();
    }
    // The SYN takes one sequence number; data it carries (Fast Open) comes after it.
    dataSequence = header.sequence + 1;
  } else if (state_ == State::waitingForSyn) {
    // Without its start nothing tells where these bytes stand.
    if (!payload.empty()) return end();
    return Taken{0, {}};
  }

  std::span<const std::uint8_t> fresh;
  if (!payload.empty()) {
    const auto ahead = static_cast<std::int32_t>(dataSequence - next_);
    if (ahead > 0) return end();
    const auto behind = static_cast<std::size_t>(-static_cast<std::int64_t>(ahead));
    if (behind > 0) {
      if (behind > kept_.size()) return end();
      const std::size_t compared = std::min(behind, payload.size());
      const auto start = kept_.end() - static_cast<std::ptrdiff_t>(behind);
      if (!std::equal(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(compared), start)) return end();
    }
    if (payload.size() > behind) fresh = payload.subspan(behind);
  }

  const std::uint64_t offset = given_;
  if (!fresh.empty()) {
    if (finished_ || given_ + fresh.size() > longestStream) return end();
    given_ += fresh.size();
    next_ += static_cast<std::uint32_t>(fresh.size());
    keep(fresh);
  }
  if (header.fin) {
    // A FIN past the bytes given leaves bytes unseen before it; one before them contradicts them.
    if (static_cast<std::uint32_t>(dataSequence + payload.size()) != next_) return end();
    finished_ = true;
  }
  return Taken{offset, fresh};
}

}  // namespace corvane
