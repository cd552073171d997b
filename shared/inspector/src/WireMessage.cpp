#include "corvane/shared/inspector/WireMessage.hpp"

#include <algorithm>
#include <cstring>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

}  // namespace

std::string_view text(WireMessage::Tone tone) {
  switch (tone) {
    case WireMessage::Tone::command: return "command";
    case WireMessage::Tone::reply: return "reply";
    case WireMessage::Tone::error: return "error";
    case WireMessage::Tone::info: return "info";
  }
  return "info";
}

std::optional<WireMessage::Tone> parseWireTone(std::string_view name) {
  for (auto tone :
       {WireMessage::Tone::command, WireMessage::Tone::reply, WireMessage::Tone::error, WireMessage::Tone::info}) {
    if (text(tone) == name) return tone;
  }
  return std::nullopt;
}

std::string WireMessage::render(std::span<const std::uint8_t> bytes, int limit) {
  std::string out;
  appendRender(out, bytes, limit);
  return out;
}

void WireMessage::appendRender(std::string& out, std::span<const std::uint8_t> bytes, int limit) {
  // Printable ASCII, the usual case for keys, values and queries: one scalar per byte, nothing to
  // escape. The check has no branches so that the compiler vectorises it.
  bool printable = true;
  for (std::uint8_t b : bytes) printable &= static_cast<std::uint8_t>(b - 32) < 95;
  if (printable) {
    const std::size_t shown = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(std::max(limit, 0)));
    out.append(reinterpret_cast<const char*>(bytes.data()), shown);
    if (shown < bytes.size()) out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return;
  }
  if (!isWellFormedUtf8(bytes)) {
    out += "<" + std::to_string(bytes.size()) + " bytes binary>";
    return;
  }
  const std::size_t n = bytes.size();
  out.reserve(out.size() + std::min<std::size_t>(n, static_cast<std::size_t>(std::max(limit, 0)) * 4) + 24);
  int written = 0;
  std::size_t i = 0;
  while (i < n) {
    // A run of scalars shown as they are goes out in one piece; the bytes are well-formed, so a
    // continuation byte always belongs to the scalar before it.
    std::size_t j = i;
    while (j < n) {
      const std::uint8_t b = bytes[j];
      if ((b & 0xC0) == 0x80) {
        ++j;
        continue;
      }
      if (written >= limit || b < 32 || b == 127) break;
      ++written;
      ++j;
    }
    out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
    i = j;
    if (i == n) break;
    if (written >= limit) {
      out += "... (" + std::to_string(n) + " bytes)";
      return;
    }
    const std::uint8_t b = bytes[i++];
    ++written;
    if (b == '\t') {
      out += "\\t";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else {
      const char escape[4] = {'\\', 'x', hexDigits[b >> 4], hexDigits[b & 15]};
      out.append(escape, 4);
    }
  }
}

WireReader::WireReader(std::span<const std::uint8_t> bytes, std::int64_t position)
    : data_(bytes), position_(position), end_(static_cast<std::int64_t>(bytes.size())) {}

WireReader::WireReader(std::span<const std::uint8_t> bytes, std::int64_t position, std::int64_t end)
    : data_(bytes),
      position_(position),
      end_(std::clamp<std::int64_t>(end, 0, static_cast<std::int64_t>(bytes.size()))) {}

std::int64_t WireReader::remaining() const {
  if (position_ < 0 || position_ >= end_) return 0;
  return end_ - position_;
}

bool WireReader::available(std::int64_t count) const {
  return count >= 0 && position_ >= 0 && position_ <= end_ && end_ - position_ >= count;
}

std::optional<std::uint8_t> WireReader::uint8() {
  if (!available(1)) return std::nullopt;
  return data_[static_cast<std::size_t>(position_++)];
}

std::optional<std::uint16_t> WireReader::uint16BE() {
  if (!available(2)) return std::nullopt;
  const auto* p = data_.data() + position_;
  position_ += 2;
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::optional<std::uint32_t> WireReader::uint32BE() {
  if (!available(4)) return std::nullopt;
  const auto* p = data_.data() + position_;
  position_ += 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::optional<std::uint64_t> WireReader::uintLE(std::int64_t count) {
  if (count > 8 || !available(count)) return std::nullopt;
  std::uint64_t value = 0;
  for (std::int64_t i = count - 1; i >= 0; --i) value = (value << 8) | data_[static_cast<std::size_t>(position_ + i)];
  position_ += count;
  return value;
}

std::optional<std::span<const std::uint8_t>> WireReader::bytes(std::int64_t count) {
  if (!available(count)) return std::nullopt;
  auto slice = data_.subspan(static_cast<std::size_t>(position_), static_cast<std::size_t>(count));
  position_ += count;
  return slice;
}

bool WireReader::skip(std::int64_t count) {
  if (!available(count)) return false;
  position_ += count;
  return true;
}

std::optional<std::string> WireReader::cString() {
  if (!available(1)) return std::nullopt;
  const auto* begin = data_.data() + position_;
  const auto* zero =
      static_cast<const std::uint8_t*>(std::memchr(begin, 0, static_cast<std::size_t>(end_ - position_)));
  if (zero == nullptr) return std::nullopt;
  std::string text = utf8Repaired(std::span<const std::uint8_t>(begin, static_cast<std::size_t>(zero - begin)));
  position_ += (zero - begin) + 1;
  return text;
}

std::span<const std::uint8_t> WireReader::rest() {
  const std::int64_t from = std::clamp<std::int64_t>(position_, 0, end_);
  position_ = end_;
  return data_.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(end_ - from));
}

std::optional<std::uint64_t> WireReader::lengthEncoded() {
  const auto first = uint8();
  if (!first) return std::nullopt;
  if (*first < 0xFB) return *first;
  switch (*first) {
    case 0xFC: return uintLE(2);
    case 0xFD: return uintLE(3);
    case 0xFE: return uintLE(8);
    default: return std::nullopt;
  }
}

std::string hexDumpLine(std::span<const std::uint8_t> bytes, std::int64_t offset) {
  const auto shown = bytes.first(std::min<std::size_t>(bytes.size(), 16));
  std::string line;
  line.reserve(76);
  const auto low = static_cast<std::uint32_t>(offset);
  for (int shift = 28; shift >= 0; shift -= 4) line += hexDigits[(low >> shift) & 15];
  line += "  ";
  for (std::size_t column = 0; column < 16; ++column) {
    if (column == 8) line += ' ';
    if (column < shown.size()) {
      line += hexDigits[shown[column] >> 4];
      line += hexDigits[shown[column] & 15];
      line += ' ';
    } else {
      line += "   ";
    }
  }
  line += ' ';
  for (std::uint8_t b : shown) line += (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
  return line;
}

}  // namespace corvane
