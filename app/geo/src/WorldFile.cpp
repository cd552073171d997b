#include "corvane/app/geo/WorldFile.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace corvane {
namespace {

static_assert(std::endian::native == std::endian::little, "the world file is read as it lies in memory");

constexpr std::string_view magic = "CVWLD001";

void putU32(std::string& out, std::uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }
void putF32(std::string& out, double value) {
  const float f = static_cast<float>(value);
  out.append(reinterpret_cast<const char*>(&f), 4);
}
void putCoord(std::string& out, const GeoCoord& coord) {
  putF32(out, coord.lon);
  putF32(out, coord.lat);
}

// Reads forward through the bytes, failing (for good) at the first read past their end.
class Cursor {
 public:
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
  bool take(void* into, std::size_t size) {
    if (failed_ || bytes_.size() - at_ < size) {
      failed_ = true;
      return false;
    }
    std::memcpy(into, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  std::optional<std::uint32_t> u32() {
    std::uint32_t value = 0;
    return take(&value, 4) ? std::optional(value) : std::nullopt;
  }
  // A count of records of `size` bytes each that the rest of the bytes can hold.
  std::optional<std::uint32_t> count(std::size_t size) {
    auto value = u32();
    if (!value || static_cast<std::uint64_t>(*value) * size > bytes_.size() - at_) {
      failed_ = true;
      return std::nullopt;
    }
    return value;
  }
  std::optional<GeoCoord> coord() {
    float lon = 0, lat = 0;
    if (!take(&lon, 4) || !take(&lat, 4)) return std::nullopt;
    if (!std::isfinite(lon) || !std::isfinite(lat) || std::abs(lat) > 90.001f || std::abs(lon) > 360.001f) {
      failed_ = true;
      return std::nullopt;
    }
    return GeoCoord{lon, lat};
  }
  bool atEnd() const { return !failed_ && at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

std::unexpected<std::string> damaged(const std::string& why) {
  return std::unexpected("The world map data is damaged (" + why + ").");
}

}  // namespace

const WorldCountry* WorldFile::country(const std::string& code) const {
  auto found = std::ranges::find(countries, code, &WorldCountry::code);
  return found == countries.end() ? nullptr : &*found;
}

std::string encodeWorldFile(const WorldFile& world) {
  std::string out(magic);
  putU32(out, static_cast<std::uint32_t>(world.countries.size()));
  for (const WorldCountry& country : world.countries) {
    std::string code = country.code;
    code.resize(2, ' ');
    out += code;
    putCoord(out, country.centre);
    putU32(out, static_cast<std::uint32_t>(country.rings.size()));
    for (const auto& ring : country.rings) {
      putU32(out, static_cast<std::uint32_t>(ring.size()));
      for (const GeoCoord& point : ring) putCoord(out, point);
    }
  }
  const bool hasMask = world.mask.size() == static_cast<std::size_t>(WorldFile::maskWidth * WorldFile::maskHeight);
  putU32(out, hasMask ? WorldFile::maskWidth : 0);
  putU32(out, hasMask ? WorldFile::maskHeight : 0);
  if (hasMask) {
    for (float value : world.mask) out += static_cast<char>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
  }
  putU32(out, static_cast<std::uint32_t>(world.dots.size()));
  for (const GeoCoord& dot : world.dots) putCoord(out, dot);
  return out;
}

std::expected<WorldFile, std::string> decodeWorldFile(const std::string& bytes) {
  if (bytes.size() < magic.size() || std::string_view(bytes).substr(0, magic.size()) != magic) {
    return damaged("it is not a world file of this version");
  }
  Cursor cursor(bytes);
  char skipped[8];
  cursor.take(skipped, magic.size());
  WorldFile world;
  const auto countries = cursor.count(2 + 8 + 4);
  if (!countries) return damaged("its country list is cut short");
  for (std::uint32_t c = 0; c < *countries; ++c) {
    WorldCountry country;
    country.code.resize(2);
    cursor.take(country.code.data(), 2);
    if (!std::ranges::all_of(country.code, [](char ch) { return ch >= 'A' && ch <= 'Z'; })) {
      return damaged("a country code is not two letters");
    }
    const auto centre = cursor.coord();
    const auto rings = cursor.count(4);
    if (!centre || !rings) return damaged("the country " + country.code + " is cut short");
    country.centre = *centre;
    for (std::uint32_t r = 0; r < *rings; ++r) {
      const auto points = cursor.count(8);
      if (!points) return damaged("an outline of " + country.code + " is cut short");
      std::vector<GeoCoord> ring;
      ring.reserve(*points);
      for (std::uint32_t p = 0; p < *points; ++p) {
        const auto point = cursor.coord();
        if (!point) return damaged("an outline of " + country.code + " holds no point");
        ring.push_back(*point);
      }
      country.rings.push_back(std::move(ring));
    }
    world.countries.push_back(std::move(country));
  }
  const auto width = cursor.u32(), height = cursor.u32();
  if (!width || !height) return damaged("its land mask is missing");
  const bool none = *width == 0 && *height == 0;
  if (!none && (*width != WorldFile::maskWidth || *height != WorldFile::maskHeight)) {
    return damaged("its land mask is not 720 by 360");
  }
  if (!none) {
    std::string cells(static_cast<std::size_t>(WorldFile::maskWidth * WorldFile::maskHeight), '\0');
    if (!cursor.take(cells.data(), cells.size())) return damaged("its land mask is cut short");
    world.mask.reserve(cells.size());
    for (char cell : cells) world.mask.push_back(static_cast<float>(static_cast<unsigned char>(cell)) / 255.0f);
  }
  const auto dots = cursor.count(8);
  if (!dots) return damaged("its dot grid is cut short");
  for (std::uint32_t d = 0; d < *dots; ++d) {
    const auto dot = cursor.coord();
    if (!dot) return damaged("its dot grid holds no point");
    world.dots.push_back(*dot);
  }
  if (!cursor.atEnd()) return damaged("it goes on after its dot grid");
  return world;
}

std::expected<WorldFile, std::string> readWorldFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected("The world map data " + path.string() + " could not be opened.");
  std::ostringstream bytes;
  bytes << file.rdbuf();
  auto world = decodeWorldFile(bytes.str());
  if (!world) return std::unexpected(world.error().substr(0, world.error().size() - 1) + " in " + path.string() + ".");
  return world;
}

double sampleMask(const std::vector<float>& mask, double lon, double lat) {
  constexpr int w = WorldFile::maskWidth, h = WorldFile::maskHeight;
  if (mask.size() != static_cast<std::size_t>(w * h) || !std::isfinite(lon) || !std::isfinite(lat)) return 0;
  const double x = (lon + 180) / 360 * w - 0.5;
  const double y = std::clamp((90 - lat) / 180 * h - 0.5, 0.0, h - 1.001);
  const double fx = std::floor(x), fy = std::floor(y);
  const double tx = x - fx, ty = y - fy;
  const auto column = [&](double c) { return ((static_cast<long>(c) % w) + w) % w; };
  const long x0 = column(fx), x1 = column(fx + 1);
  const long y0 = static_cast<long>(fy), y1 = std::min<long>(y0 + 1, h - 1);
  const auto at = [&](long cx, long cy) { return static_cast<double>(mask[static_cast<std::size_t>(cy * w + cx)]); };
  return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
}

}  // namespace corvane
