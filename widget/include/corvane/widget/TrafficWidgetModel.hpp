#pragma once
// The view model of the widget's views (TrafficWidgetView.qml and the views it holds): the entry
// shown, as texts, states and rows, the size, and the widget's own colours for the appearance.
// Main thread. QML only draws what it hands.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/widget/TrafficWidgetFace.hpp"

namespace corvane {

class Appearance;

// The busiest programs of the medium size, keyed by the program's identity.
class WidgetAppListModel : public KeyedRowList<WidgetAppRow, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the widget's model.")

 public:
  enum Role { KeyRole = Qt::UserRole + 1, NameRole, RateRole, ShareRole, AccessibleLabelRole };
  using KeyedRowList::KeyedRowList;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  std::string keyOf(const WidgetAppRow& row) const override { return row.id; }
  bool sameContent(const WidgetAppRow& a, const WidgetAppRow& b) const override { return a == b; }
};

class TrafficWidgetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the widget program and the screenshot command.")
  Q_PROPERTY(Family family READ family NOTIFY familyChanged)
  Q_PROPERTY(bool medium READ medium NOTIFY familyChanged)
  Q_PROPERTY(bool off READ off NOTIFY faceChanged)
  Q_PROPERTY(bool noApps READ noApps NOTIFY faceChanged)
  Q_PROPERTY(QString downSymbol READ downSymbol CONSTANT)
  Q_PROPERTY(QString downLabel READ downLabel CONSTANT)
  Q_PROPERTY(QString downNumber READ downNumber NOTIFY faceChanged)
  Q_PROPERTY(QString downUnit READ downUnit NOTIFY faceChanged)
  Q_PROPERTY(QString downAccessibleLabel READ downAccessibleLabel NOTIFY faceChanged)
  Q_PROPERTY(QString upSymbol READ upSymbol CONSTANT)
  Q_PROPERTY(QString upLabel READ upLabel CONSTANT)
  Q_PROPERTY(QString upNumber READ upNumber NOTIFY faceChanged)
  Q_PROPERTY(QString upUnit READ upUnit NOTIFY faceChanged)
  Q_PROPERTY(QString upAccessibleLabel READ upAccessibleLabel NOTIFY faceChanged)
  Q_PROPERTY(corvane::WidgetAppListModel* apps READ apps CONSTANT)
  // The widget's own colours, for the current appearance.
  Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged)
  Q_PROPERTY(QColor divider READ divider NOTIFY colorsChanged)
  Q_PROPERTY(QColor shareTrack READ shareTrack NOTIFY colorsChanged)
  Q_PROPERTY(QColor shareFill READ shareFill NOTIFY colorsChanged)
  Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
  // The window's size for the family, in pixels.
  Q_PROPERTY(int widgetWidth READ widgetWidth NOTIFY familyChanged)
  Q_PROPERTY(int widgetHeight READ widgetHeight CONSTANT)

 public:
  enum class Family { Small, Medium };
  Q_ENUM(Family)

  static constexpr int smallWidth = 170;
  static constexpr int mediumWidth = 364;
  static constexpr int height = 170;

  // `appearance` (may be null: light) gives the colour scheme, followed while it changes.
  explicit TrafficWidgetModel(Appearance* appearance, QObject* parent = nullptr);

  void setEntry(const TrafficEntry& entry);
  const TrafficEntry& entry() const { return entry_; }
  const TrafficWidgetFace& face() const { return face_; }
  void setFamily(Family family);

  Family family() const { return family_; }
  bool medium() const { return family_ == Family::Medium; }
  bool off() const { return face_.off; }
  bool noApps() const { return face_.noApps; }
  QString downSymbol() const { return QString::fromStdString(face_.down.symbol); }
  QString downLabel() const { return QString::fromStdString(face_.down.label); }
  QString downNumber() const { return QString::fromStdString(face_.down.text.number); }
  QString downUnit() const { return QString::fromStdString(face_.down.text.unit); }
  QString downAccessibleLabel() const { return QString::fromStdString(face_.down.accessibleLabel); }
  QString upSymbol() const { return QString::fromStdString(face_.up.symbol); }
  QString upLabel() const { return QString::fromStdString(face_.up.label); }
  QString upNumber() const { return QString::fromStdString(face_.up.text.number); }
  QString upUnit() const { return QString::fromStdString(face_.up.text.unit); }
  QString upAccessibleLabel() const { return QString::fromStdString(face_.up.accessibleLabel); }
  WidgetAppListModel* apps() { return &apps_; }
  QColor accent() const;
  QColor divider() const;
  QColor shareTrack() const;
  QColor shareFill() const;
  QColor background() const;
  int widgetWidth() const { return medium() ? mediumWidth : smallWidth; }
  int widgetHeight() const { return height; }
  bool dark() const { return dark_; }

 Q_SIGNALS:
  void familyChanged();
  void faceChanged();
  void colorsChanged();

 private:
  void followAppearance();

  QPointer<Appearance> appearance_;
  bool dark_ = false;
  Family family_ = Family::Small;
  TrafficEntry entry_;
  TrafficWidgetFace face_;
  WidgetAppListModel apps_;
};

}  // namespace corvane
