#include "corvane/platform/helpers/Utf8.hpp"

#include <cstring>

namespace corvane {
namespace {

std::string_view view(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Wire text (request lines, header fields) is nearly always ASCII: eight bytes at a time find that.
bool asciiOnly(std::string_view bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) & 0x80) return false;
  }
  return true;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at, std::size_t* maximalSubpart) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    if (maximalSubpart) *maximalSubpart = 1;
    return 0;
  }
  // The second byte has the narrowed range; the others any continuation byte.
  std::size_t taken = 1;
  for (std::size_t k = 0; k < need; ++k) {
    const std::size_t i = at + 1 + k;
    const unsigned char lo = k == 0 ? low : 0x80;
    const unsigned char hi = k == 0 ? high : 0xBF;
    if (i >= bytes.size() || byte(i) < lo || byte(i) > hi) {
      if (maximalSubpart) *maximalSubpart = taken;
      return 0;
    }
    ++taken;
  }
  return taken;
}

bool isWellFormedUtf8(std::string_view bytes) {
  if (asciiOnly(bytes)) return true;
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8SequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool isWellFormedUtf8(std::span<const std::uint8_t> bytes) { return isWellFormedUtf8(view(bytes)); }

std::string utf8Repaired(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Copy runs of ASCII and well-formed sequences in one go.
    const std::size_t runStart = at;
    std::size_t subpart = 0;
    while (at < bytes.size()) {
      if (static_cast<unsigned char>(bytes[at]) < 0x80) {
        ++at;
        continue;
      }
      const std::size_t length = utf8SequenceLength(bytes, at, &subpart);
      if (length == 0) break;
      at += length;
    }
    out.append(bytes.substr(runStart, at - runStart));
    if (at < bytes.size()) {
      out.append("\xEF\xBF\xBD");
      at += subpart;
    }
  }
  return out;
}

std::string utf8Repaired(std::span<const std::uint8_t> bytes) { return utf8Repaired(view(bytes)); }

}  // namespace corvane
