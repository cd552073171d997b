#include "corvane/shared/inspector/HTTP1Head.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "HTTP/1." and one digit: a server that reads a longer version otherwise, or refuses it, would
// not see the message we see.
bool isHTTP1Version(std::string_view version) {
  return version.size() == 8 && version.starts_with("HTTP/1.") && isDigit(version[7]);
}

// A control byte (other than a tab) or DEL, which no target or field value may hold: servers
// refuse it, cut the line at it or read it as a separator.
bool hasControlByte(std::string_view text, bool tabAllowed) {
  auto isControl = [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && !(tabAllowed && c == '\t')) || byte == 0x7f;
  };
  // Eight bytes at a time: only a word holding a byte below space, or DEL, is looked at byte by
  // byte (a byte below n makes (byte - n) borrow into its top bit where the byte's own is clear).
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const char* bytes = text.data();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    const std::uint64_t del = word ^ (ones * 0x7f);
    if ((((word - ones * 0x20) & ~word) | ((del - ones) & ~del)) & highs) {
      for (std::size_t j = i; j < i + 8; ++j) {
        if (isControl(bytes[j])) return true;
      }
    }
  }
  for (; i < text.size(); ++i) {
    if (isControl(bytes[i])) return true;
  }
  return false;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// CONNECT's authority form: a host (a name of URI host characters, or a bracketed address) and
// a port.
bool isAuthority(std::string_view target) {
  const std::size_t colon = target.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == target.size()) return false;
  const std::string_view host = target.substr(0, colon);
  const std::string_view port = target.substr(colon + 1);
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit)) return false;
  if (host.front() == '[') {
    return host.size() > 2 && host.back() == ']' && std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
             return hexValue(c) >= 0 || c == ':' || c == '.';
           });
  }
  return std::all_of(host.begin(), host.end(), [](char c) {
    return isAlpha(c) || isDigit(c) || std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
  });
}

// One of the request-target forms: "*", a path, a scheme and "://" (the absolute form of the
// URIs HTTP serves), or for CONNECT an authority. Anything else is no request a server would serve.
bool isRequestTarget(std::string_view method, std::string_view target) {
  if (target.empty() || hasControlByte(target, false)) return false;
  if (method == "CONNECT") return isAuthority(target);
  if (target == "*" || target.front() == '/') return true;
  if (!isAlpha(target.front())) return false;
  const std::size_t colon = target.find("://");
  if (colon == std::string_view::npos) return false;
  return std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon),
                     [&](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

bool hasFieldValueControlByte(std::string_view value) { return hasControlByte(value, true); }

std::string_view text(HTTP1ParseError error) {
  static constexpr std::array<std::string_view, 9> names{"headTooLarge",
                                                         "malformedStartLine",
                                                         "malformedHeader",
                                                         "invalidContentLength",
                                                         "unsupportedTransferEncoding",
                                                         "invalidChunk",
                                                         "bareLineEnding",
                                                         "foldedHeader",
                                                         "lengthWithTransferEncoding"};
  return names[static_cast<std::size_t>(error)];
}

std::string_view description(HTTP1ParseError error) {
  switch (error) {
    case HTTP1ParseError::headTooLarge: return "Its head or trailers are larger than 64 KB.";
    case HTTP1ParseError::malformedStartLine: return "Its first line is not an HTTP/1 request or status line.";
    case HTTP1ParseError::malformedHeader:
      return "A header line has no name, white space before its colon, no colon, or a control character.";
    case HTTP1ParseError::invalidContentLength: return "Its Content-Length is not one decimal number.";
    case HTTP1ParseError::unsupportedTransferEncoding: return "Its Transfer-Encoding does not end in chunked.";
    case HTTP1ParseError::invalidChunk: return "Its chunked body has a malformed chunk size or chunk ending.";
    case HTTP1ParseError::bareLineEnding: return "A line ends without CR LF.";
    case HTTP1ParseError::foldedHeader: return "A header is continued on a line starting with white space.";
    case HTTP1ParseError::lengthWithTransferEncoding: return "It has both Transfer-Encoding and Content-Length.";
  }
  return "It is not HTTP/1.";
}

std::optional<HTTP1Head::StartLine> HTTP1Head::StartLine::parse(std::string_view line, HTTP1Kind kind) {
  if (kind == HTTP1Kind::request) {
    std::array<std::string_view, 3> parts;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
      if (line[at] == ' ') {
        ++at;
        continue;
      }
      const std::size_t end = std::min(line.find(' ', at), line.size());
      if (count == parts.size()) return std::nullopt;
      parts[count++] = line.substr(at, end - at);
      at = end;
    }
    if (count != 3 || !isHTTPToken(parts[0]) || !isRequestTarget(parts[0], parts[1]) || !isHTTP1Version(parts[2])) {
      return std::nullopt;
    }
    return StartLine{Request{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])}};
  }
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view version = line.substr(0, first);
  const std::size_t second = line.find(' ', first + 1);
  const std::string_view status =
      line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  if (!isHTTP1Version(version)) return std::nullopt;
  if (status.size() != 3 || !isDigit(status[0]) || !isDigit(status[1]) || !isDigit(status[2])) return std::nullopt;
  const std::int64_t code = (status[0] - '0') * 100 + (status[1] - '0') * 10 + (status[2] - '0');
  if (code < 100) return std::nullopt;
  const std::string_view reason = second == std::string_view::npos ? std::string_view{} : line.substr(second + 1);
  return StartLine{Response{std::string(version), code, std::string(reason)}};
}

std::vector<std::string> HTTP1Head::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const HTTPHeader& header : headers) {
    if (header.isNamed(name)) out.push_back(header.value);
  }
  return out;
}

std::optional<std::string> HTTP1Head::firstValue(std::string_view name) const {
  for (const HTTPHeader& header : headers) {
    if (header.isNamed(name)) return header.value;
  }
  return std::nullopt;
}

bool HTTP1Head::isEventStream() const {
  const HTTPHeader* type = nullptr;
  for (const HTTPHeader& header : headers) {
    if (header.isNamed("Content-Type")) {
      type = &header;
      break;
    }
  }
  if (!type) return false;
  std::string_view value = type->value;
  const std::size_t start = value.find_first_not_of(';');
  if (start == std::string_view::npos) return false;
  value.remove_prefix(start);
  const std::string_view piece = trimmingHeaderWhitespace(value.substr(0, value.find(';')));
  if (lowercased(piece) != "text/event-stream") return false;
  for (const std::string& token : HTTPHeader::tokens("Content-Encoding", headers)) {
    if (token != "identity") return false;
  }
  return true;
}

ContentLength contentLength(const std::vector<std::string>& tokens) {
  const ContentLength invalid{std::nullopt, true};
  if (tokens.empty()) return {};
  const std::string& first = tokens.front();
  for (const std::string& token : tokens) {
    if (token != first) return invalid;
  }
  if (first.empty() || first.size() > 18) return invalid;
  std::int64_t value = 0;
  for (char c : first) {
    if (!isDigit(c)) return invalid;
    value = value * 10 + (c - '0');
  }
  return {value, false};
}

std::optional<std::int64_t> parseChunkSize(std::string_view line) {
  // Servers differ on white space before the size, on a size without digits and on extensions
  // holding control bytes; any of them would let the server see another chunk than we do.
  std::size_t digits = 0;
  std::int64_t value = 0;
  while (digits < line.size() && hexValue(line[digits]) >= 0) {
    if (digits == 15) return std::nullopt;
    value = value * 16 + hexValue(line[digits]);
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  std::string_view rest = line.substr(digits);
  if (rest.empty()) return value;
  const std::size_t semicolon = rest.find_first_not_of(" \t");
  if (semicolon == std::string_view::npos || rest[semicolon] != ';') return std::nullopt;
  for (char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return std::nullopt;
  }
  return value;
}

}  // namespace corvane
