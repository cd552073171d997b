#include "corvane/shared/records/DER.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

constexpr std::uint8_t integerTag = 0x02;
constexpr std::uint8_t objectIdentifierTag = 0x06;
constexpr std::uint8_t utcTimeTag = 0x17;
constexpr std::uint8_t generalizedTimeTag = 0x18;
constexpr std::uint8_t sequenceTag = 0x30;

// One dotted piece as an arc: digits with one optional "+", or "-" before a number that is zero.
std::optional<std::uint64_t> arc(std::string_view piece) {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (negative && value != 0) return std::nullopt;
  return value;
}

// Base 128, most significant group first, the top bit set on every octet but the last.
void appendBase128(DERBytes& out, std::uint64_t value) {
  std::uint8_t groups[10];
  std::size_t count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(groups[--count] | 0x80);
  out.push_back(groups[0]);
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// The Gregorian date of a day counted from 1970-01-01 (after H. Hinnant's civil_from_days).
Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

}  // namespace

DERBytes derLength(std::int64_t length) {
  if (length < 0) throw std::invalid_argument("A DER length cannot be negative.");
  if (length < 128) return {static_cast<std::uint8_t>(length)};
  auto n = static_cast<std::uint64_t>(length);
  std::uint8_t octets[8];
  std::size_t count = 0;
  while (n != 0) {
    octets[count++] = static_cast<std::uint8_t>(n & 0xFF);
    n >>= 8;
  }
  DERBytes out;
  out.reserve(count + 1);
  out.push_back(static_cast<std::uint8_t>(0x80 + count));
  while (count > 0) out.push_back(octets[--count]);
  return out;
}

DERBytes derTLV(std::uint8_t identifier, std::span<const std::uint8_t> contents) {
  const DERBytes length = derLength(static_cast<std::int64_t>(contents.size()));
  DERBytes out;
  out.reserve(1 + length.size() + contents.size());
  out.push_back(identifier);
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

DERBytes derInteger(std::span<const std::uint8_t> magnitude) {
  std::size_t first = 0;
  while (first < magnitude.size() && magnitude[first] == 0x00) ++first;
  DERBytes contents;
  contents.reserve(magnitude.size() - first + 1);
  if (first == magnitude.size() || magnitude[first] >= 0x80) contents.push_back(0x00);
  contents.insert(contents.end(), magnitude.begin() + static_cast<std::ptrdiff_t>(first), magnitude.end());
  return derTLV(integerTag, contents);
}

DERBytes derInteger(std::int64_t value) {
  if (value < 0) throw std::invalid_argument("A negative DER INTEGER cannot be written.");
  DERBytes magnitude;
  for (int shift = 56; shift >= 0; shift -= 8) {
    magnitude.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift));
  }
  return derInteger(std::span<const std::uint8_t>(magnitude));
}

DERBytes derObjectIdentifier(std::string_view dotted) {
  std::vector<std::uint64_t> arcs;
  while (true) {
    const std::size_t dot = dotted.find('.');
    const std::string_view piece = dotted.substr(0, dot);
    if (auto value = arc(piece)) arcs.push_back(*value);
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  if (arcs.size() < 2) throw std::invalid_argument("An object identifier needs at least two numeric arcs.");
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (arcs[0] > max / 40 || arcs[1] > max - arcs[0] * 40) {
    throw std::invalid_argument("The first two arcs of an object identifier do not fit in 64 bits.");
  }
  DERBytes contents;
  appendBase128(contents, arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) appendBase128(contents, arcs[i]);
  return derTLV(objectIdentifierTag, contents);
}

DERBytes derConcatenate(const std::vector<DERBytes>& elements) {
  DERBytes joined;
  for (const DERBytes& element : elements) joined.insert(joined.end(), element.begin(), element.end());
  return derTLV(sequenceTag, joined);
}

DERBytes derTime(Date moment) {
  const double unix = std::floor(moment.unixTime());
  // 0000-01-01T00:00:00Z up to, not including, 10000-01-01T00:00:00Z.
  if (!std::isfinite(unix) || unix < -62167219200.0 || unix >= 253402300800.0) {
    throw std::invalid_argument("A DER time can only hold the years 0 to 9999.");
  }
  const auto whole = static_cast<std::int64_t>(unix);
  std::int64_t days = whole / 86400;
  std::int64_t second = whole % 86400;
  if (second < 0) {
    second += 86400;
    days -= 1;
  }
  const Civil date = civilFromDays(days);
  // UTCTime's two year digits are read back as 1950..2049, so only those years may use it; any
  // other year written that way would be read as a different century.
  const bool utc = date.year >= 1950 && date.year <= 2049;
  std::string text;
  auto put = [&](std::int64_t value, int digits) {
    for (int place = digits - 1; place >= 0; --place) {
      std::int64_t divisor = 1;
      for (int k = 0; k < place; ++k) divisor *= 10;
      text.push_back(static_cast<char>('0' + value / divisor % 10));
    }
  };
  if (utc)
    put(date.year % 100, 2);
  else
    put(date.year, 4);
  put(date.month, 2);
  put(date.day, 2);
  put(second / 3600, 2);
  put(second / 60 % 60, 2);
  put(second % 60, 2);
  text.push_back('Z');
  const std::string_view written(text);
  return derTLV(utc ? utcTimeTag : generalizedTimeTag,
                std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
}

}  // namespace corvane
