#pragma once
// The Mini Earth stage: the relief globe of the Map section, drawn by Qt Quick 3D from the
// geometry and numbers this item hands its QML (the relief mesh, built once off the main thread;
// the arcs, marks and ring of the destination layer; the turn, the camera, the ring's pulse, the
// shaders' palette and clock; the labels of the marks facing the camera). It turns on a timer while
// it animates, is dragged by the pointer, turns to face the selection, and tells the section which
// mark is hovered (with the point, for the tooltip) or clicked. On the software scene graph there
// is no 3D: it says so instead.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QQuaternion>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <QVector3D>
#include <QVector4D>
#include <thread>

#include "corvane/app/map/MapLabelLayer.hpp"
#include "corvane/app/map/MiniEarthGeometryKit.hpp"
#include "corvane/app/map/MiniEarthScene.hpp"
#include "corvane/app/map/WorldMapRenderer.hpp"

namespace corvane {

// One piece of the Mini Earth's geometry, filled from C++.
class MiniEarthStage : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString look READ look WRITE setLook NOTIFY lookChanged)
  Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY animateChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY animateChanged)
  Q_PROPERTY(double frameInterval READ frameInterval WRITE setFrameInterval NOTIFY animateChanged)
  Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
  Q_PROPERTY(QString hover READ hover NOTIFY hoverChanged)
  Q_PROPERTY(QPointF hoverPoint READ hoverPoint NOTIFY hoverChanged)
  // Whether the globe can be drawn; the message says why not.
  Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
  // Whether this window draws with 3D graphics at all (not on the software scene graph).
  Q_PROPERTY(bool threeD READ graphicsAvailable NOTIFY stateChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
  // Whether the OpenGL driver draws on the processor (Mesa's llvmpipe): multisampling costs such a
  // renderer most of a frame (an empty 3D view takes 5 times as long), so it draws without.
  Q_PROPERTY(bool softwareRasteriser READ softwareRasteriser CONSTANT)
  Q_PROPERTY(QString message READ message NOTIFY stateChanged)
  Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
  Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY layerChanged)

  Q_PROPERTY(QQuaternion pitchRotation READ pitchRotation NOTIFY frameChanged)
  Q_PROPERTY(QQuaternion yawRotation READ yawRotation NOTIFY frameChanged)
  Q_PROPERTY(QQuaternion tickRotation READ tickRotation NOTIFY frameChanged)
  Q_PROPERTY(QVector3D cameraPosition READ cameraPosition NOTIFY frameChanged)
  Q_PROPERTY(QQuaternion cameraRotation READ cameraRotation NOTIFY frameChanged)
  Q_PROPERTY(double ringScale READ ringScale NOTIFY frameChanged)
  Q_PROPERTY(double ringOpacity READ ringOpacity NOTIFY frameChanged)
  Q_PROPERTY(double shaderTime READ shaderTime NOTIFY frameChanged)

  Q_PROPERTY(QVariantList palette READ palette NOTIFY lookChanged)
  Q_PROPERTY(QVector4D glowColour READ glowColour NOTIFY lookChanged)
  // Allow, ask, deny and this computer, in sRGB, for the arcs and marks.
  Q_PROPERTY(QVariantList verdictColours READ verdictColours CONSTANT)
  Q_PROPERTY(QColor coreColour READ coreColour NOTIFY lookChanged)
  Q_PROPERTY(QColor baseColour READ baseColour NOTIFY lookChanged)
  Q_PROPERTY(QColor background READ background NOTIFY lookChanged)
  Q_PROPERTY(bool wire READ wire NOTIFY lookChanged)

  Q_PROPERTY(bool hasRing READ hasRing NOTIFY layerChanged)
  Q_PROPERTY(bool hasTrails READ hasTrails NOTIFY layerChanged)
  Q_PROPERTY(QVector3D ringPosition READ ringPosition NOTIFY layerChanged)
  Q_PROPERTY(QQuaternion ringRotation READ ringRotation NOTIFY layerChanged)
  Q_PROPERTY(QObject* planetGeometry READ planetGeometry CONSTANT)
  Q_PROPERTY(QObject* wireGeometry READ wireGeometry CONSTANT)
  Q_PROPERTY(QObject* coreTrails READ coreTrails CONSTANT)
  Q_PROPERTY(QObject* haloTrails READ haloTrails CONSTANT)
  Q_PROPERTY(QObject* pillars READ pillars CONSTANT)
  Q_PROPERTY(QObject* caps READ caps CONSTANT)
  Q_PROPERTY(QObject* ring READ ring CONSTANT)
  Q_PROPERTY(QObject* baseRings READ baseRings CONSTANT)
  Q_PROPERTY(QObject* ticks READ ticks CONSTANT)
  Q_PROPERTY(QObject* stars READ stars CONSTANT)

 public:
  explicit MiniEarthStage(QQuickItem* parent = nullptr);
  ~MiniEarthStage() override;

  QString look() const;
  void setLook(const QString& look);
  bool animate() const { return animate_; }
  void setAnimate(bool animate);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  double frameInterval() const { return frameInterval_; }
  void setFrameInterval(double seconds);
  QString selection() const { return QString::fromStdString(selection_.value_or("")); }
  void setSelection(const QString& id);
  QString hover() const { return QString::fromStdString(hover_.value_or("")); }
  QPointF hoverPoint() const { return hoverPoint_; }
  // The section's hover from elsewhere (a legend row): it focuses the mark as the pointer's would,
  // with no point and not reported back.
  void showHover(const QString& id);
  bool failed() const { return scene_.failed(); }
  bool graphicsAvailable() const;
  bool ready() const { return scene_.installed(); }
  static bool softwareRasteriser();
  QString message() const;
  static QString accessibleName() { return QStringLiteral("Mini Earth, a relief globe of connections"); }
  QString accessibleValue() const;

  QQuaternion pitchRotation() const;
  QQuaternion yawRotation() const;
  QQuaternion tickRotation() const;
  QVector3D cameraPosition() const;
  QQuaternion cameraRotation() const;
  double ringScale() const { return scene_.ringScale(); }
  double ringOpacity() const { return scene_.ringOpacity(); }
  double shaderTime() const { return scene_.shaderTime(); }
  // The labels of the marks facing the camera, drawn over the globe.
  const MapLabelLayer& labelLayer() const { return *labelLayer_; }
  QVariantList palette() const;
  QVector4D glowColour() const;
  QVariantList verdictColours() const;
  QColor coreColour() const;
  QColor baseColour() const;
  QColor background() const;
  bool wire() const { return scene_.look() == MapLook::dots; }
  bool hasRing() const { return scene_.installed() && scene_.ringPosition().has_value(); }
  bool hasTrails() const { return scene_.installed() && !scene_.trails().empty(); }
  QVector3D ringPosition() const;
  QQuaternion ringRotation() const;
  QObject* planetGeometry() const { return planet_; }
  QObject* wireGeometry() const { return wire_; }
  QObject* coreTrails() const { return coreTrails_; }
  QObject* haloTrails() const { return haloTrails_; }
  QObject* pillars() const { return pillars_; }
  QObject* caps() const { return caps_; }
  QObject* ring() const { return ring_; }
  QObject* baseRings() const { return baseRings_; }
  QObject* ticks() const { return ticks_; }
  QObject* stars() const { return stars_; }

  void setAssets(WorldAssets assets);
  void setData(WorldMapData data);
  const MiniEarthScene& scene() const { return scene_; }
  // Installs a mesh built elsewhere (tests, the screenshots' prepared one); `graphics` false plays
  // a desktop without 3D.
  void install(std::shared_ptr<const MiniEarthMesh> mesh, bool graphics);
  // One frame at `seconds` since the start (the timer calls it with its clock).
  void advance(double seconds);
  bool ticking() const { return timer_.isActive(); }

 Q_SIGNALS:
  void lookChanged();
  void animateChanged();
  void selectionChanged();
  void hoverChanged();
  void stateChanged();
  void frameChanged();
  void layerChanged();
  // The mesh is in place (or the stage failed): for tests and the screenshots.
  void installed();

 protected:
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void geometryChange(const QRectF& next, const QRectF& previous) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void prepare();
  void refresh();
  void rebuildLayer();
  void refreshFocus();
  void refreshLabels();
  void fill(QObject* geometry, MiniEarthPrimitive primitive, const QByteArray& vertices,
            const std::vector<std::uint32_t>& indices, bool uv0, bool uv1, bool colour) const;
  void setHover(std::optional<std::string> id, QPointF at);
  double now() const { return clock_.elapsed() / 1000.0; }

  MiniEarthScene scene_;
  WorldAssets assets_;
  WorldMapData data_;
  std::vector<std::string> shownIds_;
  std::optional<GeoCoord> shownHome_;
  bool animate_ = false, reduceMotion_ = false, preparing_ = false;
  double frameInterval_ = 1.0 / 30;
  std::optional<std::string> selection_, hover_;
  QPointF hoverPoint_;
  MapLabelLayer* labelLayer_;
  int layerBuilt_ = -1;
  QTimer timer_;
  QElapsedTimer clock_;
  std::optional<QPointF> pressedAt_, lastAt_;
  double moved_ = 0;
  std::thread builder_;
  // The 3D library's kit and the geometries it made (none without the library).
  const MiniEarthGeometryKit* kit_;
  QObject *planet_ = nullptr, *wire_ = nullptr, *coreTrails_ = nullptr, *haloTrails_ = nullptr, *pillars_ = nullptr,
          *caps_ = nullptr, *ring_ = nullptr, *baseRings_ = nullptr, *ticks_ = nullptr, *stars_ = nullptr;
};

}  // namespace corvane
