// Feeds the same bytes, as the requests of one connection, to our HTTP/1 parser and to Debian's
// http-parser (an independent reader, linked as the reference) and traps when they disagree on
// where requests end: both read a request but end it at different bytes or name it differently,
// or ours reads a request that the reference refuses. Ours may refuse earlier than the reference;
// what it read before must then be what the reference read. As the h11 differential does, the
// reference starts afresh after each request, so a request's Connection: close never stops it.
//
// Debian builds http-parser without its strict checks, so it reads some bytes ours refuses (high
// bytes in a target, spaces in a field name); that direction is allowed. Some of its stops are
// not about framing and end the comparison instead: a method outside its fixed list (any token
// is a method), a malformed trailer line (ours drops it; the blank line still ends the message),
// framing fields it misreads (see `misreadByReference`; a tab after a framing value's first
// character), refused or not, a repeated equal Content-Length, a
// request line with runs of spaces (ours reads it as whitespace-delimited words), a tab before a
// chunk extension (white space the standard allows there, which the reference takes only as a
// space), and the end of HTTP/1 after an upgrade request, where what follows is not ours to read
// as requests.
// Targets are compared as ours keeps them, ill-formed UTF-8 repaired.

#include <http_parser.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace {

using corvane::HTTP1Event;
using corvane::HTTP1Parser;

struct Request {
  std::string method;
  std::string target;
  // Where the request ends, counted from the connection's first byte.
  std::size_t end = 0;
  // Ours only: Content-Length given more than once, always the same number; framing fields the
  // reference misreads (see `misreadByReference`).
  bool lengthRepeated = false;
  bool framingMisread = false;
  // Ours only: the request line's parts are apart by more than one space (or it begins or ends
  // with one), which ours reads as a whitespace-delimited line and the reference refuses.
  bool spacedLine = false;
  // Ours only: a line of the request is a chunk size with a tab before its extension (BWS, which
  // ours reads as space or tab as the standard says and the reference only as a space).
  bool tabbedChunkExtension = false;
  bool operator==(const Request& other) const {
    return method == other.method && target == other.target && end == other.end;
  }
};

struct Reading {
  std::vector<Request> requests;
  bool refused = false;
  // The reading stopped for a reason that says nothing about framing; requests after are not compared.
  bool stoppedAside = false;
  // The reference only: it refused the request's framing fields. Ours reads a repeated
  // Content-Length when the numbers agree (as h11 does; the body's length is the same either
  // way), and the reference misreads some framing fields.
  bool refusedFraming = false;
};

[[noreturn]] void disagree(const char* why, const Reading& ours, const Reading& theirs) {
  auto print = [](const char* who, const Reading& reading) {
    std::fprintf(stderr, "%s:", who);
    for (const Request& r : reading.requests)
      std::fprintf(stderr, " [%s %s @%zu]", r.method.c_str(), r.target.c_str(), r.end);
    std::fprintf(stderr, "%s%s\n", reading.refused ? " refused" : "", reading.stoppedAside ? " stopped" : "");
  };
  std::fprintf(stderr, "HTTP/1 parsers disagree: %s\n", why);
  print("ours", ours);
  print("http-parser", theirs);
  __builtin_trap();
}

// Whether `name` is `framing` (in lower case) followed by more.
bool beginsWith(std::string_view name, std::string_view framing) {
  if (name.size() <= framing.size()) return false;
  for (std::size_t i = 0; i < framing.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != framing[i]) return false;
  }
  return true;
}

// A field the reference reads otherwise than the standard: a name that is Transfer-Encoding or
// Content-Length and more, which it takes for that field, or a framing field whose list has an
// empty element (",chunked"), which it refuses though recipients must accept it.
bool misreadByReference(const corvane::HTTPHeader& header) {
  if (beginsWith(header.name, "transfer-encoding") || beginsWith(header.name, "content-length")) return true;
  if (!header.isNamed("Transfer-Encoding") && !header.isNamed("Content-Length")) return false;
  std::string_view rest = header.value;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view element = rest.substr(0, comma);
    if (element.find_first_not_of(" \t") == std::string_view::npos) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

// Whether the head of the request between `start` and `end` has a Content-Length or
// Transfer-Encoding line with a tab inside or after its value: white space the standard trims from
// a field's value, which the reference takes as part of a framing value and refuses.
bool tabbedFramingValue(std::span<const std::uint8_t> input, std::size_t start, std::size_t end) {
  std::string_view rest(reinterpret_cast<const char*>(input.data()), std::min(end, input.size()));
  rest.remove_prefix(std::min(start, rest.size()));
  // Empty lines before the request line are read past, as both readers do.
  rest.remove_prefix(std::min(rest.find_first_not_of("\r\n"), rest.size()));
  rest = rest.substr(0, rest.find("\r\n\r\n"));
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const corvane::HTTPHeader field{std::string(line.substr(0, colon)), {}};
    if (!field.isNamed("Content-Length") && !field.isNamed("Transfer-Encoding")) continue;
    const std::string_view value = line.substr(colon + 1);
    const std::size_t first = value.find_first_not_of(" \t");
    if (first != std::string_view::npos && value.find('\t', first) != std::string_view::npos) return true;
  }
  return false;
}

// `expected` is how many requests the reference read. Where ours has read fewer and is still in a
// head or a chunk or trailer line when the input ends, the line is closed (the head with a blank
// line), so that ours says what it makes of bytes the reference took as whole: Debian's reference
// ends a line at a lone carriage return.
// Whether the request line of the request that begins at `start` has spaces beyond single ones
// between its three parts.
bool spacedLine(std::span<const std::uint8_t> input, std::size_t start) {
  std::string_view rest(reinterpret_cast<const char*>(input.data()), input.size());
  rest.remove_prefix(std::min(start, rest.size()));
  rest.remove_prefix(std::min(rest.find_first_not_of("\r\n"), rest.size()));
  const std::string_view line = rest.substr(0, rest.find('\r'));
  return line.find("  ") != std::string_view::npos || line.starts_with(' ') || line.ends_with(' ');
}

// Whether a line between `start` and `end` is hexadecimal digits, spaces and tabs with a tab
// among them, then ";".
bool tabbedChunkExtension(std::span<const std::uint8_t> input, std::size_t start, std::size_t end) {
  std::string_view rest(reinterpret_cast<const char*>(input.data()), std::min(end, input.size()));
  rest.remove_prefix(std::min(start, rest.size()));
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    const std::size_t digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
    const std::size_t blank = std::min(line.find_first_not_of(" \t", digits), line.size());
    if (digits > 0 && blank < line.size() && line[blank] == ';' &&
        line.substr(digits, blank - digits).find('\t') != std::string_view::npos) {
      return true;
    }
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
  }
  return false;
}

Reading ours(std::span<const std::uint8_t> input, std::size_t expected) {
  HTTP1Parser parser(HTTP1Parser::Kind::request, 0);
  Reading reading;
  std::size_t end = 0;
  auto read = [&](std::span<const std::uint8_t> bytes) {
    for (const HTTP1Event& event : parser.feed(bytes)) {
      if (event.kind == HTTP1Event::Case::message) {
        const auto* line = event.message().head.start.request();
        if (line == nullptr) __builtin_trap();
        const std::size_t start = end;
        end += static_cast<std::size_t>(event.message().wireBytes);
        const auto& headers = event.message().head.headers;
        const bool lengthRepeated = corvane::HTTPHeader::tokens("Content-Length", headers).size() > 1;
        reading.requests.push_back(
            {line->method, line->target, end, lengthRepeated,
             std::any_of(headers.begin(), headers.end(), misreadByReference) || tabbedFramingValue(input, start, end),
             spacedLine(input, start), tabbedChunkExtension(input, start, end)});
      } else if (event.kind == HTTP1Event::Case::failed) {
        reading.refused = true;
      }
    }
  };
  read(input);
  if (reading.requests.size() >= expected || reading.refused || parser.line.empty()) return reading;
  static constexpr std::uint8_t blankLine[] = {'\r', '\n', '\r', '\n'};
  using Case = HTTP1Parser::State::Case;
  switch (parser.state.kind) {
    case Case::head: read(blankLine); break;
    case Case::chunkSize:
    case Case::chunkDataEnd:
    case Case::trailers: read(std::span(blankLine).first(2)); break;
    default: break;
  }
  return reading;
}

struct Reference {
  std::string target;
  bool complete = false;
  bool inTrailers = false;
};

int onMessageBegin(http_parser* parser) {
  static_cast<Reference*>(parser->data)->target.clear();
  return 0;
}
// The last chunk's header: what follows up to the blank line is the trailer section.
int onChunkHeader(http_parser* parser) {
  if (parser->content_length == 0) static_cast<Reference*>(parser->data)->inTrailers = true;
  return 0;
}
int onURL(http_parser* parser, const char* at, std::size_t length) {
  static_cast<Reference*>(parser->data)->target.append(at, length);
  return 0;
}
// Pausing returns from http_parser_execute with the count of bytes up to the request's end.
int onMessageComplete(http_parser* parser) {
  static_cast<Reference*>(parser->data)->complete = true;
  http_parser_pause(parser, 1);
  return 0;
}

Reading theirs(std::span<const std::uint8_t> input) {
  http_parser_settings settings{};
  settings.on_message_begin = onMessageBegin;
  settings.on_url = onURL;
  settings.on_message_complete = onMessageComplete;
  settings.on_chunk_header = onChunkHeader;
  Reading reading;
  std::size_t at = 0;
  while (at < input.size()) {
    Reference reference;
    http_parser parser{};
    http_parser_init(&parser, HTTP_REQUEST);
    parser.data = &reference;
    const std::size_t read =
        http_parser_execute(&parser, &settings, reinterpret_cast<const char*>(input.data() + at), input.size() - at);
    const http_errno error = HTTP_PARSER_ERRNO(&parser);
    if (reference.complete && error == HPE_PAUSED) {
      at += read;
      std::string target =
          corvane::isWellFormedUtf8(reference.target) ? reference.target : corvane::utf8Repaired(reference.target);
      reading.requests.push_back({http_method_str(static_cast<http_method>(parser.method)), std::move(target), at});
      if (parser.upgrade) {
        reading.stoppedAside = true;
        break;
      }
      continue;
    }
    if (error == HPE_INVALID_METHOD || (error != HPE_OK && reference.inTrailers)) {
      reading.stoppedAside = true;
    } else if (error == HPE_INVALID_TRANSFER_ENCODING || error == HPE_UNEXPECTED_CONTENT_LENGTH ||
               error == HPE_INVALID_CONTENT_LENGTH) {
      reading.refused = true;
      reading.refusedFraming = true;
    } else if (error != HPE_OK) {
      reading.refused = true;
    }
    break;
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  Reading reference = theirs(input);
  const Reading mine = ours(input, reference.requests.size());
  const std::size_t next = reference.requests.size();
  if (mine.requests.size() > next) {
    const Request& beyond = mine.requests[next];
    if ((reference.refusedFraming && (beyond.lengthRepeated || beyond.framingMisread)) ||
        (reference.refused && (beyond.spacedLine || beyond.tabbedChunkExtension))) {
      reference.stoppedAside = true;
    }
  }
  const std::size_t shared = std::min(mine.requests.size(), reference.requests.size());
  for (std::size_t i = 0; i < shared; ++i) {
    // A misread framing field the reference does not refuse frames the request otherwise (a
    // "Transfer-Encodingx" line after "chunked" makes it bodiless): the comparison ends there.
    if (mine.requests[i].framingMisread) return 0;
    if (!(mine.requests[i] == reference.requests[i])) disagree("a request ends or reads differently", mine, reference);
  }
  if (mine.requests.size() > reference.requests.size() && !reference.stoppedAside) {
    disagree("ours read a request the reference refused or had not finished", mine, reference);
  }
  if (mine.requests.size() < reference.requests.size() && !mine.refused) {
    disagree("ours is still inside a request the reference finished", mine, reference);
  }
  return 0;
}
