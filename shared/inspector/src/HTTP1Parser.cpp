#include "corvane/shared/inspector/HTTP1Parser.hpp"

#include <algorithm>
#include <cstring>

#include "Utf8Repair.hpp"
#include "corvane/platform/Unicode.hpp"

namespace corvane {
namespace {

using Case = HTTP1Parser::State::Case;

// One line of a head: the bytes before its line feed, less one carriage return.
std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

const std::uint8_t* findLineFeed(const std::uint8_t* from, std::size_t length) {
  return static_cast<const std::uint8_t*>(std::memchr(from, '\n', length));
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
      case Case::head:
        readHead(input, events);
        break;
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
      case Case::trailers:
        readChunkLine(input, events);
        break;
      case Case::untilClose:
        consumeBody(input, events);
        wire += static_cast<std::int64_t>(input.size());
        return;
      case Case::upgraded:
        remainder.insert(remainder.end(), input.begin(), input.end());
        return;
      case Case::failed:
        return;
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
  }
  // Take bytes up to and including the next line feed; the head ends only at a line feed.
  const std::uint8_t* feedAt = findLineFeed(input.data(), input.size());
  const std::size_t take = feedAt ? static_cast<std::size_t>(feedAt - input.data()) + 1 : input.size();
  if (line.size() + take > headLimit) {
    // The byte that would be number 65,537 fails the head, even when it is the final line feed.
    wire += static_cast<std::int64_t>(headLimit - line.size() + 1);
    input = {};
    fail(HTTP1ParseError::headTooLarge, events);
    return;
  }
  line.append(reinterpret_cast<const char*>(input.data()), take);
  wire += static_cast<std::int64_t>(take);
  input = input.subspan(take);
  if (!feedAt) return;
  // The line feed just taken ends the head when it closes an empty line: a look-back of two bytes.
  const std::size_t n = line.size();
  const bool ends = n >= 2 && (line[n - 2] == '\n' || (n >= 3 && line[n - 2] == '\r' && line[n - 3] == '\n'));
  if (ends) parseHead(events);
}

void HTTP1Parser::parseHead(std::vector<HTTP1Event>& events) {
  std::string repairedText;
  std::string_view text = line;
  if (!utf8::isValid(text)) {
    repairedText = utf8::repaired(text);
    text = repairedText;
  }

  // The lines, each without its line feed and one carriage return; empty lines at the end dropped.
  std::vector<std::string_view> lines;
  lines.reserve(16);
  std::size_t at = 0;
  while (true) {
    const std::size_t feedAt = text.find('\n', at);
    lines.push_back(withoutCarriageReturn(text.substr(at, feedAt == std::string_view::npos ? feedAt : feedAt - at)));
    if (feedAt == std::string_view::npos) break;
    at = feedAt + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();

  HTTP1Head parsed;
  std::optional<HTTP1ParseError> error;
  if (lines.empty()) {
    error = HTTP1ParseError::malformedStartLine;
  } else if (auto start = HTTP1Head::StartLine::parse(lines.front(), kind)) {
    parsed.start = std::move(*start);
    parsed.headers.reserve(lines.size() - 1);
    for (std::size_t i = 1; i < lines.size() && !error; ++i) {
      const std::string_view headerLine = lines[i];
      if (headerLine.front() == ' ' || headerLine.front() == '\t') {
        if (parsed.headers.empty()) {
          error = HTTP1ParseError::malformedHeader;
          break;
        }
        std::string& value = parsed.headers.back().value;
        value += ' ';
        value += trimmingSpacesAndTabs(headerLine);
        continue;
      }
      std::optional<HTTPHeader> header = HTTPHeader::parse(headerLine);
      if (!header) {
        error = HTTP1ParseError::malformedHeader;
        break;
      }
      parsed.headers.push_back(std::move(*header));
    }
  } else {
    error = HTTP1ParseError::malformedStartLine;
  }
  line.clear();  // keeps its storage for the next head
  if (error) {
    fail(*error, events);
    return;
  }

  Framing frame = Framing::none;
  std::int64_t length = 0;
  if (const std::optional<HTTP1ParseError> framingError = framing(parsed, frame, length)) {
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

  head = std::move(parsed);
  events.push_back(HTTP1Event::makeHead(*head));
  streamsBody = kind == Kind::response && head->isEventStream();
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

std::optional<HTTP1ParseError> HTTP1Parser::framing(const HTTP1Head& parsed, Framing& frame, std::int64_t& length) {
  frame = Framing::none;
  length = 0;
  const std::vector<std::string> te = HTTPHeader::tokens("Transfer-Encoding", parsed.headers);
  auto byLength = [&](Framing withoutLength) -> std::optional<HTTP1ParseError> {
    const ContentLength declared = contentLength(HTTPHeader::tokens("Content-Length", parsed.headers));
    if (declared.invalid) return HTTP1ParseError::invalidContentLength;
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
    if (!te.empty()) {
      frame = te.back() == "chunked" ? Framing::chunked : Framing::untilClose;
      return std::nullopt;
    }
    return byLength(Framing::untilClose);
  }

  if (parsed.start.request()->method == "CONNECT") upgradeAfterMessage = true;
  if (!te.empty()) {
    if (te.back() != "chunked") return HTTP1ParseError::unsupportedTransferEncoding;
    frame = Framing::chunked;
    return std::nullopt;
  }
  return byLength(Framing::none);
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

  std::string_view text = withoutCarriageReturn(line);
  std::string repairedText;
  if (!utf8::isValid(text)) {
    repairedText = utf8::repaired(text);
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
    default:
      return;
  }
}

void HTTP1Parser::consumeBody(std::span<const std::uint8_t> slice, std::vector<HTTP1Event>& events) {
  if (!slice.empty() && streamsBody) events.push_back(HTTP1Event::makeBodyData({slice.begin(), slice.end()}));
  bodySize += static_cast<std::int64_t>(slice.size());
  const std::int64_t held = static_cast<std::int64_t>(captured.size());
  if (held < bodyLimit) {
    const std::size_t fits = static_cast<std::size_t>(std::min<std::int64_t>(bodyLimit - held, static_cast<std::int64_t>(slice.size())));
    captured.insert(captured.end(), slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(fits));
  }
}

void HTTP1Parser::finishMessage(bool complete, std::vector<HTTP1Event>& events) {
  const bool hadHead = head.has_value();
  const bool upgrades = upgradeAfterMessage;
  if (hadHead) {
    HTTP1Message message;
    message.body.size = bodySize;
    message.body.contentType = head->firstValue("Content-Type");
    message.body.data = std::move(captured);
    message.head = std::move(*head);
    message.trailers = std::move(trailers);
    message.wireBytes = wire;
    message.isComplete = complete;
    events.push_back(HTTP1Event::makeMessage(std::move(message)));
  }
  state = State::of(Case::head);
  head.reset();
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
  line.clear();
  events.push_back(HTTP1Event::makeFailed(error));
}

}  // namespace corvane
