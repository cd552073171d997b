#pragma once
// The floating prompt panel's reveal state, which the panel view binds its scale, opacity and
// offset to. Main thread.

#include <QObject>
#include <QPointF>
#include <algorithm>

namespace corvane {

// How far the panel has appeared and about which point it grows. Written by the presenter only;
// an unchanged value notifies nobody.
class PromptReveal : public QObject {
  Q_OBJECT
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(double anchorX READ anchorX NOTIFY changed)
  Q_PROPERTY(double anchorY READ anchorY NOTIFY changed)
  Q_PROPERTY(double offsetX READ offsetX NOTIFY changed)
  Q_PROPERTY(double offsetY READ offsetY NOTIFY changed)
  Q_PROPERTY(bool fadeOnly READ fadeOnly NOTIFY changed)
  Q_PROPERTY(double scale READ scale NOTIFY changed)
  Q_PROPERTY(double opacity READ opacity NOTIFY changed)

 public:
  explicit PromptReveal(QObject* parent = nullptr) : QObject(parent) {}

  double progress() const { return progress_; }
  QPointF anchor() const { return anchor_; }
  double anchorX() const { return anchor_.x(); }
  double anchorY() const { return anchor_.y(); }
  QPointF contentOffset() const { return offset_; }
  double offsetX() const { return offset_.x(); }
  double offsetY() const { return offset_.y(); }
  bool fadeOnly() const { return fadeOnly_; }
  // The content's scale about the anchor: whole when fading, else from a tenth up.
  double scale() const { return fadeOnly_ ? 1.0 : 0.1 + 0.9 * progress_; }
  // Fully opaque two thirds of the way.
  double opacity() const { return std::min(1.0, 1.5 * progress_); }

  void setProgress(double value);
  void setAnchor(QPointF value);
  void setContentOffset(QPointF value);
  void setFadeOnly(bool value);

 Q_SIGNALS:
  void changed();

 private:
  double progress_ = 1;
  QPointF anchor_{0.5, 0.5};
  QPointF offset_{0, 0};
  bool fadeOnly_ = false;
};

}  // namespace corvane
