#pragma once
// Where a fuzz target cuts its input when it feeds it in pieces, and which of its setups it reads
// the input with: both are drawn from the input's own bytes, so a run is repeatable from the input
// alone, and the fuzzer tries other cuts and setups with every mutation. Parsing each input once
// in one piece and once in drawn pieces checks what fixed byte-by-byte passes did at a fraction
// of their work: byte-by-byte runs, and cuts at any position, are among the draws.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::fuzz {

class InputCuts {
 public:
  explicit InputCuts(std::span<const std::uint8_t> input) {
    // FNV-1a over the size and the bytes: any mutation draws other cuts.
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ input.size();
    for (const std::uint8_t byte : input) hash = (hash ^ byte) * 0x100000001b3ULL;
    state_ = hash | 1;
  }

  // One of `count` setups (count >= 1).
  std::size_t pick(std::size_t count) { return static_cast<std::size_t>(draw() % count); }

  // The length of the next piece: mostly short (single bytes come in runs, so that every position
  // of a stretch is a cut), sometimes a line's or a few lines' worth.
  std::size_t nextPiece() {
    if (run_ > 0) {
      --run_;
      return 1;
    }
    static constexpr std::array<std::size_t, 12> lengths{1, 1, 2, 3, 4, 5, 7, 13, 31, 61, 257, 4'099};
    const std::uint64_t value = draw();
    const std::size_t length = lengths[value % lengths.size()];
    if (length == 1) run_ = static_cast<std::size_t>((value >> 8) % 64);
    return length;
  }

 private:
  std::uint64_t draw() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1dULL;
  }

  std::uint64_t state_ = 1;
  std::size_t run_ = 0;
};

// Whether the input reads as a response (its first bytes after blank lines are "HTTP/"): a
// request parser refuses such a start line at once, as a response parser refuses any other.
inline bool looksLikeResponse(std::span<const std::uint8_t> input) {
  std::size_t at = 0;
  while (at < input.size() && (input[at] == '\r' || input[at] == '\n')) ++at;
  const std::string_view rest(reinterpret_cast<const char*>(input.data() + at), input.size() - at);
  return rest.starts_with("HTTP/");
}

}  // namespace corvane::fuzz
