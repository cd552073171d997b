#pragma once
// One direction of a TCP connection followed by sequence number from the SYN that opens it, so
// that what a reader of the copies makes of the stream is what the receiving program reads. Each
// segment gives its bytes that are new, with their place in the stream; a resend of exactly the
// bytes given before gives nothing. Anything that leaves the receiver's bytes in doubt ends the
// following for good: bytes before any SYN, a SYN with another first sequence number, a segment
// that begins past the bytes given (a gap: one lost on the way, still to come, or passed unread),
// bytes that say otherwise about bytes given (a resend or an overlap with other bytes), a resend
// older than the bytes kept to compare it with, and bytes past a FIN. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane {

class TCPStreamFollower {
 public:
  // The latest bytes given, against which a resend is compared: a full-sized segment and more.
  static constexpr std::size_t keptBytes = 2048;
  // Past this the sequence numbers could wrap and read as earlier bytes.
  static constexpr std::uint64_t longestStream = std::uint64_t{1} << 30;

  struct Taken {
    // Where `bytes` start in the stream: 0 is the first byte after the SYN.
    std::uint64_t offset = 0;
    // The segment's new bytes, a part of its payload; empty when it brought none.
    std::span<const std::uint8_t> bytes;
  };

  // Nothing once the stream is no longer followed (this segment or an earlier one ended it).
  std::optional<Taken> take(const TCPSegmentHeader& header, std::span<const std::uint8_t> payload);

  // Ends the following: bytes went by that cannot be placed.
  void abandon() { end(); }

  bool ended() const { return state_ == State::ended; }
  // Bytes given so far.
  std::uint64_t given() const { return given_; }

 private:
  enum class State : std::uint8_t { waitingForSyn, following, ended };

  std::optional<Taken> end();
  void keep(std::span<const std::uint8_t> bytes);

  State state_ = State::waitingForSyn;
  std::uint32_t initialSequence_ = 0;
  // The sequence number of the next byte to give.
  std::uint32_t next_ = 0;
  std::uint64_t given_ = 0;
  bool finished_ = false;
  // The last bytes given, at most twice keptBytes (trimmed to keptBytes when it grows past).
  std::vector<std::uint8_t> kept_;
};

}  // namespace corvane
