#include "corvane/shared/dns/DNSMessage.hpp"

#include "corvane/platform/helpers/Unicode.hpp"

#include <algorithm>
#include <array>

namespace corvane {

namespace {

constexpr std::size_t headerLength = 12;
// A name may jump at most this often; with pointers forced backwards this is a second bound.
constexpr int maxNameJumps = 64;
// Label lengths plus one each, summed over the whole name (RFC 1035's 255-octet limit).
constexpr std::size_t maxNameLabelBytes = 255;
// Measuring skips names without following pointers, so it caps labels instead.
constexpr int maxMeasuredLabels = 128;

std::uint16_t readU16(DNSBytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// The length of the well-formed UTF-8 sequence at bytes[0], or of its maximal ill-formed prefix
// (at least 1) when `valid` comes back false.
std::size_t utf8SequenceLength(const std::uint8_t* bytes, std::size_t length, bool& valid) {
  const std::uint8_t lead = bytes[0];
  valid = true;
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    valid = false;
    return 1;
  }
  std::size_t taken = 1;
  while (taken <= needed && taken < length) {
    const std::uint8_t low = taken == 1 ? secondLow : 0x80;
    const std::uint8_t high = taken == 1 ? secondHigh : 0xBF;
    if (bytes[taken] < low || bytes[taken] > high) break;
    ++taken;
  }
  valid = taken == needed + 1;
  return taken;
}

// Writes the bytes as UTF-8 at `out`, each maximal ill-formed subsequence replaced by U+FFFD (the
// substitution practice Unicode recommends, so every decoder we compare with agrees). Writes at
// most three bytes per input byte; returns the end of what it wrote.
char* writeUTF8Replacing(char* out, const std::uint8_t* bytes, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    bool valid = true;
    const std::size_t step = utf8SequenceLength(bytes + i, length - i, valid);
    if (valid) {
      out = std::copy(bytes + i, bytes + i + step, out);
    } else {
      *out++ = '\xEF';
      *out++ = '\xBF';
      *out++ = '\xBD';
    }
    i += step;
  }
  return out;
}

constexpr auto asciiLower = [] {
  std::array<char, 128> table{};
  for (int c = 0; c < 128; ++c) table[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return table;
}();

// Writes a label at `out`, lower-cased on the way when it is plain ASCII (the common case, which
// then needs no second pass). Clears `ascii` otherwise; returns the end of what it wrote.
char* writeLabel(char* out, const std::uint8_t* bytes, std::size_t length, bool& ascii) {
  if (std::all_of(bytes, bytes + length, [](std::uint8_t b) { return b < 0x80; })) {
    return std::transform(bytes, bytes + length, out, [](std::uint8_t b) { return asciiLower[b]; });
  }
  ascii = false;
  return writeUTF8Replacing(out, bytes, length);
}

std::optional<std::size_t> skipMeasuredName(DNSBytes bytes, std::size_t position) {
  int labels = 0;
  while (true) {
    if (position >= bytes.size()) return std::nullopt;
    const std::uint8_t length = bytes[position];
    if (length == 0) return position + 1;
    if (length >= 0xC0) {
      if (bytes.size() - position < 2) return std::nullopt;
      return position + 2;
    }
    if (length >= 0x40) return std::nullopt;
    if (++labels > maxMeasuredLabels) return std::nullopt;
    position += 1 + std::size_t{length};
  }
}

std::optional<std::vector<DNSQuestion>> readQuestions(DNSBytes message, std::size_t count, std::size_t& cursor) {
  std::vector<DNSQuestion> questions;
  // A count is never trusted: a question takes at least five bytes.
  questions.reserve(std::min(count, (message.size() - cursor) / 5));
  for (std::size_t i = 0; i < count; ++i) {
    auto name = readDNSName(message, cursor);
    if (!name) return std::nullopt;
    const std::size_t at = name->second;
    if (at > message.size() || message.size() - at < 4) return std::nullopt;
    questions.push_back(DNSQuestion{std::move(name->first), readU16(message, at), readU16(message, at + 2)});
    cursor = at + 4;
  }
  return questions;
}

void appendDecimal(std::string& out, unsigned value) {
  if (value >= 100) out.push_back(static_cast<char>('0' + value / 100));
  if (value >= 10) out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

void appendIPv4(std::string& out, const std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.push_back('.');
    appendDecimal(out, bytes[i]);
  }
}

std::string ipv4Text(const std::uint8_t* bytes) {
  std::string text;
  appendIPv4(text, bytes);
  return text;
}

// The same text as glibc's inet_ntop for AF_INET6: lower-case groups without leading zeros, the
// first longest run of two or more zero groups written as "::", and the last four bytes in dotted
// form for IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d) addresses. Written out
// because inet_ntop formats every group through sprintf, which dominated parsing time.
std::string ipv6Text(const std::uint8_t* bytes) {
  std::uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  int bestBase = -1;
  int bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > bestLength) {
      bestBase = i;
      bestLength = end - i;
    }
    i = end;
  }
  if (bestLength < 2) bestBase = -1;

  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (bestBase >= 0 && i >= bestBase && i < bestBase + bestLength) {
      if (i == bestBase) text.push_back(':');
      continue;
    }
    if (i != 0) text.push_back(':');
    if (i == 6 && bestBase == 0 && (bestLength == 6 || (bestLength == 5 && groups[5] == 0xFFFF))) {
      appendIPv4(text, bytes + 12);
      return text;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (groups[i] >> shift) & 0xF;
      if (leading && digit == 0 && shift > 0) continue;
      leading = false;
      text.push_back(digits[digit]);
    }
  }
  if (bestBase >= 0 && bestBase + bestLength == 8) text.push_back(':');
  return text;
}

}  // namespace

std::string normalizedDNSName(std::string_view name) {
  std::string lowered = lowercased(name);
  while (!lowered.empty() && lowered.back() == '.') lowered.pop_back();
  return lowered;
}

std::optional<std::pair<std::string, std::size_t>> readDNSName(DNSBytes message, std::size_t offset) {
  const std::size_t size = message.size();
  if (offset >= size) return std::nullopt;
  std::size_t position = offset;
  // Every pointer must land strictly below the previous target (and the name's start): the
  // targets fall with each jump, so no sequence of pointers can loop.
  std::size_t bound = offset;
  int jumps = 0;
  std::size_t labelBytes = 0;
  std::optional<std::size_t> afterFirstPointer;
  // Each wire byte of a label becomes at most three bytes of text and each dot stands for a length
  // byte, so the whole name fits here and is copied into its string once.
  char text[3 * maxNameLabelBytes];
  char* end = text;
  bool ascii = true;
  while (true) {
    if (position >= size) return std::nullopt;
    const std::uint8_t length = message[position];
    if ((length & 0xC0) == 0xC0) {
      if (size - position < 2) return std::nullopt;
      const std::size_t target = (std::size_t{length & 0x3Fu} << 8) | message[position + 1];
      if (target >= bound) return std::nullopt;
      if (++jumps > maxNameJumps) return std::nullopt;
      if (!afterFirstPointer) afterFirstPointer = position + 2;
      bound = target;
      position = target;
      continue;
    }
    if ((length & 0xC0) != 0) return std::nullopt;
    if (length == 0) {
      const std::size_t next = afterFirstPointer ? *afterFirstPointer : position + 1;
      const std::string_view joined(text, static_cast<std::size_t>(end - text));
      if (!ascii) return std::pair{normalizedDNSName(joined), next};
      // ASCII labels were lower-cased as they were written; only the trailing dots remain.
      std::size_t kept = joined.size();
      while (kept > 0 && joined[kept - 1] == '.') --kept;
      return std::pair{std::string(joined.substr(0, kept)), next};
    }
    if (size - position - 1 < length) return std::nullopt;
    labelBytes += std::size_t{length} + 1;
    if (labelBytes > maxNameLabelBytes) return std::nullopt;
    if (end != text) *end++ = '.';
    end = writeLabel(end, message.data() + position + 1, length, ascii);
    position += 1 + std::size_t{length};
    // A name must be closed by its zero byte inside the data.
    if (position >= size) return std::nullopt;
  }
}

std::optional<DNSRecord> readDNSRecord(DNSBytes message, std::size_t& cursor) {
  auto owner = readDNSName(message, cursor);
  if (!owner) return std::nullopt;
  const std::size_t at = owner->second;
  if (at > message.size() || message.size() - at < 10) return std::nullopt;
  DNSRecord record;
  record.name = std::move(owner->first);
  record.type = readU16(message, at);
  record.recordClass = readU16(message, at + 2);
  record.ttl = (std::uint32_t{readU16(message, at + 4)} << 16) | readU16(message, at + 6);
  const std::size_t dataLength = readU16(message, at + 8);
  const std::size_t dataStart = at + 10;
  if (message.size() - dataStart < dataLength) return std::nullopt;
  const std::size_t dataEnd = dataStart + dataLength;

  if (record.recordClass != 1) {
    record.data = DNSRecordData::other();
  } else if (record.type == 28) {
    record.data =
        dataLength == 16 ? DNSRecordData::address(ipv6Text(message.data() + dataStart)) : DNSRecordData::other();
  } else if (record.type == 5) {
    // The target may point anywhere earlier in the message but must end inside the RDATA.
    auto target = readDNSName(message, dataStart);
    if (!target || target->second > dataEnd) return std::nullopt;
    record.data = DNSRecordData::cname(std::move(target->first));
  } else if (record.type == 1 && dataLength == 4) {
    record.data = DNSRecordData::address(ipv4Text(message.data() + dataStart));
  } else {
    record.data = DNSRecordData::other();
  }
  cursor = dataEnd;
  return record;
}

std::optional<std::pair<std::uint16_t, std::vector<DNSQuestion>>> parseDNSQuery(DNSBytes message) {
  if (message.size() < headerLength) return std::nullopt;
  // QR clear and opcode 0 (a standard query); AA, TC and RD may be anything.
  if (message[2] > 0x07) return std::nullopt;
  const std::size_t questionCount = readU16(message, 4);
  if (questionCount < 1 || questionCount > 8) return std::nullopt;
  std::size_t cursor = headerLength;
  auto questions = readQuestions(message, questionCount, cursor);
  if (!questions) return std::nullopt;
  return std::pair{readU16(message, 0), std::move(*questions)};
}

std::optional<DNSResponse> parseDNSResponse(DNSBytes message) {
  if (message.size() < headerLength) return std::nullopt;
  if ((message[2] & 0x80) == 0) return std::nullopt;
  DNSResponse response;
  response.id = readU16(message, 0);
  response.isTruncated = (message[2] & 0x02) != 0;
  response.responseCode = message[3] & 0x0F;
  std::size_t cursor = headerLength;
  auto questions = readQuestions(message, readU16(message, 4), cursor);
  if (!questions) return std::nullopt;
  response.questions = std::move(*questions);
  const std::size_t answerCount = readU16(message, 6);
  // A record takes at least eleven bytes.
  response.answers.reserve(std::min(answerCount, (message.size() - cursor) / 11));
  for (std::size_t i = 0; i < answerCount; ++i) {
    auto record = readDNSRecord(message, cursor);
    if (!record) return std::nullopt;
    response.answers.push_back(std::move(*record));
  }
  return response;
}

std::optional<std::size_t> dnsMessageLength(DNSBytes bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < headerLength) return std::nullopt;
  const std::size_t questionCount = readU16(bytes, offset + 4);
  const std::size_t recordCount =
      std::size_t{readU16(bytes, offset + 6)} + readU16(bytes, offset + 8) + readU16(bytes, offset + 10);
  std::size_t position = offset + headerLength;
  for (std::size_t i = 0; i < questionCount; ++i) {
    auto next = skipMeasuredName(bytes, position);
    if (!next) return std::nullopt;
    position = *next + 4;
  }
  for (std::size_t i = 0; i < recordCount; ++i) {
    auto next = skipMeasuredName(bytes, position);
    if (!next) return std::nullopt;
    position = *next + 8;
    if (position > bytes.size() || bytes.size() - position < 2) return std::nullopt;
    position += 2 + std::size_t{readU16(bytes, position)};
  }
  if (position > bytes.size()) return std::nullopt;
  return position - offset;
}

std::vector<DNSMessageBytes> splitDNSDatagram(DNSBytes payload, std::size_t messageLimit) {
  std::vector<DNSMessageBytes> messages;
  if (payload.empty()) return messages;
  std::size_t offset = 0;
  while (messages.size() < messageLimit) {
    auto length = dnsMessageLength(payload, offset);
    if (!length) {
      if (messages.empty()) messages.emplace_back(payload.begin(), payload.end());
      break;
    }
    const auto start = payload.begin() + static_cast<std::ptrdiff_t>(offset);
    messages.emplace_back(start, start + static_cast<std::ptrdiff_t>(*length));
    offset += *length;
    if (offset >= payload.size()) break;
  }
  return messages;
}

std::pair<std::vector<DNSMessageBytes>, std::size_t> deframeDNSStream(DNSBytes buffer) {
  std::vector<DNSMessageBytes> messages;
  std::size_t consumed = 0;
  while (buffer.size() - consumed >= 2) {
    const std::size_t length = readU16(buffer, consumed);
    if (buffer.size() - consumed - 2 < length) break;
    const auto start = buffer.begin() + static_cast<std::ptrdiff_t>(consumed + 2);
    messages.emplace_back(start, start + static_cast<std::ptrdiff_t>(length));
    consumed += 2 + length;
  }
  return {std::move(messages), consumed};
}

}  // namespace corvane
