#pragma once
// The Mini Earth's geometry: interleaved vertices and indices handed to Qt Quick 3D. In the
// library libcorvane-earth3d, which the map area loads through MiniEarthGeometryKit.

#include <QByteArray>
#include <QVector3D>
#include <QtQuick3D/QQuick3DGeometry>
#include <cstdint>
#include <vector>

namespace corvane {

class MiniEarthGeometry : public QQuick3DGeometry {
  Q_OBJECT

 public:
  using QQuick3DGeometry::QQuick3DGeometry;
  void fill(PrimitiveType primitive, const QByteArray& vertices, const std::vector<std::uint32_t>& indices, bool uv0,
            bool uv1, bool colour);
  int vertexCount() const;
};

}  // namespace corvane
