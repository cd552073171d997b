#pragma once
// The Mini Earth's geometries are Qt Quick 3D objects, made by a library of their own
// (libcorvane-earth3d) that is loaded the first time a Mini Earth is made. Linked into the program,
// Qt Quick 3D and the shader compiler it brings would take about 9 MB of every run, most of which
// never shows the globe.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <vector>

namespace corvane {

enum class MiniEarthPrimitive { triangles, lines, points };

class MiniEarthGeometryKit {
 public:
  virtual ~MiniEarthGeometryKit() = default;
  // A geometry with no data yet, owned by `parent`.
  virtual QObject* make(QObject* parent) const = 0;
  // Puts the interleaved vertices (position, then each of the two texture coordinates and the
  // colour the flags name) and the indices into `geometry`, one the kit made.
  virtual void fill(QObject* geometry, MiniEarthPrimitive primitive, const QByteArray& vertices,
                    const std::vector<std::uint32_t>& indices, bool uv0, bool uv1, bool colour) const = 0;
};

// The library's one entry point, by this name: it returns the kit, which lives as long as the
// program.
inline constexpr const char* miniEarthGeometryKitEntry = "corvane_mini_earth_geometry_kit";

// The kit, loaded on the first call: from the program itself where it is linked in, else from the
// installed library (a set-group-ID run looks nowhere else) or, from a build folder, the build's.
// None, with the reason on standard error once, when no library can be loaded.
const MiniEarthGeometryKit* miniEarthGeometryKit();

}  // namespace corvane
