// Reads a request or a response from the input, changes it as rules and edits can (headers set
// and removed with any name and value, a new body, method, status or reason), writes it with the
// rule relay's writers and reads the bytes back. Traps unless they read as exactly one message
// (for a 1xx answer other than 101, one interim head) that takes every byte written, whose header
// names are those written and whose body is the one the record carries (an event-stream body
// also comes in pieces as it arrives; they add up to the same body). The first byte chooses
// where the rest splits into the message and the changes. A CONNECT is left out: what follows its
// head is the tunnel's.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"
#include "corvane/shared/inspector/RuleMessage.hpp"
#include "input_cuts.hpp"

namespace {

using corvane::HTTP1Event;
using corvane::HTTP1Parser;
using corvane::HTTPHeader;
using Case = HTTP1Event::Case;

// The written bytes, escaped, and what the parser made of them: the first thing to read on a crash.
void require(bool condition, const std::vector<std::uint8_t>& written = {}, const std::vector<HTTP1Event>& read = {}) {
  if (condition) return;
  std::fprintf(stderr, "written (%zu bytes): ", written.size());
  for (const std::uint8_t byte : written) {
    if (byte >= 0x20 && byte < 0x7f) {
      std::fputc(byte, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", byte);
    }
  }
  std::fprintf(stderr, "\nread back:");
  for (const HTTP1Event& event : read) {
    std::fprintf(stderr, " %d", static_cast<int>(event.kind));
    if (event.kind == Case::failed) std::fprintf(stderr, "(%s)", std::string(corvane::text(event.error())).c_str());
  }
  std::fprintf(stderr, "\n");
  __builtin_trap();
}

constexpr std::array<std::string_view, 8> methods{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "post"};
// Framing and connection fields are the changes most likely to make a second message.
constexpr std::array<std::string_view, 8> names{"Content-Length", "Transfer-Encoding", "content-length", "Expect",
                                                "Connection",     "Upgrade",           "Host",           "X-Rule"};

// The bytes as one message of `kind`: its events, fed whole, but the pieces of an event-stream
// body, which are gathered into `streamed` (the message still carries the whole body).
std::vector<HTTP1Event> readBack(const std::vector<std::uint8_t>& bytes, HTTP1Parser::Kind kind,
                                 std::string_view answered, HTTP1Parser& parser, std::vector<std::uint8_t>& streamed) {
  if (kind == HTTP1Parser::Kind::response) parser.methods.emplace_back(answered);
  std::vector<HTTP1Event> events = parser.feed(bytes);
  std::erase_if(events, [&](const HTTP1Event& event) {
    if (event.kind != Case::bodyData) return false;
    const auto& piece = std::get<std::vector<std::uint8_t>>(event.payload);
    streamed.insert(streamed.end(), piece.begin(), piece.end());
    return true;
  });
  return events;
}

std::string text(FuzzedDataProvider& changes, std::size_t most) { return changes.ConsumeRandomLengthString(most); }

void changeHeaders(FuzzedDataProvider& changes, std::vector<HTTPHeader>& headers) {
  const int count = changes.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count && changes.remaining_bytes() > 0; ++i) {
    const bool known = changes.ConsumeBool();
    const std::string name = known
                                 ? std::string(names[changes.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)])
                                 : text(changes, 24);
    if (changes.ConsumeBool()) {
      corvane::setHeader(name, text(changes, 48), headers);
    } else {
      corvane::removeHeaders(name, headers);
    }
  }
}

// The writers put their own framing fields in place of the record's.
bool isFraming(const HTTPHeader& header) {
  return header.isNamed("Content-Length") || header.isNamed("Transfer-Encoding") || header.isNamed("Expect");
}

// The names a head holds besides its framing, in order.
std::vector<std::string> namesOf(const std::vector<HTTPHeader>& headers) {
  std::vector<std::string> out;
  for (const HTTPHeader& header : headers) {
    if (!isFraming(header)) out.push_back(header.name);
  }
  return out;
}

// The same of a record's headers as serializeHead writes them: those whose names can be written.
std::vector<std::string> writtenNames(const std::vector<HTTPHeader>& headers) {
  std::vector<HTTPHeader> writable;
  std::copy_if(headers.begin(), headers.end(), std::back_inserter(writable),
               [](const HTTPHeader& header) { return corvane::isWritableHeaderName(header.name); });
  return namesOf(writable);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::size_t at = rest.empty() ? 0 : (static_cast<std::size_t>(data[0]) * rest.size()) / 255;
  const std::span<const std::uint8_t> original = rest.first(at);
  FuzzedDataProvider changes(rest.data() + at, rest.size() - at);

  const bool isResponse = corvane::fuzz::looksLikeResponse(original);
  const auto kind = isResponse ? HTTP1Parser::Kind::response : HTTP1Parser::Kind::request;
  HTTP1Parser first(kind, 1 << 20);
  if (isResponse) first.methods.emplace_back("GET");
  const std::vector<HTTP1Event> events = first.feed(original);
  const auto message =
      std::find_if(events.begin(), events.end(), [](const HTTP1Event& e) { return e.kind == Case::message; });
  if (message == events.end()) return 0;
  const corvane::HTTP1Head& head = message->message().head;

  std::vector<std::uint8_t> written;
  std::vector<HTTPHeader> headersWritten;
  std::vector<std::uint8_t> bodyExpected;
  std::string answered;
  bool interim = false;
  bool upgrades = false;
  if (const auto* line = head.start.request()) {
    if (line->method == "CONNECT") return 0;
    corvane::RuleRequest request{line->method, line->target, line->version, head.headers, message->message().body.data};
    changeHeaders(changes, request.headers);
    if (changes.ConsumeBool())
      request.method = methods[changes.ConsumeIntegralInRange<std::size_t>(0, methods.size() - 1)];
    if (changes.ConsumeBool()) {
      const std::string body = text(changes, 256);
      request.body.assign(body.begin(), body.end());
    }
    written = request.serialized();
    headersWritten = request.headers;
    bodyExpected = request.body;
  } else {
    auto response = corvane::RuleResponse::from(head, message->message().body.data);
    require(response.has_value());
    changeHeaders(changes, response->headers);
    if (changes.ConsumeBool()) response->status = changes.ConsumeIntegralInRange<std::int64_t>(100, 999);
    if (changes.ConsumeBool()) response->reason = text(changes, 32);
    if (changes.ConsumeBool()) {
      const std::string body = text(changes, 256);
      response->body.assign(body.begin(), body.end());
    }
    answered = methods[changes.ConsumeIntegralInRange<std::size_t>(0, methods.size() - 1)];
    written = response->serialized(answered);
    headersWritten = response->headers;
    const std::int64_t status = response->status;
    interim = status >= 100 && status <= 199 && status != 101;
    upgrades = status == 101;
    const bool noBody = answered == "HEAD" || status == 204 || status == 304 || (status >= 100 && status <= 199);
    if (!noBody) bodyExpected = response->body;
  }

  HTTP1Parser again(kind, 1 << 20);
  std::vector<std::uint8_t> streamed;
  const std::vector<HTTP1Event> read = readBack(written, kind, answered, again, streamed);
  if (interim) {
    require(read.size() == 1 && read[0].kind == Case::interim, written, read);
    require(namesOf(read[0].head().headers) == writtenNames(headersWritten), written, read);
  } else {
    require(read.size() == (upgrades ? 3u : 2u), written, read);
    require(read[0].kind == Case::head && read[1].kind == Case::message, written, read);
    if (upgrades) require(read[2].kind == Case::upgraded && again.remainder.empty(), written, read);
    const corvane::HTTP1Message& back = read[1].message();
    require(back.isComplete, written, read);
    require(back.wireBytes == static_cast<std::int64_t>(written.size()), written, read);
    require(back.body.data == bodyExpected, written, read);
    require(streamed.empty() || streamed == bodyExpected, written, read);
    require(namesOf(back.head.headers) == writtenNames(headersWritten), written, read);
  }
  // Nothing is left over: the parser waits for the next message.
  require(again.state.kind == (upgrades ? HTTP1Parser::State::Case::upgraded : HTTP1Parser::State::Case::head), written,
          read);
  require(again.retainedBytes() == 0, written, read);
  return 0;
}
