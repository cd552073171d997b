#pragma once
// The records of a decoded raw conversation (messages and per-direction results) and the small
// pieces every wire decoder shares: a bounds-checked byte cursor, the preview text of payloads and
// one line of the hex tab. Everything here is a pure value or function and runs on any thread.
// It includes no JSON or record headers, so that the fuzz targets (built with a clang whose
// library lacks std::expected) compile the decoders on their own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct WireMessage {
  // Shown with each row; the text form is the case's name.
  enum class Tone : std::uint8_t { command, reply, error, info };

  // Offset of the first byte within its direction's stream.
  std::int64_t start = 0;
  // Bytes covered; 0 for a note that marks a point.
  std::int64_t length = 0;
  std::string text;
  Tone tone = Tone::info;

  // The preview of payloads, queries and values: control characters escaped, cut after `limit`
  // scalars with the total byte count, and bytes that are not UTF-8 summarised by their count.
  static std::string render(std::span<const std::uint8_t> bytes, int limit);
  // The same preview appended to `out`, for texts built of many previews.
  static void appendRender(std::string& out, std::span<const std::uint8_t> bytes, int limit);

  bool operator==(const WireMessage&) const = default;
};

std::string_view text(WireMessage::Tone tone);
std::optional<WireMessage::Tone> parseWireTone(std::string_view text);

// One direction decoded. When `invalid`, the bytes at `consumed` are not the protocol; otherwise
// whatever follows `consumed` is a message that did not finish.
struct WireDecodeResult {
  std::vector<WireMessage> messages;
  std::int64_t consumed = 0;
  bool invalid = false;

  bool operator==(const WireDecodeResult&) const = default;
};

// A cursor over one message's bytes. No read passes `end`, and a read that cannot be satisfied
// answers none and leaves the position where it was.
class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes, std::int64_t position = 0);
  WireReader(std::span<const std::uint8_t> bytes, std::int64_t position, std::int64_t end);

  std::int64_t position() const { return position_; }
  std::int64_t end() const { return end_; }
  void setPosition(std::int64_t position) { position_ = position; }
  // Bytes left before `end` (0 when the position is outside).
  std::int64_t remaining() const;

  std::optional<std::uint16_t> uint16BE();
  std::optional<std::uint32_t> uint32BE();
  std::optional<std::uint64_t> uintLE(std::int64_t count);
  std::optional<std::uint8_t> uint8();
  std::optional<std::span<const std::uint8_t>> bytes(std::int64_t count);
  bool skip(std::int64_t count);
  // Up to the next zero byte, repaired as UTF-8; the position moves past the zero.
  std::optional<std::string> cString();
  // From the position (clamped into the range) to `end`; the position moves to `end`.
  std::span<const std::uint8_t> rest();
  // The MySQL length-encoded integer. Its first byte is taken even when the value cannot be read
  // (0xFB, 0xFF or too few bytes); at the end nothing is taken.
  std::optional<std::uint64_t> lengthEncoded();

 private:
  bool available(std::int64_t count) const;

  std::span<const std::uint8_t> data_;
  std::int64_t position_ = 0;
  std::int64_t end_ = 0;
};

// One line of the hex tab for at most 16 bytes starting at stream offset `offset`: the offset,
// sixteen columns with a gap after the eighth, and the printable text.
std::string hexDumpLine(std::span<const std::uint8_t> bytes, std::int64_t offset);

}  // namespace corvane
