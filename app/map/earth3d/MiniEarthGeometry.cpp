#include "MiniEarthGeometry.hpp"

#include "corvane/app/map/MiniEarthGeometryKit.hpp"

namespace corvane {

void MiniEarthGeometry::fill(PrimitiveType primitive, const QByteArray& vertices,
                             const std::vector<std::uint32_t>& indices, bool uv0, bool uv1, bool colour) {
  clear();
  int stride = 3 * 4;
  addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
  if (uv0) {
    addAttribute(Attribute::TexCoord0Semantic, stride, Attribute::F32Type);
    stride += 2 * 4;
  }
  if (uv1) {
    addAttribute(Attribute::TexCoord1Semantic, stride, Attribute::F32Type);
    stride += 2 * 4;
  }
  if (colour) {
    addAttribute(Attribute::ColorSemantic, stride, Attribute::F32Type);
    stride += 4 * 4;
  }
  setStride(stride);
  setPrimitiveType(primitive);
  setVertexData(vertices);
  if (!indices.empty()) {
    addAttribute(Attribute::IndexSemantic, 0, Attribute::U32Type);
    setIndexData(QByteArray(reinterpret_cast<const char*>(indices.data()), qsizetype(indices.size() * 4)));
  }
  // Everything lies within the base's widest ring and the arcs' highest peak.
  setBounds({-1.8F, -1.8F, -1.8F}, {1.8F, 1.8F, 1.8F});
  update();
}

int MiniEarthGeometry::vertexCount() const { return stride() > 0 ? int(vertexData().size() / stride()) : 0; }

namespace {

class Kit final : public MiniEarthGeometryKit {
 public:
  QObject* make(QObject* parent) const override {
    auto* geometry = new MiniEarthGeometry();
    geometry->setParent(parent);
    // Qt Quick 3D divides by the stride: never leave it unset, even before there is data.
    geometry->fill(QQuick3DGeometry::PrimitiveType::Triangles, {}, {}, false, false, false);
    return geometry;
  }

  void fill(QObject* geometry, MiniEarthPrimitive primitive, const QByteArray& vertices,
            const std::vector<std::uint32_t>& indices, bool uv0, bool uv1, bool colour) const override {
    auto* made = qobject_cast<MiniEarthGeometry*>(geometry);
    if (!made) return;
    const auto type = primitive == MiniEarthPrimitive::lines    ? QQuick3DGeometry::PrimitiveType::Lines
                      : primitive == MiniEarthPrimitive::points ? QQuick3DGeometry::PrimitiveType::Points
                                                                : QQuick3DGeometry::PrimitiveType::Triangles;
    made->fill(type, vertices, indices, uv0, uv1, colour);
  }
};

}  // namespace
}  // namespace corvane

extern "C" __attribute__((visibility("default"))) const corvane::MiniEarthGeometryKit*
corvane_mini_earth_geometry_kit() {
  static const corvane::Kit kit;
  return &kit;
}
