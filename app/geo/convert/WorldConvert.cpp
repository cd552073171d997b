// corvane-world-convert DCW OUT: reads Debian's gmt-dcw (the Digital Chart of the World for GMT,
// country outlines by ISO code in netCDF) and writes our world file: each country's outlines
// simplified to a tenth of a degree, its centre (that of its largest outline, so overseas parts do
// not pull it into the sea), the 720 x 360 land mask and the dot grid. Run by the build only.

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/geo/WorldFile.hpp"

namespace {

using corvane::GeoCoord;
using corvane::WorldCountry;
using corvane::WorldFile;

constexpr double simplifyDegrees = 0.1;
constexpr std::uint16_t segmentBreak = 65535;

double attribute(int file, int variable, const char* name) {
  double value = 0;
  nc_get_att_double(file, variable, name, &value);
  return value;
}

// One of DCW's packed coordinate lists: the values as stored (0 to 65534) with the list's offset
// and scale. 65535 in the longitudes starts a new outline (the latitude beside it is no point).
struct Packed {
  std::vector<unsigned short> values;
  double min = 0, scale = 1;
  double at(std::size_t index) const { return min + values[index] / scale; }
};

std::optional<Packed> packed(int file, const std::string& name) {
  int variable = 0, dimension = 0;
  if (nc_inq_varid(file, name.c_str(), &variable) != NC_NOERR) return std::nullopt;
  nc_inq_vardimid(file, variable, &dimension);
  std::size_t length = 0;
  nc_inq_dimlen(file, dimension, &length);
  Packed list{.values = std::vector<unsigned short>(length)};
  if (nc_get_var_ushort(file, variable, list.values.data()) != NC_NOERR) return std::nullopt;
  list.min = attribute(file, variable, "min");
  list.scale = attribute(file, variable, "scale");
  if (!(list.scale > 0)) return std::nullopt;
  return list;
}

std::vector<std::vector<GeoCoord>> outlines(const Packed& lons, const Packed& lats) {
  std::vector<std::vector<GeoCoord>> out(1);
  for (std::size_t index = 0; index < lons.values.size() && index < lats.values.size(); ++index) {
    if (lons.values[index] == segmentBreak) {
      out.emplace_back();
      continue;
    }
    out.back().push_back({lons.at(index), lats.at(index)});
  }
  std::erase_if(out, [](const auto& ring) { return ring.size() < 3; });
  return out;
}

double ringArea(const std::vector<GeoCoord>& ring) {
  double twice = 0;
  for (std::size_t at = 0; at < ring.size(); ++at) {
    const GeoCoord& a = ring[at];
    const GeoCoord& b = ring[(at + 1) % ring.size()];
    twice += a.lon * b.lat - b.lon * a.lat;
  }
  return twice / 2;
}

GeoCoord ringCentre(const std::vector<GeoCoord>& ring) {
  const double area = ringArea(ring);
  double x = 0, y = 0;
  for (std::size_t at = 0; at < ring.size(); ++at) {
    const GeoCoord& a = ring[at];
    const GeoCoord& b = ring[(at + 1) % ring.size()];
    const double cross = a.lon * b.lat - b.lon * a.lat;
    x += (a.lon + b.lon) * cross;
    y += (a.lat + b.lat) * cross;
  }
  if (std::abs(area) < 1e-12) return ring.front();
  return {x / (6 * area), y / (6 * area)};
}

std::vector<GeoCoord> simplified(const std::vector<GeoCoord>& ring) {
  std::vector<GeoCoord> kept;
  for (const GeoCoord& point : ring) {
    if (kept.empty() || std::hypot(point.lon - kept.back().lon, point.lat - kept.back().lat) >= simplifyDegrees) {
      kept.push_back(point);
    }
  }
  return kept;
}

// Land by scanlines, outline by outline in DCW's own continuous longitudes (a ring across the
// antimeridian does not jump), its spans wrapped onto the mask's columns.
void fillRing(std::vector<float>& mask, const std::vector<GeoCoord>& ring) {
  constexpr int w = WorldFile::maskWidth, h = WorldFile::maskHeight;
  std::vector<std::vector<double>> crossings(h);
  for (std::size_t at = 0; at < ring.size(); ++at) {
    const GeoCoord& a = ring[at];
    const GeoCoord& b = ring[(at + 1) % ring.size()];
    const double low = std::min(a.lat, b.lat), high = std::max(a.lat, b.lat);
    const int first = std::max(0, static_cast<int>(std::ceil((90 - high) * 2 - 0.5)));
    const int last = std::min(h - 1, static_cast<int>(std::floor((90 - low) * 2 - 0.5)));
    for (int row = first; row <= last; ++row) {
      const double lat = 90 - (row + 0.5) / 2;
      if (!(lat >= low && lat < high)) continue;
      crossings[row].push_back(a.lon + (lat - a.lat) / (b.lat - a.lat) * (b.lon - a.lon));
    }
  }
  for (int row = 0; row < h; ++row) {
    std::vector<double>& xs = crossings[row];
    std::ranges::sort(xs);
    for (std::size_t at = 0; at + 1 < xs.size(); at += 2) {
      const int from = static_cast<int>(std::ceil((xs[at] + 180) * 2 - 0.5));
      const int to = static_cast<int>(std::floor((xs[at + 1] + 180) * 2 - 0.5));
      for (int column = from; column <= to && column < from + w; ++column) {
        mask[static_cast<std::size_t>(row * w + ((column % w) + w) % w)] = 1;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: corvane-world-convert DCW.nc OUT\n";
    return 2;
  }
  int file = 0;
  if (nc_open(argv[1], NC_NOWRITE, &file) != NC_NOERR) {
    std::cerr << "corvane-world-convert: cannot read " << argv[1] << "\n";
    return 1;
  }
  int variables = 0;
  nc_inq_nvars(file, &variables);
  WorldFile world;
  world.mask.assign(static_cast<std::size_t>(WorldFile::maskWidth * WorldFile::maskHeight), 0);
  for (int variable = 0; variable < variables; ++variable) {
    char name[NC_MAX_NAME + 1] = {};
    nc_inq_varname(file, variable, name);
    const std::string text(name);
    // Countries only: two letters and "_lon" (states carry four).
    if (text.size() != 6 || text.substr(2) != "_lon") continue;

    const std::string code = text.substr(0, 2);
    const auto lons = packed(file, code + "_lon");
    const auto lats = packed(file, code + "_lat");
    if (!lons || !lats || lons->values.size() != lats->values.size()) continue;
    WorldCountry country{.code = code};
    double largest = -1;
    for (const std::vector<GeoCoord>& raw : outlines(*lons, *lats)) {
      fillRing(world.mask, raw);
      const double area = std::abs(ringArea(raw));
      if (area > largest) {
        largest = area;
        country.centre = ringCentre(raw);
        country.centre.lon = std::remainder(country.centre.lon, 360.0);
      }
      std::vector<GeoCoord> kept = simplified(raw);
      for (GeoCoord& point : kept) point.lon = std::remainder(point.lon, 360.0);
      if (kept.size() >= 3) country.rings.push_back(std::move(kept));
    }
    if (largest >= 0) world.countries.push_back(std::move(country));
  }
  nc_close(file);
  std::ranges::sort(world.countries, {}, &WorldCountry::code);
  for (double lat = -88; lat <= 88; lat += 2) {
    for (double lon = -179; lon < 180; lon += 2) {
      if (corvane::sampleMask(world.mask, lon, lat) >= 0.5) world.dots.push_back({lon, lat});
    }
  }
  const std::string bytes = corvane::encodeWorldFile(world);
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "corvane-world-convert: cannot write " << temporary << "\n";
      return 1;
    }
  }
  std::rename(temporary.c_str(), argv[2]);
  std::cout << world.countries.size() << " countries, " << world.dots.size() << " dots, " << bytes.size() << " bytes\n";
  return 0;
}
