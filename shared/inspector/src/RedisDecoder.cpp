#include "corvane/shared/inspector/RedisDecoder.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane::RedisDecoder {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Kind = Value::Kind;

constexpr std::string_view hidden = "(hidden)";
constexpr std::size_t commandTextLimit = 401;

Parse incomplete() { return Parse{Parse::Outcome::incomplete, {}, 0}; }
Parse invalid() { return Parse{Parse::Outcome::invalid, {}, 0}; }

// An optional sign, then at least one digit, in 64 bits.
std::optional<std::int64_t> decimal(Bytes line) {
  std::size_t i = 0;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    negative = line[i] == '-';
    ++i;
  }
  if (i == line.size()) return std::nullopt;
  // Up to 18 digits cannot leave 64 bits: the usual lengths and counts take this path.
  if (line.size() - i <= 18) {
    std::int64_t value = 0;
    for (; i < line.size(); ++i) {
      const unsigned digit = static_cast<unsigned>(line[i]) - '0';
      if (digit > 9) return std::nullopt;
      value = value * 10 + digit;
    }
    return negative ? -value : value;
  }
  // Accumulated as a negative number so that the smallest 64-bit value fits.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (; i < line.size(); ++i) {
    const std::uint8_t c = line[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  return value;
}

std::string lineText(Bytes line) {
  const bool ascii = std::all_of(line.begin(), line.end(), [](std::uint8_t b) { return b < 0x80; });
  if (ascii) return std::string(reinterpret_cast<const char*>(line.data()), line.size());
  return utf8Repaired(line);
}

bool equalsIgnoringCase(const Value& value, std::string_view word) {
  if (value.kind != Kind::bulk || value.isNull || value.bytes.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    std::uint8_t c = value.bytes[i];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c != static_cast<std::uint8_t>(word[i])) return false;
  }
  return true;
}

// Which arguments of a command carry a password, so that its text never shows one.
// Empty for the commands that carry none, which keeps the common path free of allocations.
std::vector<bool> secretArguments(const std::vector<Value>& args) {
  std::vector<bool> secret;
  const std::size_t n = args.size();
  auto hide = [&](std::size_t i) {
    if (secret.empty()) secret.assign(n, false);
    if (i < n) secret[i] = true;
  };
  if (equalsIgnoringCase(args[0], "AUTH")) {
    // AUTH password, or AUTH username password.
    if (n >= 2) hide(n - 1);
  } else if (equalsIgnoringCase(args[0], "HELLO")) {
    for (std::size_t i = 1; i < n; ++i) {
      if (equalsIgnoringCase(args[i], "AUTH")) {
        hide(i + 2);
        i += 2;
      }
    }
  } else if (equalsIgnoringCase(args[0], "MIGRATE")) {
    // The options follow host, port, key, database and time-out; the keys after KEYS are names.
    for (std::size_t i = 6; i < n; ++i) {
      if (equalsIgnoringCase(args[i], "KEYS")) break;
      if (equalsIgnoringCase(args[i], "AUTH")) {
        hide(i + 1);
        i += 1;
      } else if (equalsIgnoringCase(args[i], "AUTH2")) {
        hide(i + 2);
        i += 2;
      }
    }
  } else if (equalsIgnoringCase(args[0], "ACL") && n >= 2 && equalsIgnoringCase(args[1], "SETUSER")) {
    // Rules ">password" and "<password" name a password in clear.
    for (std::size_t i = 3; i < n; ++i) {
      const Value& rule = args[i];
      if (rule.kind == Kind::bulk && !rule.bytes.empty() && (rule.bytes[0] == '>' || rule.bytes[0] == '<')) hide(i);
    }
  } else if (equalsIgnoringCase(args[0], "CONFIG") && n >= 2 && equalsIgnoringCase(args[1], "SET")) {
    for (std::size_t i = 2; i + 1 < n; i += 2) {
      if (equalsIgnoringCase(args[i], "REQUIREPASS") || equalsIgnoringCase(args[i], "MASTERAUTH")) hide(i + 1);
    }
  }
  return secret;
}

std::string byteCount(const Value& value) { return std::to_string(value.bytes.size()); }

// Scalars in a UTF-8 text: the characters a part counts towards the command text's limit.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

bool Value::operator==(const Value& other) const {
  return kind == other.kind && text == other.text &&
         std::equal(bytes.begin(), bytes.end(), other.bytes.begin(), other.bytes.end()) && isNull == other.isNull &&
         boolean == other.boolean && elements == other.elements;
}

std::optional<std::pair<Bytes, std::int64_t>> readLine(Bytes bytes, std::int64_t from) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t at = std::max<std::int64_t>(from, 0);
  while (at < size) {
    const auto* cr =
        static_cast<const std::uint8_t*>(std::memchr(bytes.data() + at, '\r', static_cast<std::size_t>(size - at)));
    if (cr == nullptr) return std::nullopt;
    const std::int64_t position = cr - bytes.data();
    if (position + 1 >= size) return std::nullopt;
    if (bytes[static_cast<std::size_t>(position + 1)] == '\n') {
      return std::pair{bytes.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(position - from)),
                       position + 2};
    }
    at = position + 1;
  }
  return std::nullopt;
}

namespace {

using Outcome = Parse::Outcome;

// One item at `at` parsed into `v` (a fresh value), with `next` after it: the elements of an
// aggregate are parsed straight into their place in the list.
Outcome parseInto(Bytes bytes, std::int64_t at, int depth, Value& v, std::int64_t& next) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (depth > maximumDepth) return Outcome::invalid;
  if (at < 0 || at >= size) return Outcome::incomplete;
  const std::uint8_t type = bytes[static_cast<std::size_t>(at)];
  const auto found = readLine(bytes, at + 1);
  if (!found) return size - at <= maximumLine ? Outcome::incomplete : Outcome::invalid;
  const auto [line, afterLine] = *found;
  next = afterLine;
  switch (type) {
    case '+':
      v.kind = Kind::simple;
      v.text = lineText(line);
      return Outcome::value;
    case '-':
      v.kind = Kind::error;
      v.text = lineText(line);
      return Outcome::value;
    case ',':
      v.kind = Kind::doubleValue;
      v.text = lineText(line);
      return Outcome::value;
    case '(':
      v.kind = Kind::bigNumber;
      v.text = lineText(line);
      return Outcome::value;
    case ':':
      if (!decimal(line)) return Outcome::invalid;
      v.kind = Kind::integer;
      v.text = lineText(line);
      return Outcome::value;
    case '_': v.kind = Kind::null; return Outcome::value;
    case '#':
      if (line.size() != 1 || (line[0] != 't' && line[0] != 'f')) return Outcome::invalid;
      v.kind = Kind::boolean;
      v.boolean = line[0] == 't';
      return Outcome::value;
    case '$':
    case '!':
    case '=': {
      const auto n = decimal(line);
      if (!n || *n < -1 || *n > maximumBulk) return Outcome::invalid;
      v.kind = type == '$' ? Kind::bulk : type == '!' ? Kind::blobError : Kind::verbatim;
      if (*n == -1) {
        if (type != '$') return Outcome::invalid;
        v.isNull = true;
        return Outcome::value;
      }
      if (size - afterLine < *n + 2) return Outcome::incomplete;
      const auto payloadEnd = static_cast<std::size_t>(afterLine + *n);
      if (bytes[payloadEnd] != '\r' || bytes[payloadEnd + 1] != '\n') return Outcome::invalid;
      v.bytes = bytes.subspan(static_cast<std::size_t>(afterLine), static_cast<std::size_t>(*n));
      next = afterLine + *n + 2;
      return Outcome::value;
    }
    case '*':
    case '%':
    case '~':
    case '>':
    case '|': {
      const auto n = decimal(line);
      if (!n || *n < -1 || *n > maximumCount) return Outcome::invalid;
      if (*n == -1) {
        if (type != '*') return Outcome::invalid;
        v.kind = Kind::array;
        v.isNull = true;
        return Outcome::value;
      }
      const std::int64_t count = (type == '%' || type == '|') ? *n * 2 : *n;
      // Every element takes at least three bytes, so a count beyond what is left cannot finish yet.
      v.elements.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, (size - afterLine) / 3 + 1)));
      std::int64_t position = afterLine;
      for (std::int64_t i = 0; i < count; ++i) {
        const Outcome element = parseInto(bytes, position, depth + 1, v.elements.emplace_back(), position);
        if (element != Outcome::value) return element;
      }
      if (type == '|') {
        // The attribute is dropped: the item after it stands in its place.
        v = Value{};
        return parseInto(bytes, position, depth + 1, v, next);
      }
      v.kind = type == '*' ? Kind::array : type == '%' ? Kind::map : type == '~' ? Kind::set : Kind::push;
      next = position;
      return Outcome::value;
    }
    default: return Outcome::invalid;
  }
}

}  // namespace

Parse parse(Bytes bytes, std::int64_t at, int depth) {
  Parse out{Outcome::value, {}, 0};
  out.outcome = parseInto(bytes, at, depth, out.value, out.next);
  if (out.outcome != Outcome::value) {
    out.value = Value{};
    out.next = 0;
  }
  return out;
}

Parse parseInline(Bytes bytes, std::int64_t at) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  const auto found = readLine(bytes, at);
  if (!found) return size - at <= maximumLine ? incomplete() : invalid();
  const auto [line, next] = *found;
  Parse out{Parse::Outcome::value, {}, next};
  out.value.kind = Kind::array;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t b = line[i];
    if (b < 32 && b != '\t') return invalid();
    if (b == ' ' || b == '\t') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') {
      if (line[j] < 32) return invalid();
      ++j;
    }
    Value piece;
    piece.kind = Kind::bulk;
    piece.bytes = line.subspan(i, j - i);
    out.value.elements.push_back(std::move(piece));
    i = j;
  }
  return out;
}

WireDecodeResult decode(Bytes bytes, bool client) {
  WireDecodeResult result;
  const auto size = static_cast<std::int64_t>(bytes.size());
  // Commands and replies of small values take some tens of bytes. Room for one every 16 bytes
  // spares the list's regrowth (each a copy of megabytes for a full capture); the room never used
  // is address space, not memory written.
  result.messages.reserve(bytes.size() / 16);
  std::int64_t position = 0;
  while (position < size) {
    const std::uint8_t first = bytes[static_cast<std::size_t>(position)];
    const bool resp = !client || typeBytes.find(static_cast<char>(first)) != std::string_view::npos;
    Parse p = resp ? parse(bytes, position, 0) : parseInline(bytes, position);
    if (p.outcome != Parse::Outcome::value) {
      result.consumed = position;
      result.invalid = p.outcome == Parse::Outcome::invalid;
      return result;
    }
    WireMessage message;
    message.start = position;
    message.length = p.next - position;
    if (client) {
      message.text = commandText(p.value);
      message.tone = WireMessage::Tone::command;
    } else {
      message.text = replyText(p.value);
      const bool failure = p.value.kind == Kind::error || p.value.kind == Kind::blobError;
      message.tone = failure ? WireMessage::Tone::error : WireMessage::Tone::reply;
    }
    result.messages.push_back(std::move(message));
    position = p.next;
  }
  result.consumed = size;
  return result;
}

std::pair<WireDecodeResult, WireDecodeResult> decodeBoth(Bytes sent, Bytes received) {
  return {decode(sent, true), decode(received, false)};
}

std::string commandText(const Value& value) {
  if (value.kind != Kind::array || value.isNull || value.elements.empty()) return replyText(value);
  const auto& args = value.elements;
  const std::vector<bool> secret = secretArguments(args);
  std::string out;
  std::size_t total = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Value& arg = args[i];
    if (i > 0) out += ' ';
    const std::size_t partStart = out.size();
    if (!secret.empty() && secret[i]) {
      // An ACL rule keeps its sign, so the row still says a password was added or removed.
      if (equalsIgnoringCase(args[0], "ACL")) out += static_cast<char>(arg.bytes[0]);
      out += hidden;
    } else {
      switch (arg.kind) {
        case Kind::bulk:
          if (arg.isNull) {
            out += "nil";
          } else {
            WireMessage::appendRender(out, arg.bytes, 120);
            // The command name reads in capitals.
            if (i == 0) {
              for (std::size_t c = partStart; c < out.size(); ++c) {
                if (out[c] >= 'a' && out[c] <= 'z') out[c] = static_cast<char>(out[c] - 'a' + 'A');
              }
            }
          }
          break;
        case Kind::array: out += arg.isNull ? "nil" : listText(arg.elements); break;
        case Kind::null: out += "nil"; break;
        case Kind::simple:
        case Kind::integer:
        case Kind::doubleValue:
        case Kind::bigNumber: out += arg.text; break;
        case Kind::error: out += "-" + arg.text; break;
        case Kind::set:
        case Kind::push: out += listText(arg.elements); break;
        case Kind::map: out += mapText(arg.elements); break;
        case Kind::blobError:
        case Kind::verbatim:
        case Kind::boolean: out += replyText(arg); break;
      }
    }
    total += characters(std::string_view(out).substr(partStart)) + 1;
    if (total >= commandTextLimit) {
      out += " ... (" + std::to_string(args.size()) + " arguments)";
      break;
    }
  }
  return out;
}

std::string replyText(const Value& v) {
  switch (v.kind) {
    case Kind::simple: return "+" + v.text;
    case Kind::error: return "-" + v.text;
    case Kind::integer: return ":" + v.text;
    case Kind::bulk: {
      if (v.isNull) return "$-1 (nil)";
      std::string text = "$" + byteCount(v) + " ";
      WireMessage::appendRender(text, v.bytes, 200);
      return text;
    }
    case Kind::blobError: return "!" + byteCount(v) + " " + WireMessage::render(v.bytes, 200);
    case Kind::verbatim:
      return "=" + byteCount(v) + " " + WireMessage::render(v.bytes.size() >= 5 ? v.bytes.subspan(4) : v.bytes, 200);
    case Kind::array:
      if (v.isNull) return "*-1 (nil)";
      return "*" + std::to_string(v.elements.size()) + " " + listText(v.elements);
    case Kind::set: return "~" + std::to_string(v.elements.size()) + " " + listText(v.elements);
    case Kind::push: return ">" + std::to_string(v.elements.size()) + " " + listText(v.elements);
    case Kind::map: return "%" + std::to_string(v.elements.size() / 2) + " " + mapText(v.elements);
    case Kind::doubleValue: return "," + v.text;
    case Kind::boolean: return v.boolean ? "#t" : "#f";
    case Kind::bigNumber: return "(" + v.text;
    case Kind::null: return "_ (null)";
  }
  return {};
}

std::string elementText(const Value& v) {
  switch (v.kind) {
    case Kind::simple:
    case Kind::integer:
    case Kind::doubleValue:
    case Kind::bigNumber: return v.text;
    case Kind::error: return "-" + v.text;
    case Kind::bulk: return v.isNull ? "nil" : WireMessage::render(v.bytes, 80);
    case Kind::array: return v.isNull ? "nil" : listText(v.elements);
    case Kind::set:
    case Kind::push: return listText(v.elements);
    case Kind::map: return mapText(v.elements);
    case Kind::null: return "nil";
    case Kind::blobError:
    case Kind::verbatim:
    case Kind::boolean: return replyText(v);
  }
  return {};
}

std::string listText(const std::vector<Value>& elements) {
  std::string out = "[";
  const std::size_t shown = std::min<std::size_t>(elements.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += elementText(elements[i]);
  }
  if (elements.size() > 10) out += ", ...";
  out += "]";
  return out;
}

std::string mapText(const std::vector<Value>& elements) {
  std::string out = "{";
  const std::size_t shown = std::min<std::size_t>(elements.size(), 20);
  for (std::size_t i = 0; i < shown; i += 2) {
    if (i > 0) out += ", ";
    out += elementText(elements[i]);
    out += ": ";
    if (i + 1 < shown) out += elementText(elements[i + 1]);
  }
  if (elements.size() > 20) out += ", ...";
  out += "}";
  return out;
}

}  // namespace corvane::RedisDecoder
