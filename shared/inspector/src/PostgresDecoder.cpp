#include "corvane/shared/inspector/PostgresDecoder.hpp"

#include <map>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane::PostgresDecoder {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Tone = WireMessage::Tone;

std::uint32_t word(Bytes bytes, std::int64_t at) {
  const auto* p = bytes.data() + at;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::string stringOrEmpty(WireReader& r) { return r.cString().value_or(""); }

std::string portalText(std::string_view name) {
  return name.empty() ? std::string("unnamed portal") : "portal " + std::string(name);
}

// The first line break of `text` at or after `at` that splits a query into lines, and its length.
std::pair<std::size_t, std::size_t> nextBreak(std::string_view text, std::size_t at) {
  for (std::size_t i = at; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return {i, 1};
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return {i, 2};
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      return {i, 3};
    }
  }
  return {text.size(), 0};
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t'; }

std::string authenticationText(WireReader& r) {
  const std::uint32_t code = r.uint32BE().value_or(99);
  switch (code) {
    case 0: return "Authentication OK";
    case 2: return "Authentication: Kerberos V5";
    case 3: return "Authentication: cleartext password requested";
    case 5: return "Authentication: MD5 password requested";
    case 7: return "Authentication: GSSAPI";
    case 8: return "Authentication: GSSAPI continue";
    case 9: return "Authentication: SSPI";
    case 10: {
      std::string names;
      while (auto name = r.cString()) {
        if (name->empty()) break;
        if (!names.empty()) names += ", ";
        names += *name;
      }
      return "Authentication: SASL " + names;
    }
    case 11: return "Authentication: SASL continue";
    case 12: return "Authentication: SASL final";
    default: return "Authentication request " + std::to_string(code);
  }
}

std::string fieldsText(WireReader& r, std::string_view fallback) {
  std::map<char, std::string> fields;
  while (const auto type = r.uint8()) {
    if (*type == 0) break;
    auto value = r.cString();
    if (!value) break;
    fields[static_cast<char>(*type)] = std::move(*value);
  }
  std::string text = fields.contains('V') ? fields['V'] : fields.contains('S') ? fields['S'] : std::string(fallback);
  if (fields.contains('C')) text += " " + fields['C'];
  text += ": " + fields['M'];
  return text;
}

std::string rowDescriptionText(WireReader& r) {
  const std::uint16_t count = r.uint16BE().value_or(0);
  std::string names;
  for (std::uint16_t i = 0; i < count; ++i) {
    auto name = r.cString();
    if (!name || !r.skip(18)) break;
    if (!names.empty()) names += ", ";
    names += *name;
  }
  return "RowDescription: " + (names.empty() ? std::string("no columns") : names);
}

std::string bindText(WireReader& r) {
  const std::string portal = stringOrEmpty(r);
  const std::string statement = stringOrEmpty(r);
  const std::uint16_t codeCount = r.uint16BE().value_or(0);
  std::vector<std::uint16_t> codes;
  codes.reserve(codeCount);
  for (std::uint16_t i = 0; i < codeCount; ++i) codes.push_back(r.uint16BE().value_or(0));
  const std::uint16_t parameters = r.uint16BE().value_or(0);
  std::vector<std::string> texts;
  for (std::uint16_t i = 0; i < parameters && r.remaining() >= 4; ++i) {
    const auto length = static_cast<std::int32_t>(*r.uint32BE());
    if (length < 0) {
      texts.emplace_back("NULL");
      continue;
    }
    const Bytes value = r.bytes(length).value_or(Bytes{});
    const std::uint16_t code = codes.size() == 1 ? codes[0] : i < codes.size() ? codes[i] : 0;
    if (code == 1) {
      texts.push_back("<" + std::to_string(value.size()) + " bytes binary>");
    } else {
      texts.push_back("'" + WireMessage::render(value, 60) + "'");
    }
  }
  std::string text = "Bind " + portalText(portal) + " to " + statementName(statement);
  if (!texts.empty()) {
    text += ": (";
    for (std::size_t i = 0; i < texts.size() && i < 12; ++i) text += (i ? ", " : "") + texts[i];
    if (texts.size() > 12) text += ", ...";
    text += ")";
  }
  return text;
}

}  // namespace

std::string statementName(std::string_view name) {
  return name.empty() ? std::string("unnamed statement") : "statement " + std::string(name);
}

std::string collapsedText(std::string_view text) {
  std::string joined;
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto [lineEnd, breakLength] = nextBreak(text, at);
    std::size_t b = at;
    std::size_t e = lineEnd;
    while (b < e && isSpace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && isSpace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (e > b) {
      if (!joined.empty()) joined += ' ';
      joined.append(text.substr(b, e - b));
    }
    if (breakLength == 0) break;
    at = lineEnd + breakLength;
  }
  return WireMessage::render(std::span(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size()), 400);
}

std::string dataRowText(WireReader r) {
  const std::uint16_t count = r.uint16BE().value_or(0);
  std::string text;
  std::uint16_t shown = 0;
  bool more = false;
  for (std::uint16_t i = 0; i < count && r.remaining() >= 4; ++i) {
    const auto length = static_cast<std::int32_t>(*r.uint32BE());
    std::string value;
    if (length < 0) {
      value = "NULL";
    } else {
      value = WireMessage::render(r.bytes(length).value_or(Bytes{}), 40);
    }
    if (shown == 12) {
      more = true;
      break;
    }
    if (shown) text += " | ";
    text += value;
    ++shown;
  }
  if (more) text += " | ...";
  return text.empty() ? "(no columns)" : text;
}

void flushDataRows(std::optional<DataRowRun>& run, std::vector<WireMessage>& into) {
  if (!run) return;
  std::string text =
      run->count == 1 ? "DataRow: " + run->first : "DataRow x " + std::to_string(run->count) + ", first: " + run->first;
  into.push_back({run->start, run->end - run->start, std::move(text), Tone::reply});
  run.reset();
}

MessageText clientMessageText(std::uint8_t type, WireReader r) {
  switch (type) {
    case 'Q': {
      const std::string query = utf8Repaired(r.rest());
      // The query ends at its zero byte.
      return {"Query: " + collapsedText(std::string_view(query).substr(0, query.find('\0'))), Tone::command};
    }
    case 'P': {
      const std::string name = stringOrEmpty(r);
      const std::string query = stringOrEmpty(r);
      return {"Parse " + statementName(name) + ": " + collapsedText(query), Tone::command};
    }
    case 'B': return {bindText(r), Tone::command};
    case 'E': {
      std::string text = "Execute " + portalText(stringOrEmpty(r));
      if (const auto limit = r.uint32BE(); limit && static_cast<std::int32_t>(*limit) >= 1) {
        text += ", max " + std::to_string(static_cast<std::int32_t>(*limit)) + " rows";
      }
      return {text, Tone::command};
    }
    case 'D': {
      const auto kind = r.uint8();
      const std::string name = stringOrEmpty(r);
      return {"Describe " + (kind == 'P' ? portalText(name) : statementName(name)), Tone::command};
    }
    case 'C': {
      const auto kind = r.uint8();
      const std::string name = stringOrEmpty(r);
      return {kind == 'P' ? "Close portal " + name : "Close " + statementName(name), Tone::command};
    }
    case 'S': return {"Sync", Tone::command};
    case 'H': return {"Flush", Tone::command};
    case 'X': return {"Terminate", Tone::command};
    case 'd': return {"CopyData " + std::to_string(r.remaining()) + " bytes", Tone::command};
    case 'c': return {"CopyDone", Tone::command};
    case 'f': return {"CopyFail: " + stringOrEmpty(r), Tone::error};
    case 'F': return {"FunctionCall", Tone::command};
    case 'p': return {"Password or SASL response (hidden), " + std::to_string(r.remaining()) + " bytes", Tone::command};
    default: return {"Message " + std::string(1, static_cast<char>(type)), Tone::command};
  }
}

MessageText serverMessageText(std::uint8_t type, WireReader r) {
  switch (type) {
    case 'R': return {authenticationText(r), Tone::reply};
    case 'S': {
      const std::string name = stringOrEmpty(r);
      const std::string value = stringOrEmpty(r);
      return {"ParameterStatus " + name + " = " + value, Tone::info};
    }
    case 'K': {
      const auto pid = r.uint32BE();
      return {"BackendKeyData pid " + (pid ? std::to_string(*pid) : std::string("?")), Tone::info};
    }
    case 'Z': {
      const auto status = r.uint8();
      const char* state = status == 'I'   ? "idle"
                          : status == 'T' ? "in transaction"
                          : status == 'E' ? "failed transaction"
                                          : "?";
      return {"ReadyForQuery (" + std::string(state) + ")", Tone::reply};
    }
    case 'T': return {rowDescriptionText(r), Tone::reply};
    case 'C': return {"CommandComplete " + stringOrEmpty(r), Tone::reply};
    case 'E': return {fieldsText(r, "ERROR"), Tone::error};
    case 'N': return {fieldsText(r, "NOTICE"), Tone::info};
    case '1': return {"ParseComplete", Tone::reply};
    case '2': return {"BindComplete", Tone::reply};
    case '3': return {"CloseComplete", Tone::reply};
    case 'n': return {"NoData", Tone::reply};
    case 's': return {"PortalSuspended", Tone::reply};
    case 'I': return {"EmptyQueryResponse", Tone::reply};
    case 't': return {"ParameterDescription, " + std::to_string(r.uint16BE().value_or(0)) + " parameters", Tone::reply};
    case 'A': {
      r.skip(4);
      const std::string channel = stringOrEmpty(r);
      const std::string payload = stringOrEmpty(r);
      return {"Notification " + channel + ": " + payload, Tone::info};
    }
    case 'G': return {"CopyInResponse", Tone::reply};
    case 'H': return {"CopyOutResponse", Tone::reply};
    case 'W': return {"CopyBothResponse", Tone::reply};
    case 'd': return {"CopyData " + std::to_string(r.remaining()) + " bytes", Tone::reply};
    case 'c': return {"CopyDone", Tone::reply};
    case 'v': return {"NegotiateProtocolVersion", Tone::info};
    default: return {"Message " + std::string(1, static_cast<char>(type)), Tone::reply};
  }
}

ClientSide describeClient(Bytes bytes) {
  ClientSide out;
  auto& result = out.result;
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 0;
  bool untyped = true;
  while (position < size) {
    const std::int64_t left = size - position;
    if (untyped) {
      if (left < 8) break;
      const std::int64_t length = word(bytes, position);
      const std::uint32_t code = word(bytes, position + 4);
      if (length < untypedMinimum || length > untypedMaximum) {
        result.invalid = true;
        break;
      }
      if (length > left) break;
      WireReader body(bytes, position + 8, position + length);
      std::string text;
      if (code == cancelRequest) {
        const auto pid = body.uint32BE();
        text = "CancelRequest for backend " + (pid ? std::to_string(*pid) : std::string("?"));
      } else if (code == sslRequest || code == gssEncRequest) {
        text = code == sslRequest ? "SSLRequest" : "GSSENCRequest";
        ++out.encryptionRequests;
      } else if (code == startupV30 || code == startupV32) {
        text = code == startupV30 ? "Startup v3.0" : "Startup v3.2";
        while (auto name = body.cString()) {
          if (name->empty()) break;
          auto value = body.cString();
          if (!value) break;
          text += " " + *name + "=" + *value;
        }
        untyped = false;
      } else {
        result.invalid = true;
        break;
      }
      result.messages.push_back({position, length, std::move(text), Tone::command});
      position += length;
      continue;
    }
    if (left < 5) break;
    const std::uint8_t type = bytes[static_cast<std::size_t>(position)];
    const std::int64_t length = word(bytes, position + 1);
    if (length < 4 || length > typedMaximum ||
        typeBytesClient.find(static_cast<char>(type)) == std::string_view::npos) {
      result.invalid = true;
      break;
    }
    if (1 + length > left) break;
    MessageText m = clientMessageText(type, WireReader(bytes, position + 5, position + 1 + length));
    result.messages.push_back({position, 1 + length, std::move(m.text), m.tone});
    position += 1 + length;
  }
  result.consumed = position;
  return out;
}

WireDecodeResult describeServer(Bytes bytes, int encryptionRequests) {
  WireDecodeResult result;
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 0;
  int pending = encryptionRequests;
  while (pending > 0 && position < size) {
    const std::uint8_t b = bytes[static_cast<std::size_t>(position)];
    const char* text = b == 'S'   ? "SSL accepted, TLS follows"
                       : b == 'G' ? "GSS encryption accepted"
                       : b == 'N' ? "Encryption refused, plaintext follows"
                                  : nullptr;
    if (text == nullptr) {
      pending = 0;
      break;
    }
    result.messages.push_back({position, 1, text, Tone::reply});
    ++position;
    --pending;
  }
  std::optional<DataRowRun> run;
  while (position < size) {
    const std::int64_t left = size - position;
    if (left < 5) break;
    const std::uint8_t type = bytes[static_cast<std::size_t>(position)];
    const std::int64_t length = word(bytes, position + 1);
    if (length < 4 || length > typedMaximum ||
        typeBytesServer.find(static_cast<char>(type)) == std::string_view::npos) {
      result.invalid = true;
      break;
    }
    if (1 + length > left) break;
    const std::int64_t end = position + 1 + length;
    const WireReader payload(bytes, position + 5, end);
    if (type == 'D') {
      if (run) {
        ++run->count;
        run->end = end;
      } else {
        run = DataRowRun{position, end, 1, dataRowText(payload)};
      }
    } else {
      flushDataRows(run, result.messages);
      MessageText m = serverMessageText(type, payload);
      result.messages.push_back({position, end - position, std::move(m.text), m.tone});
    }
    position = end;
  }
  flushDataRows(run, result.messages);
  result.consumed = position;
  return result;
}

}  // namespace corvane::PostgresDecoder
