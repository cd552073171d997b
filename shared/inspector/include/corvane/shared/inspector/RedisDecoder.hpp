#pragma once
// Redis traffic (RESP 2 and 3, and inline commands) as one message per command and per reply.
// Each direction is decoded on its own; passwords in commands read "(hidden)".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane::RedisDecoder {

// One RESP item. Byte payloads view the decoded input, which must outlive the value.
struct Value {
  enum class Kind : std::uint8_t {
    simple,
    error,
    integer,
    bulk,
    blobError,
    verbatim,
    array,
    set,
    push,
    map,
    doubleValue,
    boolean,
    bigNumber,
    null,
  };

  Kind kind = Kind::null;
  // simple, error, integer (the digits as received), doubleValue, bigNumber.
  std::string text;
  // bulk, blobError, verbatim (with its format and colon).
  std::span<const std::uint8_t> bytes;
  // The null bulk and the null array.
  bool isNull = false;
  bool boolean = false;
  // array, set, push; map as keys and values alternating.
  std::vector<Value> elements;

  bool operator==(const Value& other) const;
};

struct Parse {
  enum class Outcome : std::uint8_t { value, incomplete, invalid };
  Outcome outcome = Outcome::incomplete;
  Value value;
  // Just after the item when `outcome` is `value`.
  std::int64_t next = 0;
};

inline constexpr std::string_view typeBytes = "+-:$*_,#!=(%~>|";
inline constexpr int maximumDepth = 32;
inline constexpr std::int64_t maximumBulk = 536'870'912;
inline constexpr std::int64_t maximumCount = 16'777'216;
inline constexpr std::int64_t maximumLine = 65'536;

// The sent bytes as the client's commands and the received bytes as the server's replies.
std::pair<WireDecodeResult, WireDecodeResult> decodeBoth(std::span<const std::uint8_t> sent,
                                                         std::span<const std::uint8_t> received);
WireDecodeResult decode(std::span<const std::uint8_t> bytes, bool client);

Parse parse(std::span<const std::uint8_t> bytes, std::int64_t at, int depth = 0);
Parse parseInline(std::span<const std::uint8_t> bytes, std::int64_t at);
// The bytes up to the next CR LF and the position after it; none without a CR LF.
std::optional<std::pair<std::span<const std::uint8_t>, std::int64_t>> readLine(std::span<const std::uint8_t> bytes,
                                                                               std::int64_t from);

std::string commandText(const Value& value);
std::string replyText(const Value& value);
std::string elementText(const Value& value);
std::string listText(const std::vector<Value>& elements);
std::string mapText(const std::vector<Value>& elements);

}  // namespace corvane::RedisDecoder
