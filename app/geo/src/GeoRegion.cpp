#include "corvane/app/geo/GeoRegion.hpp"

#include <charconv>
#include <optional>
#include <vector>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {
namespace {

using enum GeoRegion;

// The regional registries' /8 blocks (legacy blocks by where their holders are); a first number
// missing here counts as North America, where most legacy space went.
constexpr GeoRegion firstNumberRegion(int first) {
  switch (first) {
    case 2:
    case 5:
    case 25:
    case 31:
    case 37:
    case 46:
    case 51:
    case 53:
    case 57:
    case 62:
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
    case 93:
    case 94:
    case 95:
    case 109:
    case 141:
    case 145:
    case 151:
    case 176:
    case 178:
    case 185:
    case 188:
    case 193:
    case 194:
    case 195:
    case 212:
    case 213:
    case 217: return europe;
    case 1:
    case 14:
    case 27:
    case 36:
    case 39:
    case 42:
    case 43:
    case 49:
    case 58:
    case 59:
    case 60:
    case 61:
    case 101:
    case 103:
    case 106:
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
    case 117:
    case 118:
    case 119:
    case 120:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
    case 133:
    case 150:
    case 153:
    case 163:
    case 171:
    case 175:
    case 180:
    case 182:
    case 183:
    case 202:
    case 203:
    case 210:
    case 211:
    case 218:
    case 219:
    case 220:
    case 221:
    case 222:
    case 223: return asiaPacific;
    case 177:
    case 179:
    case 181:
    case 186:
    case 187:
    case 189:
    case 190:
    case 191:
    case 200:
    case 201: return latinAmerica;
    case 41:
    case 102:
    case 105:
    case 154:
    case 196:
    case 197: return africa;
    default: return northAmerica;
  }
}

// 2001::/16 by its second group: the registries' /23 blocks, as IANA allocated them.
struct Block {
  std::uint16_t from, to;
  GeoRegion region;
};
constexpr Block secondGroupBlocks[] = {
    {0x0200, 0x03FF, asiaPacific},  {0x0400, 0x05FF, northAmerica}, {0x0600, 0x0BFF, europe},
    {0x0C00, 0x0DB7, asiaPacific},  {0x0DB9, 0x0FFF, asiaPacific},  {0x1200, 0x13FF, latinAmerica},
    {0x1400, 0x17FF, europe},       {0x1800, 0x19FF, northAmerica}, {0x1A00, 0x41FF, europe},
    {0x4200, 0x43FF, africa},       {0x4400, 0x45FF, asiaPacific},  {0x4600, 0x47FF, europe},
    {0x4800, 0x49FF, northAmerica}, {0x4A00, 0x5FFF, europe},       {0x8000, 0xBFFF, asiaPacific},
};

std::optional<std::uint16_t> hexGroup(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

GeoRegion v6Region(std::string_view address) {
  const std::string lower = asciiLowercased(address);
  if (lower == "::1" || lower.starts_with("fe80") || lower.starts_with("fc") || lower.starts_with("fd")) return local;
  const std::string_view text = lower;
  const auto colon = text.find(':');
  const auto first = hexGroup(text.substr(0, colon));
  if (!first) return unknown;
  const auto in = [&](std::uint16_t from, std::uint16_t to) { return *first >= from && *first <= to; };
  if (*first == 0x2001) {
    const std::string_view rest = text.substr(colon + 1);
    const auto second = hexGroup(rest.substr(0, rest.find(':')));
    if (!second) return unknown;
    for (const Block& block : secondGroupBlocks) {
      if (*second >= block.from && *second <= block.to) return block.region;
    }
    return unknown;
  }
  if (in(0x2000, 0x200F) || in(0x2A00, 0x2A1F)) return europe;
  if (in(0x2400, 0x240F)) return asiaPacific;
  if (in(0x2600, 0x263F)) return northAmerica;
  if (in(0x2800, 0x280F)) return latinAmerica;
  if (in(0x2C00, 0x2C0F)) return africa;
  return unknown;
}

GeoRegion v4Region(std::string_view address) {
  // The parts that read as whole decimal numbers count; others are passed over.
  std::vector<long> numbers;
  while (true) {
    const auto dot = address.find('.');
    const std::string_view part = address.substr(0, dot);
    long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (!part.empty() && error == std::errc{} && end == part.data() + part.size()) numbers.push_back(value);
    if (dot == std::string_view::npos) break;
    address.remove_prefix(dot + 1);
  }
  if (numbers.size() != 4) return unknown;
  for (long number : numbers) {
    if (number < 0 || number > 255) return unknown;
  }
  const long a = numbers[0], b = numbers[1];
  if (a == 0) return unknown;
  if (a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254) ||
      (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)) {
    return local;
  }
  if (a > 223) return unknown;
  return firstNumberRegion(static_cast<int>(a));
}

}  // namespace

std::string_view rawValue(GeoRegion region) {
  switch (region) {
    case northAmerica: return "northAmerica";
    case europe: return "europe";
    case asiaPacific: return "asiaPacific";
    case latinAmerica: return "latinAmerica";
    case africa: return "africa";
    case local: return "local";
    case unknown: return "unknown";
  }
  return "unknown";
}

std::string_view displayName(GeoRegion region) {
  switch (region) {
    case northAmerica: return "North America";
    case europe: return "Europe";
    case asiaPacific: return "Asia Pacific";
    case latinAmerica: return "Latin America";
    case africa: return "Africa";
    case local: return "Local network";
    case unknown: return "Unknown";
  }
  return "Unknown";
}

GeoRegion geoRegion(std::string_view address) {
  return address.find(':') != std::string_view::npos ? v6Region(address) : v4Region(address);
}

}  // namespace corvane
