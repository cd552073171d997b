#pragma once
// The flat map and the globe: one painted item drawing the world through its renderer, moving
// the camera and the travelling dots on a timer while it animates, and telling the section which
// destination is hovered (with the point, for the tooltip) or selected. A drag moves the map;
// a click on a node selects it, elsewhere clears the selection. Draws on the software scene graph.

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QTimer>
#include <atomic>

#include "corvane/app/map/WorldMapRenderer.hpp"

namespace corvane {

class WorldStage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool globe READ globe WRITE setGlobe NOTIFY stageChanged)
  // The look's stored text: "instrument", "dots" or "neon".
  Q_PROPERTY(QString look READ look WRITE setLook NOTIFY stageChanged)
  Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY stageChanged)
  Q_PROPERTY(double frameInterval READ frameInterval WRITE setFrameInterval NOTIFY stageChanged)
  Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
  Q_PROPERTY(QString hover READ hover NOTIFY hoverChanged)
  Q_PROPERTY(QPointF hoverPoint READ hoverPoint NOTIFY hoverChanged)

 public:
  explicit WorldStage(QQuickItem* parent = nullptr);

  bool globe() const { return globe_; }
  void setGlobe(bool globe);
  QString look() const;
  void setLook(const QString& look);
  bool animate() const { return animate_; }
  void setAnimate(bool animate);
  double frameInterval() const { return frameInterval_; }
  void setFrameInterval(double seconds);
  QString selection() const { return QString::fromStdString(selection_.value_or("")); }
  void setSelection(const QString& id);
  QString hover() const { return QString::fromStdString(hover_.value_or("")); }
  QPointF hoverPoint() const { return hoverPoint_; }
  // The section's hover from elsewhere (a legend row): drawn as the pointer's would be, with no
  // point and not reported back.
  void showHover(const QString& id);

  void setAssets(WorldAssets assets);
  void setData(WorldMapData data);
  // Sets the camera's targets ("World", "Europe"...): moved to while animating, else at once.
  Q_INVOKABLE void zoomTo(double zoom, double lon, double lat);
  const MapMotion& motion() const { return motion_; }
  // Moves the stage `seconds` on (the timer calls it with the time since its last tick).
  void advance(double seconds);
  // Whether the timer runs: while animating, or while the camera is on its way to its targets.
  bool ticking() const { return timer_.isActive(); }
  // Frames painted so far (paint may run on the render thread).
  int paintedFrames() const { return paintedFrames_.load(); }
  WorldCamera camera() const { return motion_.camera(width(), height(), globe_); }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void stageChanged();
  void selectionChanged();
  void hoverChanged();

 protected:
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refresh();
  void setHover(std::optional<std::string> id, QPointF at);
  std::optional<std::string> hitAt(QPointF at) const;

  WorldAssets assets_;
  WorldMapData data_;
  MapMotion motion_;
  WorldMapRenderer renderer_;
  bool globe_ = false, animate_ = false;
  MapLook look_ = MapLook::instrument;
  double frameInterval_ = 1.0 / 30;
  std::optional<std::string> selection_, hover_;
  QPointF hoverPoint_;
  QTimer timer_;
  QElapsedTimer sinceTick_;
  std::optional<QPointF> pressedAt_;
  QPointF lastDrag_;
  bool dragged_ = false;
  std::atomic<int> paintedFrames_ = 0;
};

}  // namespace corvane
