#pragma once
// The ring map's one painted item: draws the model's current frame in the palette's colours it is
// given, and repaints when the model has a new frame.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <atomic>

#include "corvane/app/overview/RingCanvas.hpp"
#include "corvane/app/overview/RingMapModel.hpp"

namespace corvane {

class RingMapItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(corvane::RingMapModel* model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(QColor accent MEMBER accent_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor red MEMBER red_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor amber MEMBER amber_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor secondary MEMBER secondary_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor surface MEMBER surface_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor text MEMBER text_ NOTIFY colorsChanged)

 public:
  explicit RingMapItem(QQuickItem* parent = nullptr);

  RingMapModel* model() const { return model_; }
  void setModel(RingMapModel* model);
  // Frames painted so far (paint may run on the render thread).
  int paintedFrames() const { return paintedFrames_.load(); }
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void modelChanged();
  void colorsChanged();

 private:
  QPointer<RingMapModel> model_;
  QMetaObject::Connection frameConnection_;
  QColor accent_, red_, amber_, secondary_, surface_, text_;
  std::atomic<int> paintedFrames_ = 0;
  // Only paint() touches it, on whichever thread paints.
  RingLayers layers_;
};

}  // namespace corvane
