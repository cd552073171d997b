#pragma once
// Collects one direction of a decrypted HTTP/1 connection into whole messages, so rules can read
// and change a request or response as a unit before it is sent on: the head, the body with its
// chunked coding removed, and the exact bytes the message took. The head is read by the HTTP/1
// parser, so its grammar, limits and errors are the parser's. A plain value confined to its relay.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/shared/inspector/HTTP1Head.hpp"

namespace corvane {

class HTTP1MessageReader {
 public:
  using Kind = HTTP1Kind;

  enum class Framing : std::uint8_t { length, none, chunked, untilClose };
  enum class ChunkState : std::uint8_t { data, size, dataEnd, trailers };

  struct Current {
    HTTP1Head head;
    Framing framing = Framing::none;
    bool upgrades = false;
    std::size_t position = 0;
    std::size_t bodyStart = 0;
    std::size_t lineScan = 0;
    // Bytes still due under `length`.
    std::int64_t remaining = 0;
    ChunkState chunk = ChunkState::size;
    // Bytes of the current chunk still due in `data`.
    std::int64_t chunkDue = 0;
    std::int64_t trailerBytes = 0;
    std::vector<std::uint8_t> body;
  };

  struct Message {
    HTTP1Head head;
    // Chunked coding removed; any content coding stays.
    std::vector<std::uint8_t> body;
    // Exactly the buffered bytes the message took, blank lines before its head included; empty
    // while discarding.
    std::vector<std::uint8_t> raw;
    bool upgrades = false;
    bool operator==(const Message&) const = default;
  };

  struct Step {
    enum class Case : std::uint8_t { message, interim, needMore, expectsContinue, failed, tooLarge };
    Case kind = Case::needMore;
    // A message for `message`, the interim head's raw bytes for `interim`.
    std::variant<std::monostate, Message, std::vector<std::uint8_t>> payload;

    static Step of(Case kind) { return {kind, std::monostate{}}; }
    const Message& message() const { return std::get<Message>(payload); }
    const std::vector<std::uint8_t>& interimBytes() const { return std::get<std::vector<std::uint8_t>>(payload); }
    bool operator==(const Step&) const = default;
  };

  static constexpr std::size_t headLimit = 65'536;
  static constexpr std::size_t lineLimit = 8'192;
  static constexpr std::int64_t trailerSectionLimit = 65'536;

  HTTP1MessageReader(Kind kind, std::int64_t limit) : kind(kind), limit(limit) {}

  // The next step over the buffered bytes. `method` is the request being answered (response
  // readers); `atEnd` says the sending side has closed.
  Step next(std::optional<std::string_view> method, bool atEnd);

  // Drops the first `count` bytes and the current message.
  void consume(std::int64_t count);

  // For a request too large for the rules: its head and the body bytes buffered so far, raw;
  // from here on body bytes are only counted. Nothing without a current message.
  std::optional<std::pair<HTTP1Head, std::vector<std::uint8_t>>> beginStreaming();

  // For a response too large for the rules: every buffered byte, head included; from here on
  // body bytes are only counted.
  std::vector<std::uint8_t> drainUnchanged();

  Kind kind;
  // Most bytes a message may take in the buffer while its body is held.
  std::int64_t limit;
  // Received bytes not yet consumed; the owner appends to it.
  std::vector<std::uint8_t> bytes;
  bool continueAnswered = false;
  // Body bytes are counted for framing and dropped; only the owner clears it.
  bool discardsBody = false;
  std::size_t headScan = 0;
  std::size_t headStart = 0;
  std::optional<Current> current;
  // Why the last `failed` step failed, when it was a rule of the message's grammar or framing.
  std::optional<HTTP1ParseError> failure;

 private:
  Step readHead(std::optional<std::string_view> method, bool atEnd);
  Step readBody(bool atEnd);
  void compact();
};

}  // namespace corvane
