#include "corvane/shared/inspector/StreamFrameText.hpp"

#include <cmath>
#include <cstdio>

#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {

namespace {

constexpr std::size_t previewScalars = 300;
constexpr std::size_t previewHexBytes = 16;

// Each byte as two lower-case digits, spaced; a raw capture's streams tab makes one per frame.
std::string hexBytes(std::span<const std::uint8_t> bytes) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string sizeAndHex(const StreamFrame& frame) {
  const auto head = std::span<const std::uint8_t>(frame.payload).first(std::min(frame.payload.size(), previewHexBytes));
  return inspectorByteText(frame.size) + "  " + hexBytes(head);
}

// The first `count` scalars of valid UTF-8.
std::string_view firstScalars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    const auto lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return text.substr(0, std::min(at, text.size()));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string frameSummaryText(const StreamFrame& frame) {
  switch (frame.kind.kind) {
    case FrameKind::Case::sseEvent: return frame.kind.name;
    case FrameKind::Case::webSocketText: return "text";
    case FrameKind::Case::webSocketBinary: return "binary";
    case FrameKind::Case::grpcMessage: return "message";
    case FrameKind::Case::raw: return "data";
    case FrameKind::Case::webSocketControl: break;
  }
  switch (frame.kind.opcode) {
    case 8: return frame.closeCode ? "close " + std::to_string(*frame.closeCode) : "close";
    case 9: return "ping";
    case 10: return "pong";
    default: return "opcode " + std::to_string(frame.kind.opcode);
  }
}

std::optional<std::string> framePayloadText(const StreamFrame& frame) {
  if (frame.inflated == false) return std::nullopt;
  switch (frame.kind.kind) {
    case FrameKind::Case::sseEvent:
    case FrameKind::Case::webSocketText: return utf8Repaired(std::span<const std::uint8_t>(frame.payload));
    case FrameKind::Case::webSocketControl:
      if (frame.kind.opcode == 8) return frame.closeReason.value_or(std::string());
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::string framePreviewText(const StreamFrame& frame) {
  if (frame.inflated == false) return "compressed, " + sizeAndHex(frame);
  if (const auto text = framePayloadText(frame)) {
    // The reason of a close frame is not checked on capture; repairing keeps the cut on a scalar.
    const std::string valid = utf8Repaired(std::string_view(*text));
    std::string line(firstScalars(valid, previewScalars));
    for (char& c : line) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
  }
  if (frame.size == 0) return {};
  return sizeAndHex(frame);
}

std::string frameOffsetText(double offset) {
  if (!std::isfinite(offset) || offset >= 1'000'000'000.0) return "+?";
  char out[48];
  if (offset < 60) {
    formatWithDecimalPoint(out, sizeof out, "+%.2f s", std::max(offset, 0.0));
    return out;
  }
  const auto minutes = static_cast<long long>(offset) / 60;
  formatWithDecimalPoint(out, sizeof out, "+%lld:%05.2f", minutes, offset - 60.0 * static_cast<double>(minutes));
  return out;
}

std::string hexDump(std::span<const std::uint8_t> bytes, std::int64_t limit) {
  const auto count = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
  std::string out;
  char cell[24];
  for (std::size_t row = 0; row < count; row += 16) {
    const std::size_t n = std::min<std::size_t>(16, count - row);
    if (row > 0) out += '\n';
    std::snprintf(cell, sizeof cell, "%08zx  ", row);
    out += cell;
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) hex += i == 8 ? "  " : " ";
      std::snprintf(cell, sizeof cell, "%02x", bytes[row + i]);
      hex += cell;
    }
    hex.resize(std::max<std::size_t>(hex.size(), 48), ' ');
    out += hex;
    out += "  ";
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = bytes[row + i];
      out += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
    }
  }
  return out;
}

AssembledAIStream assembledAIStream(const std::vector<StreamFrame>& frames) {
  AssembledAIStream out;
  std::optional<AIStreamFormat> found;
  std::vector<std::string> events;
  for (const StreamFrame& frame : frames) {
    const auto kind = frame.kind.kind;
    if (kind != FrameKind::Case::sseEvent && kind != FrameKind::Case::webSocketText) continue;
    if (frame.inflated == false) continue;
    std::string text = utf8Repaired(std::span<const std::uint8_t>(frame.payload));
    if (trimmed(text) == "[DONE]") continue;
    events.push_back(std::move(text));
    if (auto delta = aiStreamDelta(frame.payload)) {
      if (!found) found = delta->first;
      out.text += delta->second;
      ++out.count;
    }
  }
  if (!found) {
    out.text.clear();
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (i > 0) out.text += '\n';
      out.text += events[i];
    }
    out.count = static_cast<std::int64_t>(events.size());
    return out;
  }
  out.format = *found;
  return out;
}

}  // namespace corvane
