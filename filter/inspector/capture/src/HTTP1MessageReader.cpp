#include "corvane/filter/inspector/capture/HTTP1MessageReader.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

namespace corvane {
namespace {

using Step = HTTP1MessageReader::Step;
using Framing = HTTP1MessageReader::Framing;
using ChunkState = HTTP1MessageReader::ChunkState;

std::string upperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// How a message's body ends, or nothing when it cannot be read under these rules.
std::optional<std::pair<Framing, std::int64_t>> framingOf(const HTTP1Head& head, HTTP1Kind kind,
                                                          const std::optional<std::string>& method, bool& upgrades) {
  upgrades = false;
  const std::vector<std::string> te = HTTPHeader::tokens("Transfer-Encoding", head.headers);
  const auto length = contentLength(HTTPHeader::tokens("Content-Length", head.headers));
  if (kind == HTTP1Kind::request) {
    if (upperCased(head.start.request()->method) == "CONNECT") return std::nullopt;
    if (!te.empty()) {
      if (te.back() == "chunked") return std::pair{Framing::chunked, std::int64_t{0}};
      return std::nullopt;
    }
    if (length.invalid) return std::nullopt;
    if (!length.length || *length.length == 0) return std::pair{Framing::none, std::int64_t{0}};
    return std::pair{Framing::length, *length.length};
  }
  const std::int64_t status = head.start.response()->status;
  if (status == 101 || (method == "CONNECT" && status >= 200 && status <= 299)) {
    upgrades = true;
    return std::pair{Framing::none, std::int64_t{0}};
  }
  if (method == "HEAD" || status == 204 || status == 304) return std::pair{Framing::none, std::int64_t{0}};
  if (!te.empty()) return std::pair{te.back() == "chunked" ? Framing::chunked : Framing::untilClose, std::int64_t{0}};
  if (length.invalid) return std::nullopt;
  if (!length.length) return std::pair{Framing::untilClose, std::int64_t{0}};
  return std::pair{Framing::length, *length.length};
}

}  // namespace

Step HTTP1MessageReader::next(std::optional<std::string_view> method, bool atEnd) {
  if (!current) return readHead(method, atEnd);
  return readBody(atEnd);
}

Step HTTP1MessageReader::readHead(std::optional<std::string_view> method, bool atEnd) {
  while (headStart < bytes.size() && (bytes[headStart] == '\r' || bytes[headStart] == '\n')) ++headStart;
  headScan = std::max(headScan, headStart);

  // The end of the head: just after a line feed followed by a line feed, or by CR LF. The search
  // resumes two bytes before where the last one stopped.
  const std::size_t size = bytes.size();
  std::size_t at = std::max(headStart, headScan >= 2 ? headScan - 2 : 0);
  std::optional<std::size_t> headEnd;
  while (at < size) {
    const void* found = std::memchr(bytes.data() + at, '\n', size - at);
    if (!found) break;
    const std::size_t feed = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
    if (feed + 1 < size && bytes[feed + 1] == '\n') {
      headEnd = feed + 2;
      break;
    }
    if (feed + 2 < size && bytes[feed + 1] == '\r' && bytes[feed + 2] == '\n') {
      headEnd = feed + 3;
      break;
    }
    at = feed + 1;
  }
  if (!headEnd) {
    headScan = size;
    if (size - headStart < headLimit + 1) return Step::of(Step::Case::needMore);
    failure = HTTP1ParseError::headTooLarge;
    return Step::of(Step::Case::failed);
  }

  HTTP1Parser parser(kind, 0);
  // The head is taken from its head event.
  parser.messagesKeepHead = false;
  std::optional<std::string> answered;
  if (method) {
    answered = upperCased(*method);
    parser.methods.push_back(*answered);
  }
  const std::vector<HTTP1Event> events =
      parser.feed(std::span<const std::uint8_t>(bytes).subspan(headStart, *headEnd - headStart));
  const HTTP1Event* headEvent = nullptr;
  for (const HTTP1Event& event : events) {
    if (event.kind == HTTP1Event::Case::failed) {
      failure = event.error();
      return Step::of(Step::Case::failed);
    }
    if (event.kind == HTTP1Event::Case::head || event.kind == HTTP1Event::Case::interim) {
      headEvent = &event;
      break;
    }
  }
  if (!headEvent) return Step::of(Step::Case::failed);

  if (headEvent->kind == HTTP1Event::Case::interim) {
    std::vector<std::uint8_t> raw(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*headEnd));
    consume(static_cast<std::int64_t>(*headEnd));
    return Step{Step::Case::interim, std::move(raw)};
  }

  bool upgrades = false;
  const auto framing = framingOf(headEvent->head(), kind, answered, upgrades);
  if (!framing) return Step::of(Step::Case::failed);

  Current message;
  message.head = headEvent->head();
  message.framing = framing->first;
  message.upgrades = upgrades;
  message.position = message.bodyStart = message.lineScan = *headEnd;
  message.remaining = framing->first == Framing::length ? framing->second : 0;
  current = std::move(message);

  if (current->framing == Framing::length && !discardsBody &&
      static_cast<std::int64_t>(*headEnd) + current->remaining > limit) {
    return Step::of(Step::Case::tooLarge);
  }
  if (kind == Kind::request && !continueAnswered && current->framing != Framing::none && size == *headEnd) {
    const std::vector<std::string> expect = HTTPHeader::tokens("Expect", current->head.headers);
    if (std::find(expect.begin(), expect.end(), "100-continue") != expect.end()) {
      continueAnswered = true;
      return Step::of(Step::Case::expectsContinue);
    }
  }
  return readBody(atEnd);
}

Step HTTP1MessageReader::readBody(bool atEnd) {
  Current& m = *current;
  const std::size_t size = bytes.size();
  auto take = [&](std::size_t count) {
    if (!discardsBody)
      m.body.insert(m.body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(m.position),
                    bytes.begin() + static_cast<std::ptrdiff_t>(m.position + count));
    m.position += count;
  };

  std::optional<std::size_t> end;
  bool failed = false;
  auto failWith = [&](HTTP1ParseError error) {
    failure = error;
    failed = true;
  };
  switch (m.framing) {
    case Framing::none: end = m.position; break;
    case Framing::length: {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size - m.position), m.remaining));
      take(count);
      m.remaining -= static_cast<std::int64_t>(count);
      if (m.remaining == 0) end = m.position;
      break;
    }
    case Framing::untilClose:
      if (atEnd) {
        take(size - m.position);
        end = size;
      } else if (discardsBody) {
        m.position = size;
      }
      break;
    case Framing::chunked:
      while (!end && !failed) {
        if (m.chunk == ChunkState::data) {
          const std::size_t count = static_cast<std::size_t>(
              std::min<std::int64_t>(static_cast<std::int64_t>(size - m.position), m.chunkDue));
          take(count);
          m.chunkDue -= static_cast<std::int64_t>(count);
          if (m.chunkDue > 0) break;
          m.chunk = ChunkState::dataEnd;
          m.lineScan = m.position;
          continue;
        }
        const std::size_t from = std::max(m.position, m.lineScan);
        const void* found = from < size ? std::memchr(bytes.data() + from, '\n', size - from) : nullptr;
        if (!found) {
          m.lineScan = size;
          if (size - m.position >= lineLimit + 1) failWith(HTTP1ParseError::invalidChunk);
          break;
        }
        const std::size_t feed = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
        // Chunk and trailer lines end in CR LF, with no other line break in them.
        if (feed == m.position || bytes[feed - 1] != '\r') {
          failWith(HTTP1ParseError::bareLineEnding);
          break;
        }
        const std::size_t lineEnd = feed - 1;
        const std::string_view line(reinterpret_cast<const char*>(bytes.data()) + m.position, lineEnd - m.position);
        m.position = m.lineScan = feed + 1;
        if (line.size() >= lineLimit + 1) {
          failWith(HTTP1ParseError::invalidChunk);
          break;
        }
        if (line.find('\r') != std::string_view::npos) {
          failWith(HTTP1ParseError::bareLineEnding);
          break;
        }
        switch (m.chunk) {
          case ChunkState::size: {
            const std::optional<std::int64_t> chunkSize = parseChunkSize(line);
            if (!chunkSize) {
              failWith(HTTP1ParseError::invalidChunk);
            } else if (*chunkSize == 0) {
              m.chunk = ChunkState::trailers;
            } else {
              m.chunk = ChunkState::data;
              m.chunkDue = *chunkSize;
            }
            break;
          }
          case ChunkState::dataEnd:
            if (!line.empty()) {
              failWith(HTTP1ParseError::invalidChunk);
            } else {
              m.chunk = ChunkState::size;
            }
            break;
          case ChunkState::trailers:
            if (line.empty()) {
              end = m.position;
            } else {
              m.trailerBytes += static_cast<std::int64_t>(line.size()) + 2;
              if (m.trailerBytes > trailerSectionLimit) failWith(HTTP1ParseError::headTooLarge);
            }
            break;
          case ChunkState::data: break;
        }
      }
      break;
  }

  if (end) {
    Message message{std::move(m.head), std::move(m.body), {}, m.upgrades};
    if (!discardsBody) message.raw.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*end));
    consume(static_cast<std::int64_t>(*end));
    continueAnswered = false;
    return Step{Step::Case::message, std::move(message)};
  }
  if (failed) return Step::of(Step::Case::failed);
  if (discardsBody) {
    compact();
    return Step::of(Step::Case::needMore);
  }
  return Step::of(static_cast<std::int64_t>(bytes.size()) > limit ? Step::Case::tooLarge : Step::Case::needMore);
}

void HTTP1MessageReader::consume(std::int64_t count) {
  if (count > 0) {
    const std::size_t n = std::min(static_cast<std::size_t>(count), bytes.size());
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  }
  current.reset();
  headScan = 0;
  headStart = 0;
}

void HTTP1MessageReader::compact() {
  if (!current || current->position == 0) return;
  const std::size_t drop = current->position;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(drop));
  current->position = 0;
  current->lineScan = current->lineScan > drop ? current->lineScan - drop : 0;
  current->bodyStart = current->bodyStart > drop ? current->bodyStart - drop : 0;
}

std::optional<std::pair<HTTP1Head, std::vector<std::uint8_t>>> HTTP1MessageReader::beginStreaming() {
  if (!current) return std::nullopt;
  std::pair<HTTP1Head, std::vector<std::uint8_t>> out{
      current->head, {bytes.begin() + static_cast<std::ptrdiff_t>(current->bodyStart), bytes.end()}};
  discardsBody = true;
  current->body.clear();
  compact();
  return out;
}

std::vector<std::uint8_t> HTTP1MessageReader::drainUnchanged() {
  std::vector<std::uint8_t> out = bytes;
  discardsBody = true;
  if (current) current->body.clear();
  compact();
  return out;
}

}  // namespace corvane
