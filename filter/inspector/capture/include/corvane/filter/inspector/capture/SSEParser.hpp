#pragma once
// Server-sent events out of a response body that arrives in chunks of any size. Every buffer it
// keeps is bounded: what passes a limit is cut and the event says so.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

struct SSEEvent {
  // "message" when the block named none.
  std::string name;
  // Data lines joined with LF, at most 1 MiB of UTF-8.
  std::string data;
  std::optional<std::string> id;
  // Milliseconds, as sent.
  std::optional<std::int64_t> retry;
  // Bytes the block took on the wire, up to and including the byte that ended its blank line.
  std::int64_t wireBytes = 0;
  bool isTruncated = false;

  bool operator==(const SSEEvent&) const = default;
};

class SSEParser {
 public:
  static constexpr std::size_t maxLineBytes = 262144;
  static constexpr std::size_t maxDataBytes = 1048576;
  static constexpr std::size_t maxNameBytes = 1024;
  static constexpr std::size_t maxRetryDigits = 18;

  // The events the chunk completes, in order. A block not closed by a blank line is kept, and is
  // never emitted if the stream ends there.
  std::vector<SSEEvent> feed(std::span<const std::uint8_t> chunk);

  // What the parser holds: the partial line and the block's data, name and id.
  std::size_t pendingBytes() const;
  // Comment lines seen on the stream.
  std::int64_t comments() const { return comments_; }

 private:
  void endLine(std::vector<SSEEvent>& out);
  void appendData(std::string_view value);
  void dispatch(std::vector<SSEEvent>& out);

  std::string line_;
  bool lineTruncated_ = false;
  bool lastWasCR_ = false;
  bool atStart_ = true;
  std::string name_;
  std::string data_;
  bool hasData_ = false;
  std::optional<std::string> id_;
  std::optional<std::int64_t> retry_;
  std::int64_t blockBytes_ = 0;
  bool blockTruncated_ = false;
  std::int64_t comments_ = 0;
};

}  // namespace corvane
