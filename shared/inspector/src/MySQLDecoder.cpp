#include "corvane/shared/inspector/MySQLDecoder.hpp"

#include <algorithm>
#include <cstdio>

#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/PostgresDecoder.hpp"

namespace corvane::MySQLDecoder {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Tone = WireMessage::Tone;

constexpr std::uint8_t comQuit = 0x01;
constexpr std::uint8_t comStmtPrepare = 0x16;
constexpr std::uint8_t comStmtExecute = 0x17;
constexpr std::uint8_t comStmtSendLongData = 0x18;
constexpr std::uint8_t comStmtClose = 0x19;
constexpr std::int64_t splitLength = 0xFF'FFFF;
constexpr std::uint64_t largestString = 16'777'216;

std::string statementID(Bytes payload) {
  WireReader r(payload, 1);
  const auto id = r.uintLE(4);
  return id ? std::to_string(*id) : "?";
}

// One of a column definition's length-encoded strings; a lone 0xFB stands for none.
void skipLengthEncodedString(WireReader& r) {
  if (r.remaining() >= 1) {
    const auto at = r.position();
    if (*r.uint8() == 0xFB) return;
    r.setPosition(at);
  }
  if (const auto length = r.lengthEncoded()) r.skip(static_cast<std::int64_t>(std::min(*length, largestString)));
}

std::string columnName(Bytes payload) {
  WireReader r(payload);
  for (int i = 0; i < 4; ++i) skipLengthEncodedString(r);
  const auto length = r.lengthEncoded();
  if (!length || *length > largestString - 1) return "?";
  const auto name = r.bytes(static_cast<std::int64_t>(*length));
  return name ? utf8Repaired(*name) : "?";
}

enum class Phase : std::uint8_t { greeting, authentication, commands };
enum class Stage : std::uint8_t { columns, afterColumns, rows };

struct ResultSet {
  std::int64_t headerStart = 0;
  std::uint64_t expected = 0;
  std::vector<std::string> columns;
  bool binary = false;
  Stage stage = Stage::columns;
  std::int64_t rows = 0;
  std::optional<std::string> first;
};

}  // namespace

Framing packets(Bytes bytes) {
  Framing out;
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 0;
  while (true) {
    Packet packet;
    packet.start = position;
    std::int64_t at = position;
    bool complete = false;
    bool firstPart = true;
    while (true) {
      if (size - at < 4) break;
      const std::int64_t length = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
      if (firstPart) packet.sequence = bytes[static_cast<std::size_t>(at + 3)];
      firstPart = false;
      if (size - at - 4 < length) break;
      packet.payload.insert(packet.payload.end(), bytes.begin() + at + 4, bytes.begin() + at + 4 + length);
      at += 4 + length;
      if (length < splitLength) {
        complete = true;
        break;
      }
    }
    if (!complete) break;
    packet.end = at;
    position = at;
    out.packets.push_back(std::move(packet));
  }
  out.offset = position;
  return out;
}

std::string collapsedText(Bytes payload, std::int64_t from) {
  const auto start =
      static_cast<std::size_t>(std::clamp<std::int64_t>(from, 0, static_cast<std::int64_t>(payload.size())));
  return PostgresDecoder::collapsedText(utf8Repaired(payload.subspan(start)));
}

std::string commandText(Bytes payload, std::uint32_t capabilities) {
  if (payload.empty()) return "Command 0x00, 0 bytes";
  switch (payload[0]) {
    case 0x01: return "Quit";
    case 0x02: return "Use " + WireMessage::render(payload.subspan(1), 200);
    case 0x03: {
      std::int64_t from = 1;
      if (capabilities & clientQueryAttributes) {
        WireReader r(payload, 1);
        if (r.lengthEncoded() == 0u && r.lengthEncoded()) from = r.position();
      }
      return "Query: " + collapsedText(payload, from);
    }
    case 0x04: {
      WireReader r(payload, 1);
      return "Field list " + r.cString().value_or("");
    }
    case 0x09: return "Statistics";
    case 0x0E: return "Ping";
    case 0x11: return "Change user";
    case 0x16: return "Prepare: " + collapsedText(payload, 1);
    case 0x17: return "Execute statement " + statementID(payload);
    case 0x18: return "Send long data";
    case 0x19: return "Close statement " + statementID(payload);
    case 0x1A: return "Reset statement " + statementID(payload);
    case 0x1F: return "Reset connection";
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "Command 0x%02x, %d bytes", payload[0], static_cast<int>(payload.size()));
      return text;
    }
  }
}

std::string loginText(Bytes payload, std::uint32_t capabilities) {
  WireReader r(payload, 32);
  const std::string user = r.cString().value_or("");
  // The authentication response is passed over unread. When it cannot be, nothing after it is
  // read either, so that its bytes never show as a database name.
  bool skipped = false;
  if (capabilities & clientPluginAuthLenencClientData) {
    const auto length = r.lengthEncoded();
    skipped = length && *length <= largestString && r.skip(static_cast<std::int64_t>(*length));
  } else if (capabilities & clientSecureConnection) {
    const auto length = r.uint8();
    skipped = length && r.skip(*length);
  } else {
    skipped = r.cString().has_value();
  }
  std::optional<std::string> database;
  if (skipped && (capabilities & clientConnectWithDB)) database = r.cString();
  std::string text = "Login user=" + user;
  if (database && !database->empty()) text += " database=" + *database;
  return text;
}

std::string errorText(Bytes payload) {
  WireReader r(payload, 1);
  const auto code = r.uintLE(2);
  std::string text = "ERR " + (code ? std::to_string(*code) : std::string("?"));
  if (r.remaining() >= 6 && payload[static_cast<std::size_t>(r.position())] == '#') {
    r.skip(1);
    const auto state = *r.bytes(5);
    text += " (" + utf8Repaired(state) + ")";
  }
  return text + ": " + WireMessage::render(r.rest(), 200);
}

std::string okText(Bytes payload) {
  WireReader r(payload, 1);
  const std::uint64_t affected = r.lengthEncoded().value_or(0);
  const auto id = r.lengthEncoded();
  std::string text = "OK, " + std::to_string(affected) + (affected == 1 ? " row" : " rows") + " affected";
  if (id && *id != 0) text += ", insert id " + std::to_string(*id);
  return text;
}

std::string rowText(Bytes payload) {
  WireReader r(payload);
  std::string text;
  for (int i = 0; i < 12 && r.remaining() > 0; ++i) {
    std::string value;
    if (payload[static_cast<std::size_t>(r.position())] == 0xFB) {
      r.skip(1);
      value = "NULL";
    } else {
      const auto length = r.lengthEncoded();
      if (!length) break;
      const auto bytes = r.bytes(static_cast<std::int64_t>(std::min(*length, largestString)));
      if (!bytes) break;
      value = WireMessage::render(*bytes, 40);
    }
    if (i) text += " | ";
    text += value;
  }
  return text;
}

std::string resultSetText(const std::vector<std::string>& columns, std::int64_t rows,
                          const std::optional<std::string>& first, bool complete) {
  std::string text = "Result set (";
  for (std::size_t i = 0; i < columns.size() && i < 12; ++i) text += (i ? ", " : "") + columns[i];
  if (columns.size() > 12) text += ", ...";
  text += "), " + std::to_string(rows) + (rows == 1 ? " row" : " rows");
  if (!complete) text += " so far";
  if (first) text += ", first: " + *first;
  return text;
}

ClientSide describeClient(Bytes sent) {
  ClientSide out;
  Framing framing = packets(sent);
  bool loggedIn = false;
  for (const Packet& p : framing.packets) {
    const auto n = static_cast<std::int64_t>(p.payload.size());
    std::string text;
    if (p.sequence == 0 && n > 0) {
      text = commandText(p.payload, out.capabilities);
      const std::uint8_t command = p.payload[0];
      if (command != comQuit && command != comStmtSendLongData && command != comStmtClose)
        out.commands.push_back(command);
    } else if (loggedIn || n < 32) {
      text = "Auth data (hidden), " + std::to_string(n) + " bytes";
    } else {
      out.capabilities = static_cast<std::uint32_t>(*WireReader(p.payload).uintLE(4));
      if (n == 32 && (out.capabilities & clientSSL)) {
        text = "SSL request, TLS follows";
      } else {
        text = loginText(p.payload, out.capabilities);
        loggedIn = true;
      }
    }
    out.result.messages.push_back({p.start, p.end - p.start, std::move(text), Tone::command});
  }
  out.result.consumed = framing.offset;
  return out;
}

WireDecodeResult describeServer(Bytes received, const std::vector<std::uint8_t>& commands, std::uint32_t capabilities) {
  WireDecodeResult result;
  auto& messages = result.messages;
  const Framing framing = packets(received);
  Phase phase = Phase::greeting;
  std::size_t next = 0;
  std::uint8_t serverHighByte = 0;
  std::int64_t skipping = 0;
  std::optional<ResultSet> set;
  auto deprecateEOF = [&] { return (capabilities & clientDeprecateEOF) && (serverHighByte & 0x01); };

  for (const Packet& p : framing.packets) {
    const Bytes payload = p.payload;
    const std::uint8_t b = payload.empty() ? 0 : payload[0];
    const auto n = static_cast<std::int64_t>(payload.size());
    const std::int64_t length = p.end - p.start;

    if (skipping > 0) {
      if (--skipping == 0) phase = Phase::commands;
      continue;
    }
    if (set) {
      ResultSet& s = *set;
      switch (s.stage) {
        case Stage::columns:
          s.columns.push_back(columnName(payload));
          if (s.columns.size() >= s.expected) s.stage = deprecateEOF() ? Stage::rows : Stage::afterColumns;
          break;
        case Stage::afterColumns:
          s.stage = Stage::rows;
          if (!(b == 0xFE && n < 9)) {
            s.rows = 1;
            if (!s.binary) s.first = rowText(payload);
          }
          break;
        case Stage::rows:
          if (b == 0xFE && n <= 16'777'214 && (n < 9 || deprecateEOF())) {
            messages.push_back(
                {s.headerStart, p.end - s.headerStart, resultSetText(s.columns, s.rows, s.first, true), Tone::reply});
            set.reset();
            phase = Phase::commands;
          } else if (b == 0xFF) {
            messages.push_back({s.headerStart, p.start - s.headerStart,
                                resultSetText(s.columns, s.rows, s.first, false), Tone::reply});
            messages.push_back({p.start, length, errorText(payload), Tone::error});
            set.reset();
            phase = Phase::commands;
          } else {
            ++s.rows;
            if (!s.first && !s.binary) s.first = rowText(payload);
          }
          break;
      }
      continue;
    }

    switch (phase) {
      case Phase::greeting: {
        phase = Phase::authentication;
        if (payload.empty()) {
          messages.push_back({p.start, length, "Empty greeting packet", Tone::info});
        } else if (b == 0xFF) {
          messages.push_back({p.start, length, errorText(payload), Tone::error});
        } else {
          WireReader r(payload, 1);
          const std::string version = r.cString().value_or("?");
          const auto id = r.uintLE(4);
          if (r.skip(9) && r.skip(2) && r.skip(3) && r.remaining() >= 2) {
            r.skip(1);
            serverHighByte = *r.uint8();
          }
          messages.push_back({p.start, length,
                              "Handshake: MySQL " + version + ", connection " + (id ? std::to_string(*id) : "?"),
                              Tone::reply});
        }
        break;
      }
      case Phase::authentication: {
        if (b == 0xFE) {
          WireReader r(payload, 1);
          const auto plugin = n >= 2 ? r.cString() : std::nullopt;
          messages.push_back({p.start, length, "Auth switch to " + plugin.value_or("?"), Tone::reply});
        } else if (b == 0xFF) {
          messages.push_back({p.start, length, errorText(payload), Tone::error});
        } else if (b == 0x00) {
          messages.push_back({p.start, length, "OK, logged in", Tone::reply});
          phase = Phase::commands;
        } else if (b == 0x01) {
          std::string text = "Auth more data";
          if (n == 2 && payload[1] == 3) text += ": fast auth OK";
          if (n == 2 && payload[1] == 4) text += ": full auth required";
          messages.push_back({p.start, length, std::move(text), Tone::reply});
        } else {
          messages.push_back({p.start, length, "Auth packet, " + std::to_string(n) + " bytes", Tone::reply});
        }
        break;
      }
      case Phase::commands: {
        const std::optional<std::uint8_t> answered =
            next < commands.size() ? std::optional<std::uint8_t>(commands[next]) : std::nullopt;
        ++next;
        if (b == 0xFF) {
          messages.push_back({p.start, length, errorText(payload), Tone::error});
        } else if (b == 0xFE && n < 9) {
          messages.push_back({p.start, length, "EOF", Tone::reply});
        } else if (b == 0xFB) {
          messages.push_back({p.start, length, "LOCAL INFILE request", Tone::reply});
        } else if (b == 0x00 && answered == comStmtPrepare && n >= 12) {
          WireReader r(payload, 1);
          const auto id = *r.uintLE(4);
          const auto columns = *r.uintLE(2);
          const auto parameters = *r.uintLE(2);
          messages.push_back({p.start, length,
                              "Prepared statement " + std::to_string(id) + ": " + std::to_string(parameters) +
                                  " parameters, " + std::to_string(columns) + " columns",
                              Tone::reply});
          skipping = static_cast<std::int64_t>(parameters + columns);
          if (!deprecateEOF()) skipping += (parameters > 0 ? 1 : 0) + (columns > 0 ? 1 : 0);
        } else if (b == 0x00 && n >= 7) {
          messages.push_back({p.start, length, okText(payload), Tone::reply});
        } else {
          WireReader r(payload);
          const auto count = r.lengthEncoded();
          if (count && *count > 0) {
            ResultSet s;
            s.headerStart = p.start;
            s.expected = std::min<std::uint64_t>(*count, largestString);
            s.binary = answered == comStmtExecute;
            set = std::move(s);
          }
        }
        break;
      }
    }
  }

  result.consumed = framing.offset;
  if (set) {
    if (set->stage == Stage::rows) {
      messages.push_back({set->headerStart, framing.offset - set->headerStart,
                          resultSetText(set->columns, set->rows, set->first, false), Tone::reply});
    } else {
      result.consumed = set->headerStart;
    }
  }
  return result;
}

}  // namespace corvane::MySQLDecoder
