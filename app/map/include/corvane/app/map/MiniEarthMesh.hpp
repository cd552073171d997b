#pragma once
// The Mini Earth's relief globe: a subdivided icosahedron whose vertices stand on a made-up relief
// (land from the world file's mask, flat lakes, ice caps, mountain ranges along fixed lines, and
// noise), with four numbers per vertex that the planet's shader colours. The same relief sample
// stands the marks and arcs on the surface. Pure values; any thread (the globe builds it off the
// main thread).

#include <array>
#include <cstdint>
#include <vector>

namespace corvane {

using Vec3f = std::array<float, 3>;
using Vec4f = std::array<float, 4>;

struct ReliefSample {
  float height = 0;  // above radius 1, in globe radii: 0 at sea, 0.028 on lakes and flat land
  float relief = 0;  // 0 to 1.2
  float land = 0;    // the lightly blurred mask here
  float lake = 0;    // 0 to 1
  float ice = 0;     // 1 on the ice caps
  bool operator==(const ReliefSample&) const = default;
};

struct MiniEarthMesh {
  std::vector<Vec3f> positions;   // a triangle list, three vertices per triangle, none shared
  std::vector<Vec4f> attributes;  // per vertex: relief, land, lake, ice
  // The same triangles over shared vertices, so each corner is shaded once, not six times: for
  // each vertex of the list the shared one it is, and for each shared vertex its first place in
  // the list.
  std::vector<std::uint32_t> indices;
  std::vector<std::uint32_t> shared;
  std::vector<float> maskSmall;  // the land mask blurred with radius 1
  std::vector<float> maskLarge;  // ... with radius 7

  // The subdivisions the globe uses: 20 x 52 x 52 triangles, about 162 000 vertices.
  static constexpr int subdivisions = 52;

  static MiniEarthMesh build(const std::vector<float>& mask, int subdivisions);
  // A running-sum box blur, wrapping in longitude and repeating the polar rows; a mask not of
  // 720 x 360 values comes back as it is.
  static std::vector<float> boxBlur(const std::vector<float>& mask, int radius);
  // The unit directions of the subdivided icosahedron, as a triangle list (20 n^2 triangles).
  static std::vector<Vec3f> icosphere(int subdivisions);
  static ReliefSample relief(const std::vector<float>& small, const std::vector<float>& large, double lon, double lat,
                             Vec3f direction);
  // Value noise in 0 ... 1, and four octaves of it.
  static float noise(Vec3f p);
  static float fractalNoise(Vec3f p);

  // The relief at a place, as the marks and arcs stand on it.
  ReliefSample relief(double lon, double lat) const;
};

// The unit direction of a place: (sin lon cos lat, sin lat, cos lon cos lat), +Y north, +Z at
// longitude 0.
Vec3f globeDirection(double lon, double lat);

}  // namespace corvane
