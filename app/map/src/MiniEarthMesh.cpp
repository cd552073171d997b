#include "corvane/app/map/MiniEarthMesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "corvane/app/geo/WorldFile.hpp"

namespace corvane {
namespace {

constexpr double radians = std::numbers::pi / 180;
constexpr double degrees = 180 / std::numbers::pi;

struct Lake {
  double lon, lat, halfLon, halfLat;
};

// The great lakes the 720 x 360 mask is too coarse to show, as ellipses in plain degrees.
constexpr std::array<Lake, 19> lakes{{
    {-87.5, 47.6, 3.6, 1.2},  {-87.0, 44.0, 1.1, 2.4},  {-82.3, 44.8, 1.5, 1.6},  {-81.2, 42.2, 2.0, 0.7},
    {-77.8, 43.6, 1.5, 0.6},  {-121.0, 66.0, 2.0, 1.2}, {-114.0, 61.6, 2.6, 0.9}, {-97.8, 52.5, 0.9, 2.0},
    {33.0, -1.0, 1.7, 1.7},   {29.6, -6.3, 0.7, 3.0},   {34.5, -12.0, 0.6, 2.4},  {108.0, 53.5, 1.2, 2.6},
    {31.5, 60.8, 1.2, 0.9},   {35.4, 61.6, 0.7, 0.9},   {59.5, 45.0, 1.2, 1.3},   {75.0, 46.3, 3.0, 0.6},
    {-69.4, -15.8, 0.9, 0.8}, {13.3, 58.9, 0.8, 0.6},   {50.5, 41.8, 2.4, 5.0},
}};

struct Range {
  double lon1, lat1, lon2, lat2, strength, width;
};

// The great mountain ranges, each a line in degrees with its strength and width.
constexpr std::array<Range, 32> ranges{{
    {74, 35, 95, 28, 1.0, 3.2},      {80, 33, 100, 33, 0.55, 6.0},      {70, 41, 88, 43, 0.6, 2.5},
    {-78, 8, -76, -10, 0.7, 2.2},    {-76, -10, -68, -22, 0.85, 2.5},   {-68, -22, -71, -50, 0.75, 2.0},
    {-125, 58, -112, 45, 0.6, 3.0},  {-112, 45, -105, 33, 0.65, 3.2},   {-122, 47, -118, 35, 0.45, 1.6},
    {-152, 62, -140, 61, 0.6, 2.0},  {-107, 29, -99, 19, 0.5, 2.0},     {-84, 34, -72, 44, 0.25, 1.6},
    {6, 45, 15, 47, 0.65, 1.5},      {-1.5, 42.7, 2.5, 42.4, 0.4, 1.0}, {18, 49.3, 25, 46, 0.38, 1.3},
    {6, 60, 18, 68, 0.42, 1.8},      {39, 44, 48, 41, 0.6, 1.3},        {45, 37, 55, 29, 0.5, 2.0},
    {30, 39, 42, 39, 0.4, 2.5},      {59, 52, 60, 66, 0.28, 1.4},       {84, 50, 96, 47, 0.5, 2.2},
    {110, 56, 140, 62, 0.35, 4.0},   {157, 52, 162, 58, 0.45, 1.3},     {131, 33, 141, 40, 0.4, 1.2},
    {-8, 31, 8, 36, 0.45, 1.6},      {36, 6, 40, 13, 0.55, 2.5},        {30, -10, 37, 0, 0.4, 2.5},
    {27, -31, 30, -26, 0.4, 1.6},    {146, -37, 152, -25, 0.3, 1.5},    {137, -4, 146, -6, 0.55, 1.2},
    {168, -45, 172, -42, 0.45, 0.9}, {50, 36.5, 56, 36.5, 0.45, 1.0},
}};

constexpr float golden = 1.618034F;
constexpr std::array<Vec3f, 12> icoVertices{{
    {-1, golden, 0},
    {1, golden, 0},
    {-1, -golden, 0},
    {1, -golden, 0},
    {0, -1, golden},
    {0, 1, golden},
    {0, -1, -golden},
    {0, 1, -golden},
    {golden, 0, -1},
    {golden, 0, 1},
    {-golden, 0, -1},
    {-golden, 0, 1},
}};
constexpr std::array<std::array<int, 3>, 20> icoFaces{{
    {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
    {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
    {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1},
}};

Vec3f normalized(Vec3f v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length > 0)) return v;
  return {v[0] / length, v[1] / length, v[2] / length};
}

float fract(float x) { return x - std::floor(x); }

float corner(float x, float y, float z) { return fract(std::sin(127.1F * x + 311.7F * y + 74.7F * z) * 43758.547F); }

}  // namespace

Vec3f globeDirection(double lon, double lat) {
  const double l = lon * radians, p = lat * radians;
  return {float(std::sin(l) * std::cos(p)), float(std::sin(p)), float(std::cos(l) * std::cos(p))};
}

std::vector<float> MiniEarthMesh::boxBlur(const std::vector<float>& mask, int radius) {
  constexpr int width = WorldFile::maskWidth, height = WorldFile::maskHeight;
  if (mask.size() != std::size_t(width) * height || radius <= 0) return mask;
  const float divisor = float(2 * radius + 1);
  const auto at = [](int row, int column) { return std::size_t(row) * width + std::size_t(column); };
  std::vector<float> rows(mask.size());
  for (int r = 0; r < height; ++r) {
    float sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += mask[at(r, ((k % width) + width) % width)];
    for (int c = 0; c < width; ++c) {
      rows[at(r, c)] = sum / divisor;
      sum += mask[at(r, (c + radius + 1) % width)] - mask[at(r, ((c - radius) % width + width) % width)];
    }
  }
  std::vector<float> out(mask.size());
  const auto clampRow = [](int r) { return std::clamp(r, 0, height - 1); };
  for (int c = 0; c < width; ++c) {
    float sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += rows[at(clampRow(k), c)];
    for (int r = 0; r < height; ++r) {
      out[at(r, c)] = sum / divisor;
      sum += rows[at(clampRow(r + radius + 1), c)] - rows[at(clampRow(r - radius), c)];
    }
  }
  return out;
}

std::vector<Vec3f> MiniEarthMesh::icosphere(int subdivisions) {
  const int n = std::max(subdivisions, 1);
  std::vector<Vec3f> out;
  out.reserve(std::size_t(20) * n * n * 3);
  for (const auto& face : icoFaces) {
    const Vec3f a = icoVertices[std::size_t(face[0])], b = icoVertices[std::size_t(face[1])],
                c = icoVertices[std::size_t(face[2])];
    const auto point = [&](int i, int j) {
      const float u = float(i) / float(n), v = float(j) / float(n), w = 1 - u - v;
      return normalized(
          {a[0] * w + b[0] * u + c[0] * v, a[1] * w + b[1] * u + c[1] * v, a[2] * w + b[2] * u + c[2] * v});
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n - i; ++j) {
        out.push_back(point(i, j));
        out.push_back(point(i + 1, j));
        out.push_back(point(i, j + 1));
        if (i + j < n - 1) {
          out.push_back(point(i + 1, j));
          out.push_back(point(i + 1, j + 1));
          out.push_back(point(i, j + 1));
        }
      }
    }
  }
  return out;
}

float MiniEarthMesh::noise(Vec3f p) {
  const float ix = std::floor(p[0]), iy = std::floor(p[1]), iz = std::floor(p[2]);
  const float fx = p[0] - ix, fy = p[1] - iy, fz = p[2] - iz;
  const float wx = fx * fx * (3 - 2 * fx), wy = fy * fy * (3 - 2 * fy), wz = fz * fz * (3 - 2 * fz);
  const auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
  const auto plane = [&](float z) {
    const float x0 = mix(corner(ix, iy, z), corner(ix + 1, iy, z), wx);
    const float x1 = mix(corner(ix, iy + 1, z), corner(ix + 1, iy + 1, z), wx);
    return mix(x0, x1, wy);
  };
  return mix(plane(iz), plane(iz + 1), wz);
}

float MiniEarthMesh::fractalNoise(Vec3f p) {
  const auto scaled = [&](float k) { return Vec3f{p[0] * k, p[1] * k, p[2] * k}; };
  return (noise(p) * 0.5F + noise(scaled(2.03F)) * 0.25F + noise(scaled(4.1209F)) * 0.125F +
          noise(scaled(8.365426F)) * 0.0625F) /
         0.9375F;
}

ReliefSample MiniEarthMesh::relief(const std::vector<float>& small, const std::vector<float>& large, double lon,
                                   double lat, Vec3f direction) {
  const float land = float(sampleMask(small, lon, lat));
  if (land < 0.5F) return {.land = land};
  const float broad = float(sampleMask(large, lon, lat));

  double lake = 0;
  for (const auto& e : lakes) {
    const double dx = (lon - e.lon) / e.halfLon, dy = (lat - e.lat) / e.halfLat;
    const double o = dx * dx + dy * dy;
    if (o < 1.7) lake = std::max(lake, std::clamp(1.6 - o, 0.0, 1.0));
  }
  if (lake > 0.5) return {.height = 0.028F, .land = land, .lake = float(lake)};

  const bool ice = lat < -60 || (lon > -58 && lon < -18 && lat > 61 && broad > 0.55F);

  // Distance to each range in a flat frame around the point, longitudes shrunk by the latitude.
  const double m = std::cos(lat * radians);
  double sum = 0;
  for (const auto& r : ranges) {
    const double p1x = (r.lon1 - lon) * m, p1y = r.lat1 - lat;
    const double dx = (r.lon2 - lon) * m - p1x, dy = (r.lat2 - lat) - p1y;
    const double dd = dx * dx + dy * dy;
    const double t = std::clamp(-(p1x * dx + p1y * dy) / (dd <= 1e-9 ? 1e-9 : dd), 0.0, 1.0);
    const double qx = p1x + t * dx, qy = p1y + t * dy, q = qx * qx + qy * qy;
    const double w2 = r.width * r.width;
    if (q < 9 * w2) sum += r.strength * std::exp(-q / w2);
  }
  const float mountains = float(std::min(sum, 1.3));

  const auto scaled = [&](float k) { return Vec3f{direction[0] * k, direction[1] * k, direction[2] * k}; };
  const float n = fractalNoise(scaled(6));
  const float v = noise(scaled(17));
  const float ridge = 1 - std::abs(2 * v - 1);
  const float iceValue = ice ? 1.0F : 0.0F;
  const float u = 0.1F * iceValue + 0.11F * broad * n + 0.85F * mountains * (0.45F + 0.75F * ridge);
  const float strength = std::clamp(u, 0.0F, 1.2F);
  return {.height = 0.028F + 0.135F * strength, .relief = strength, .land = land, .lake = float(lake), .ice = iceValue};
}

ReliefSample MiniEarthMesh::relief(double lon, double lat) const {
  return relief(maskSmall, maskLarge, lon, lat, globeDirection(lon, lat));
}

MiniEarthMesh MiniEarthMesh::build(const std::vector<float>& mask, int subdivisions) {
  MiniEarthMesh mesh;
  mesh.maskSmall = boxBlur(mask, 1);
  mesh.maskLarge = boxBlur(mask, 7);
  const auto directions = icosphere(subdivisions);
  mesh.positions.reserve(directions.size());
  mesh.attributes.reserve(directions.size());
  mesh.indices.reserve(directions.size());
  // A corner on a face's edge is computed from each face's own corners: the same point to within
  // a few units of the last place. Points are one on a grid of 1e-5, far finer than the lattice.
  const auto key = [](const Vec3f& c) {
    const auto q = [](float v) { return std::uint64_t(std::int64_t(std::lround(double(v) * 1e5)) + (1 << 20)); };
    return q(c[0]) << 42 | q(c[1]) << 21 | q(c[2]);
  };
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  seen.reserve(directions.size() / 5);
  for (const auto& c : directions) {
    const auto [at, fresh] = seen.try_emplace(key(c), std::uint32_t(mesh.shared.size()));
    mesh.indices.push_back(at->second);
    if (!fresh) {
      // The shared vertex's own position and numbers, so neighbouring faces meet exactly.
      const std::uint32_t first = mesh.shared[at->second];
      mesh.positions.push_back(mesh.positions[first]);
      mesh.attributes.push_back(mesh.attributes[first]);
      continue;
    }
    mesh.shared.push_back(std::uint32_t(mesh.positions.size()));
    const double lat = std::asin(std::clamp(double(c[1]), -1.0, 1.0)) * degrees;
    const double lon = std::atan2(double(c[0]), double(c[2])) * degrees;
    const auto s = relief(mesh.maskSmall, mesh.maskLarge, lon, lat, c);
    const float r = 1 + s.height;
    mesh.positions.push_back({c[0] * r, c[1] * r, c[2] * r});
    mesh.attributes.push_back({s.relief, s.land, s.lake, s.ice});
  }
  return mesh;
}

}  // namespace corvane
