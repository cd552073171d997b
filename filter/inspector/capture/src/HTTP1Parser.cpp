#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

using Case = HTTP1Parser::State::Case;

// One line of a head: the bytes before its line feed, less one carriage return.
std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Every line feed follows a carriage return and every carriage return precedes a line feed: a
// server reading a lone one as a line end would see other lines than we do.
bool hasOnlyCRLFLineEnds(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  auto isBadAt = [&](std::size_t i) {
    // One comparison for the bytes of text, which are nearly all above CR.
    if (static_cast<unsigned char>(bytes[i]) > '\r') return false;
    if (bytes[i] == '\n') return i == 0 || bytes[i - 1] != '\r';
    return bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n');
  };
  // Eight bytes at a time: only a word holding a byte up to CR is looked at byte by byte.
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (((word - ones * 0x0e) & ~word & highs) == 0) continue;
    for (std::size_t j = i; j < i + 8; ++j) {
      if (isBadAt(j)) return false;
    }
  }
  for (; i < size; ++i) {
    if (isBadAt(i)) return false;
  }
  return true;
}

const std::uint8_t* findLineFeed(const std::uint8_t* from, std::size_t length) {
  return static_cast<const std::uint8_t*>(std::memchr(from, '\n', length));
}

// Token characters: codes 33 to 126 but the separators.
constexpr std::array<bool, 256> tokenBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 33; c <= 126; ++c) table[static_cast<std::size_t>(c)] = true;
  for (unsigned char c : std::string_view("()<>@,;:\\\"/[]?={}")) table[c] = false;
  return table;
}();

// What a plain line holds: printable ASCII and tabs. No line break, control byte, DEL or byte
// that needs the UTF-8 check.
constexpr std::array<bool, 256> plainBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c <= 0x7e; ++c) table[static_cast<std::size_t>(c)] = true;
  table['\t'] = true;
  return table;
}();

// The first byte from `at` that the table refuses, or `end`.
const char* skipWhile(const std::array<bool, 256>& table, const char* at, const char* end) {
  while (at != end && table[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

// The first byte from `at` that is not plain, or `end`. Eight bytes at a time while a word holds
// no byte below space, DEL or above: a value's text is nearly all such bytes.
const char* skipPlain(const char* at, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    // A byte of 0x80 or more sets its top bit itself, DEL by adding one (no byte carries into the
    // next unless one already has its top bit), one below space by borrowing.
    if ((word | (word + ones) | ((word - ones * 0x20) & ~word)) & highs) break;
    at += 8;
  }
  return skipWhile(plainBytes, at, end);
}

// Whether a line's CR LF lies at `at` with at least one byte after it.
bool isLineEndBeforeMore(const char* at, const char* end) { return end - at >= 3 && at[0] == '\r' && at[1] == '\n'; }

// The head at the start of `text` read in one pass over its bytes, where it is plain: ASCII
// without control bytes, every line ending in CR LF, no folded line, a valid start line and every
// header a token, a colon and a value. Its length then, with `parsed` filled; nothing where the
// head is not plain or does not end inside `text`, which the careful reading then decides. Both
// readings give the same head wherever this one gives one.
std::optional<std::size_t> readPlainHead(std::string_view text, HTTP1Kind kind, HTTP1Head& parsed) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = skipPlain(begin, end);
  if (!isLineEndBeforeMore(at, end)) return std::nullopt;
  std::optional<HTTP1Head::StartLine> start = HTTP1Head::StartLine::parse({begin, at}, kind);
  if (!start) return std::nullopt;
  parsed.start = std::move(*start);
  parsed.headers.reserve(16);
  at += 2;
  while (true) {
    if (*at == '\r') {
      if (end - at < 2 || at[1] != '\n') return std::nullopt;
      return static_cast<std::size_t>(at + 2 - begin);
    }
    // A line beginning with white space has no name here: the careful reading tells a fold.
    const char* const name = at;
    at = skipWhile(tokenBytes, at, end);
    if (at == name || at == end || *at != ':') return std::nullopt;
    const char* const nameEnd = at;
    ++at;
    while (at != end && (*at == ' ' || *at == '\t')) ++at;
    const char* const value = at;
    at = skipPlain(at, end);
    if (!isLineEndBeforeMore(at, end)) return std::nullopt;
    const char* valueEnd = at;
    while (valueEnd != value && (valueEnd[-1] == ' ' || valueEnd[-1] == '\t')) --valueEnd;
    parsed.headers.emplace_back(std::string(name, nameEnd), std::string(value, valueEnd));
    at += 2;
  }
}

// The headers framing and capture read, found in one pass: names are compared by length first.
struct FramingHeaders {
  bool transferEncoding = false;
  bool contentLength = false;
  const HTTPHeader* contentType = nullptr;
};

FramingHeaders framingHeaders(const HTTP1Head& head) {
  FramingHeaders found;
  for (const HTTPHeader& header : head.headers) {
    switch (header.name.size()) {
      case 12:
        if (!found.contentType && equalsIgnoringASCIICase(header.name, "Content-Type")) found.contentType = &header;
        break;
      case 14:
        if (equalsIgnoringASCIICase(header.name, "Content-Length")) found.contentLength = true;
        break;
      case 17:
        if (equalsIgnoringASCIICase(header.name, "Transfer-Encoding")) found.transferEncoding = true;
        break;
      default: break;
    }
  }
  return found;
}

}  // namespace

std::vector<HTTP1Event> HTTP1Parser::feed(std::span<const std::uint8_t> bytes) {
  std::vector<HTTP1Event> events;
  feed(bytes, events);
  return events;
}

void HTTP1Parser::feed(std::span<const std::uint8_t> input, std::vector<HTTP1Event>& events) {
  if (state.kind == Case::upgraded || state.kind == Case::failed) return;
  while (!input.empty()) {
    switch (state.kind) {
      case Case::head: readHead(input, events); break;
      case Case::fixed:
      case Case::chunkData: {
        const std::int64_t due = state.due;
        const std::int64_t k = std::min<std::int64_t>(due, static_cast<std::int64_t>(input.size()));
        consumeBody(input.first(static_cast<std::size_t>(k)), events);
        input = input.subspan(static_cast<std::size_t>(k));
        wire += k;
        if (k < due) {
          state.due = due - k;
        } else if (state.kind == Case::fixed) {
          finishMessage(true, events);
        } else {
          state = State::of(Case::chunkDataEnd);
        }
        break;
      }
      case Case::chunkSize:
      case Case::chunkDataEnd:
      case Case::trailers: readChunkLine(input, events); break;
      case Case::untilClose:
        consumeBody(input, events);
        wire += static_cast<std::int64_t>(input.size());
        return;
      case Case::upgraded: remainder.insert(remainder.end(), input.begin(), input.end()); return;
      case Case::failed: return;
    }
  }
}

void HTTP1Parser::readHead(std::span<const std::uint8_t>& input, std::vector<HTTP1Event>& events) {
  // Blank lines before a head are skipped but still count on the wire.
  if (line.empty()) {
    std::size_t skipped = 0;
    while (skipped < input.size() && (input[skipped] == '\r' || input[skipped] == '\n')) ++skipped;
    wire += static_cast<std::int64_t>(skipped);
    input = input.subspan(skipped);
    if (input.empty()) return;
    // Most heads arrive whole in one read: a plain one is read where it lies, without a copy.
    const std::span<const std::uint8_t> window = input.first(std::min(input.size(), headLimit));
    HTTP1Head parsed;
    if (const std::optional<std::size_t> length =
            readPlainHead({reinterpret_cast<const char*>(window.data()), window.size()}, kind, parsed)) {
      wire += static_cast<std::int64_t>(*length);
      input = input.subspan(*length);
      acceptHead(std::move(parsed), events);
      return;
    }
  }
  // The head ends at a line feed that closes an empty line: look back at most two bytes from each
  // line feed, into what `line` holds already where the input does not reach. The bytes are
  // appended once, up to the end of the head or of the input.
  const std::size_t held = line.size();
  auto byteAt = [&](std::size_t position) -> std::uint8_t {  // position in line + input
    return position < held ? static_cast<std::uint8_t>(line[position]) : input[position - held];
  };
  const std::size_t room = headLimit - held;  // bytes that may still be appended
  std::size_t scanned = 0;
  std::optional<std::size_t> headEnd;
  while (scanned < input.size()) {
    const std::uint8_t* feedAt = findLineFeed(input.data() + scanned, input.size() - scanned);
    if (!feedAt) break;
    const std::size_t index = static_cast<std::size_t>(feedAt - input.data());
    const std::size_t total = held + index + 1;  // line length once this line feed is appended
    if (index + 1 > room) break;
    if (total >= 2 &&
        (byteAt(total - 2) == '\n' || (total >= 3 && byteAt(total - 2) == '\r' && byteAt(total - 3) == '\n'))) {
      headEnd = index + 1;
      break;
    }
    scanned = index + 1;
  }
  const std::size_t take = headEnd ? *headEnd : input.size();
  if (take > room) {
    // The byte that would be number 65,537 fails the head, even when it is the final line feed.
    wire += static_cast<std::int64_t>(room + 1);
    input = {};
    fail(HTTP1ParseError::headTooLarge, events);
    return;
  }
  line.append(reinterpret_cast<const char*>(input.data()), take);
  wire += static_cast<std::int64_t>(take);
  input = input.subspan(take);
  if (headEnd) parseHead(events);
}

void HTTP1Parser::parseHead(std::vector<HTTP1Event>& events) {
  if (HTTP1Head plain; readPlainHead(line, kind, plain)) {
    line.clear();  // keeps its storage for the next head
    acceptHead(std::move(plain), events);
    return;
  }
  if (!hasOnlyCRLFLineEnds(line)) {
    line.clear();
    fail(HTTP1ParseError::bareLineEnding, events);
    return;
  }
  std::string repairedText;
  std::string_view text = line;
  if (!isWellFormedUtf8(text)) {
    repairedText = utf8Repaired(text);
    text = repairedText;
  }

  // The lines are split at line feeds, each less one carriage return; empty ones at the end are
  // dropped first, so only `text` up to `end` holds lines that count.
  std::size_t end = text.size();
  while (true) {
    const std::size_t feedAt = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t start = feedAt == std::string_view::npos ? 0 : feedAt + 1;
    if (!withoutCarriageReturn(text.substr(start, end - start)).empty()) break;
    if (feedAt == std::string_view::npos) {
      end = 0;
      break;
    }
    end = feedAt;
  }
  std::size_t at = 0;
  // The next line before `end`, moving `at` past it.
  auto nextLine = [&]() -> std::optional<std::string_view> {
    if (at > end) return std::nullopt;
    std::size_t feedAt = text.find('\n', at);
    if (feedAt == std::string_view::npos || feedAt > end) feedAt = end;
    const std::string_view current = withoutCarriageReturn(text.substr(at, feedAt - at));
    at = feedAt + 1;
    return current;
  };

  HTTP1Head parsed;
  std::optional<HTTP1ParseError> error;
  const std::optional<std::string_view> startLine = end == 0 ? std::nullopt : nextLine();
  if (!startLine) {
    error = HTTP1ParseError::malformedStartLine;
  } else if (auto start = HTTP1Head::StartLine::parse(*startLine, kind)) {
    parsed.start = std::move(*start);
    parsed.headers.reserve(16);
    while (const std::optional<std::string_view> next = nextLine()) {
      const std::string_view headerLine = *next;
      if (!headerLine.empty() && (headerLine.front() == ' ' || headerLine.front() == '\t')) {
        // A server may join the line to the header before or read it as a header of its own.
        error = parsed.headers.empty() ? HTTP1ParseError::malformedHeader : HTTP1ParseError::foldedHeader;
        break;
      }
      const auto header = HTTPHeader::parts(headerLine);
      if (!header || hasFieldValueControlByte(header->second)) {
        error = HTTP1ParseError::malformedHeader;
        break;
      }
      HTTPHeader& added = parsed.headers.emplace_back();
      added.name = header->first;
      added.value = header->second;
    }
  } else {
    error = HTTP1ParseError::malformedStartLine;
  }
  line.clear();  // keeps its storage for the next head
  if (error) {
    fail(*error, events);
    return;
  }
  acceptHead(std::move(parsed), events);
}

void HTTP1Parser::acceptHead(HTTP1Head parsed, std::vector<HTTP1Event>& events) {
  const FramingHeaders found = framingHeaders(parsed);
  Framing frame = Framing::none;
  std::int64_t length = 0;
  if (const std::optional<HTTP1ParseError> framingError =
          framing(parsed, found.transferEncoding, found.contentLength, frame, length)) {
    head = std::move(parsed);
    fail(*framingError, events);
    return;
  }

  const HTTP1Head::StartLine::Response* response = parsed.start.response();
  if (response && response->status >= 100 && response->status <= 199 && response->status != 101) {
    events.push_back(HTTP1Event::makeInterim(std::move(parsed)));
    head.reset();
    captured.clear();
    bodySize = 0;
    wire = 0;
    trailers.clear();
    trailerBytes = 0;
    upgradeAfterMessage = false;
    streamsBody = false;
    return;
  }

  streamsBody = kind == Kind::response && parsed.isEventStream();
  bodyType = found.contentType ? std::optional<std::string>(found.contentType->value) : std::nullopt;
  if (messagesKeepHead) {
    head = std::move(parsed);
    events.emplace_back(HTTP1Event::Case::head, *head);
  } else {
    // The head event takes the head; the message keeps an empty one.
    events.emplace_back(HTTP1Event::Case::head, std::move(parsed));
    head.emplace();
  }
  switch (frame) {
    case Framing::none: finishMessage(true, events); break;
    case Framing::fixed:
      if (length == 0) {
        finishMessage(true, events);
      } else {
        state = State::of(Case::fixed, length);
      }
      break;
    case Framing::chunked: state = State::of(Case::chunkSize); break;
    case Framing::untilClose: state = State::of(Case::untilClose); break;
  }
}

std::optional<HTTP1ParseError> HTTP1Parser::framing(const HTTP1Head& parsed, bool hasTransferEncoding,
                                                    bool hasContentLength, Framing& frame, std::int64_t& length) {
  frame = Framing::none;
  length = 0;
  std::vector<std::string> te;
  // Which of the two frames the body differs between servers, so neither is trusted where a body
  // may follow.
  const bool ambiguous = hasTransferEncoding && hasContentLength;
  if (hasTransferEncoding) te = HTTPHeader::tokens("Transfer-Encoding", parsed.headers);
  auto byLength = [&](Framing withoutLength) -> std::optional<HTTP1ParseError> {
    if (!hasContentLength) {
      frame = withoutLength;
      return std::nullopt;
    }
    const ContentLength declared = contentLength(HTTPHeader::tokens("Content-Length", parsed.headers));
    // A Content-Length with no number at all is no length either: a server refuses it.
    if (declared.invalid || !declared.length) {
      return HTTP1ParseError::invalidContentLength;
    }
    if (!declared.length) {
      frame = withoutLength;
    } else {
      frame = Framing::fixed;
      length = *declared.length;
    }
    return std::nullopt;
  };

  if (const auto* response = parsed.start.response()) {
    const std::int64_t status = response->status;
    if (status >= 100 && status <= 199 && status != 101) return std::nullopt;
    if (!methods.empty()) {
      const std::string method = std::move(methods.front());
      methods.erase(methods.begin());
      if (status == 101 || (method == "CONNECT" && status >= 200 && status <= 299)) {
        upgradeAfterMessage = true;
        return std::nullopt;
      }
      if (method == "HEAD") return std::nullopt;
    } else if (status == 101) {
      upgradeAfterMessage = true;
      return std::nullopt;
    }
    if (status == 204 || status == 304) return std::nullopt;
    if (ambiguous) return HTTP1ParseError::lengthWithTransferEncoding;
    if (!te.empty()) {
      frame = te.back() == "chunked" ? Framing::chunked : Framing::untilClose;
      return std::nullopt;
    }
    return byLength(Framing::untilClose);
  }

  const HTTP1Head::StartLine::Request& request = *parsed.start.request();
  if (ambiguous) return HTTP1ParseError::lengthWithTransferEncoding;
  std::optional<HTTP1ParseError> error;
  if (hasTransferEncoding) {
    // Chunked exactly once and last, every coding a token, and never in HTTP/1.0, which has no
    // chunked coding.
    if (te.empty() || te.back() != "chunked" || std::count(te.begin(), te.end(), "chunked") != 1 ||
        !std::all_of(te.begin(), te.end(), [](const std::string& coding) { return isHTTPToken(coding); }) ||
        request.version == "HTTP/1.0") {
      return HTTP1ParseError::unsupportedTransferEncoding;
    }
    frame = Framing::chunked;
  } else {
    error = byLength(Framing::none);
  }
  // A CONNECT request has no content: whatever framing its head declares, the tunnel's bytes
  // follow it, as the server that accepts it reads them.
  if (request.method == "CONNECT" && !error) {
    upgradeAfterMessage = true;
    frame = Framing::none;
    length = 0;
  }
  return error;
}

void HTTP1Parser::readChunkLine(std::span<const std::uint8_t>& input, std::vector<HTTP1Event>& events) {
  const std::uint8_t* feedAt = findLineFeed(input.data(), input.size());
  const std::size_t before = feedAt ? static_cast<std::size_t>(feedAt - input.data()) : input.size();
  if (line.size() + before > lineLimit) {
    input = {};
    fail(HTTP1ParseError::invalidChunk, events);
    return;
  }
  line.append(reinterpret_cast<const char*>(input.data()), before);
  wire += static_cast<std::int64_t>(before);
  input = input.subspan(before);
  if (!feedAt) return;
  wire += 1;
  input = input.subspan(1);

  // Chunk and trailer lines end in CR LF as head lines do, and hold no other line break.
  if (line.empty() || line.back() != '\r' || line.find('\r') != line.size() - 1) {
    fail(HTTP1ParseError::bareLineEnding, events);
    return;
  }
  std::string_view text = withoutCarriageReturn(line);
  std::string repairedText;
  if (!isWellFormedUtf8(text)) {
    repairedText = utf8Repaired(text);
    text = repairedText;
  }
  handleLine(text, events);
  line.clear();
}

void HTTP1Parser::handleLine(std::string_view text, std::vector<HTTP1Event>& events) {
  switch (state.kind) {
    case Case::chunkSize: {
      const std::optional<std::int64_t> size = parseChunkSize(text);
      if (!size) {
        fail(HTTP1ParseError::invalidChunk, events);
      } else if (*size > 0) {
        state = State::of(Case::chunkData, *size);
      } else {
        state = State::of(Case::trailers);
      }
      return;
    }
    case Case::chunkDataEnd:
      if (!text.empty()) {
        fail(HTTP1ParseError::invalidChunk, events);
      } else {
        state = State::of(Case::chunkSize);
      }
      return;
    case Case::trailers:
      if (text.empty()) {
        finishMessage(true, events);
        return;
      }
      trailerBytes += static_cast<std::int64_t>(text.size()) + 2;
      if (trailerBytes > trailerSectionLimit) {
        fail(HTTP1ParseError::headTooLarge, events);
        return;
      }
      if (trailers.size() >= trailersKept) return;
      if (std::optional<HTTPHeader> trailer = HTTPHeader::parse(text)) trailers.push_back(std::move(*trailer));
      return;
    default: return;
  }
}

void HTTP1Parser::consumeBody(std::span<const std::uint8_t> slice, std::vector<HTTP1Event>& events) {
  if (!slice.empty() && streamsBody) events.push_back(HTTP1Event::makeBodyData({slice.begin(), slice.end()}));
  bodySize += static_cast<std::int64_t>(slice.size());
  const std::int64_t held = static_cast<std::int64_t>(captured.size());
  if (held < bodyLimit) {
    const std::size_t fits =
        static_cast<std::size_t>(std::min<std::int64_t>(bodyLimit - held, static_cast<std::int64_t>(slice.size())));
    captured.insert(captured.end(), slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(fits));
  }
}

void HTTP1Parser::finishMessage(bool complete, std::vector<HTTP1Event>& events) {
  const bool hadHead = head.has_value();
  const bool upgrades = upgradeAfterMessage;
  if (hadHead) {
    HTTP1Event& event = events.emplace_back(HTTP1Event::Case::message, std::in_place_type<HTTP1Message>);
    HTTP1Message& message = std::get<HTTP1Message>(event.payload);
    message.body.size = bodySize;
    message.body.contentType = std::move(bodyType);
    message.body.data = std::move(captured);
    message.head = std::move(*head);
    message.trailers = std::move(trailers);
    message.wireBytes = wire;
    message.isComplete = complete;
  }
  state = State::of(Case::head);
  head.reset();
  bodyType.reset();
  captured.clear();
  bodySize = 0;
  wire = 0;
  trailerBytes = 0;
  trailers.clear();
  upgradeAfterMessage = false;
  streamsBody = false;
  if (hadHead && complete && upgrades) {
    state = State::of(Case::upgraded);
    events.push_back(HTTP1Event::makeUpgraded());
  }
}

std::int64_t HTTP1Parser::retainedBytes() const {
  return static_cast<std::int64_t>(line.size() + captured.size() + remainder.size()) + trailerBytes;
}

void HTTP1Parser::fail(HTTP1ParseError error, std::vector<HTTP1Event>& events) {
  state = State::of(Case::failed);
  // A failed parser reads nothing more: the message's capture and trailers would only be held.
  line.clear();
  captured.clear();
  bodySize = 0;
  trailers.clear();
  trailerBytes = 0;
  events.push_back(HTTP1Event::makeFailed(error));
}

}  // namespace corvane
