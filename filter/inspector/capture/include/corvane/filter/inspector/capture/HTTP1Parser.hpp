#pragma once
// The incremental HTTP/1 parser of one direction of a connection. It observes only: it turns the
// bytes into heads, interim heads, finished messages with a bounded copy of their body, slices of a
// streamed event-stream body, a failure, or the end of HTTP/1 on that side. The events do not depend
// on where the stream was cut. A plain value: no lock, no input or output.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/shared/inspector/CapturedBody.hpp"
#include "corvane/shared/inspector/HTTP1Head.hpp"

namespace corvane {

struct HTTP1Message {
  HTTP1Head head;
  // size: every body byte (chunk data only); data: the first bodyLimit bytes.
  CapturedBody body;
  std::vector<HTTPHeader> trailers;
  // Every byte the message took on the wire, blank lines before it and chunk framing included.
  std::int64_t wireBytes = 0;
  // False when the connection ended before the message did.
  bool isComplete = true;
  bool operator==(const HTTP1Message&) const = default;
};

struct HTTP1Event {
  enum class Case : std::uint8_t { head, interim, message, bodyData, failed, upgraded };

  Case kind = Case::upgraded;
  std::variant<std::monostate, HTTP1Head, HTTP1Message, std::vector<std::uint8_t>, HTTP1ParseError> payload;

  HTTP1Event() = default;
  // The payload is built in place from `args` (a value, or std::in_place_type and its arguments).
  template <class... Args>
  HTTP1Event(Case kind, Args&&... args) : kind(kind), payload(std::forward<Args>(args)...) {}

  static HTTP1Event makeHead(HTTP1Head head) { return {Case::head, std::move(head)}; }
  static HTTP1Event makeInterim(HTTP1Head head) { return {Case::interim, std::move(head)}; }
  static HTTP1Event makeMessage(HTTP1Message message) { return {Case::message, std::move(message)}; }
  static HTTP1Event makeBodyData(std::vector<std::uint8_t> data) { return {Case::bodyData, std::move(data)}; }
  static HTTP1Event makeFailed(HTTP1ParseError error) { return {Case::failed, error}; }
  static HTTP1Event makeUpgraded() { return {Case::upgraded, std::monostate{}}; }

  // The payload of its case; only to be asked of that case.
  const HTTP1Head& head() const { return std::get<HTTP1Head>(payload); }
  const HTTP1Message& message() const { return std::get<HTTP1Message>(payload); }
  const std::vector<std::uint8_t>& data() const { return std::get<std::vector<std::uint8_t>>(payload); }
  HTTP1ParseError error() const { return std::get<HTTP1ParseError>(payload); }

  bool operator==(const HTTP1Event&) const = default;
};

struct HTTP1Parser {
  using Kind = HTTP1Kind;

  struct State {
    enum class Case : std::uint8_t {
      head,
      fixed,
      chunkSize,
      chunkData,
      chunkDataEnd,
      trailers,
      untilClose,
      upgraded,
      failed
    };
    Case kind = Case::head;
    // Bytes still due in `fixed` and `chunkData` (at least 1); 0 otherwise.
    std::int64_t due = 0;

    static State of(Case kind, std::int64_t due = 0) { return {kind, due}; }
    bool operator==(const State&) const = default;
  };

  static constexpr std::size_t headLimit = 65'536;
  static constexpr std::size_t lineLimit = 8'192;
  static constexpr std::int64_t trailerSectionLimit = 65'536;
  static constexpr std::size_t trailersKept = 64;

  HTTP1Parser(Kind kind, std::int64_t bodyLimit) : kind(kind), bodyLimit(bodyLimit) {}

  Kind kind;
  std::int64_t bodyLimit;
  State state;
  // The head being read (all its lines with their breaks), or the chunk or trailer line.
  std::string line;
  std::optional<HTTP1Head> head;
  // The Content-Type of the message being read, for its captured body.
  std::optional<std::string> bodyType;
  // False for an owner that reads each head from its head event: the message event's head is then
  // left empty instead of holding a second copy.
  bool messagesKeepHead = true;
  std::vector<std::uint8_t> captured;
  std::int64_t bodySize = 0;
  std::int64_t wire = 0;
  std::vector<HTTPHeader> trailers;
  std::int64_t trailerBytes = 0;
  // Methods of the requests whose response has not begun, oldest first, in upper case; the owner
  // of a response parser fills it.
  std::vector<std::string> methods;
  bool upgradeAfterMessage = false;
  bool streamsBody = false;
  // Bytes that followed an upgrading message in the same input; the owner takes them.
  std::vector<std::uint8_t> remainder;

  // The events the next bytes of this direction produce, in order. Nothing once upgraded or failed.
  std::vector<HTTP1Event> feed(std::span<const std::uint8_t> bytes);
  // The same, appended to `events`.
  void feed(std::span<const std::uint8_t> bytes, std::vector<HTTP1Event>& events);

  // Ends the message in progress (the owner calls it when the connection closes: complete in
  // `untilClose`, cut off in a body state) and appends its events.
  void finishMessage(bool complete, std::vector<HTTP1Event>& events);

  // The memory held for capture: the line, the captured body, the remainder and the trailers.
  std::int64_t retainedBytes() const;

 private:
  enum class Framing : std::uint8_t { none, fixed, chunked, untilClose };

  void readHead(std::span<const std::uint8_t>& input, std::vector<HTTP1Event>& events);
  void parseHead(std::vector<HTTP1Event>& events);
  // Frames the message of a head read whole and reports it.
  void acceptHead(HTTP1Head parsed, std::vector<HTTP1Event>& events);
  // How the message's body ends (and its length when fixed), or why it cannot be framed.
  std::optional<HTTP1ParseError> framing(const HTTP1Head& parsed, bool hasTransferEncoding, bool hasContentLength,
                                         Framing& frame, std::int64_t& length);
  void readChunkLine(std::span<const std::uint8_t>& input, std::vector<HTTP1Event>& events);
  void handleLine(std::string_view text, std::vector<HTTP1Event>& events);
  void consumeBody(std::span<const std::uint8_t> slice, std::vector<HTTP1Event>& events);
  void fail(HTTP1ParseError error, std::vector<HTTP1Event>& events);
};

}  // namespace corvane
