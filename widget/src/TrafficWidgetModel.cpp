#include "corvane/widget/TrafficWidgetModel.hpp"

#include "corvane/app/kit/Appearance.hpp"

namespace corvane {

QVariant WidgetAppListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const WidgetAppRow& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case KeyRole: return QString::fromStdString(row.id);
    case NameRole: return QString::fromStdString(row.name);
    case RateRole: return QString::fromStdString(row.rate);
    case ShareRole: return row.share;
    case AccessibleLabelRole: return QString::fromStdString(row.accessibleLabel);
    default: return {};
  }
}

QHash<int, QByteArray> WidgetAppListModel::roleNames() const {
  return {{KeyRole, "key"},
          {NameRole, "name"},
          {RateRole, "rate"},
          {ShareRole, "share"},
          {AccessibleLabelRole, "accessibleLabel"}};
}

TrafficWidgetModel::TrafficWidgetModel(Appearance* appearance, QObject* parent)
    : QObject(parent),
      appearance_(appearance),
      entry_{Date::distantPast(), TrafficSnapshot::empty(), false},
      face_(TrafficWidgetFace::of(entry_)),
      apps_(this) {
  if (appearance_) connect(appearance_, &Appearance::darkChanged, this, &TrafficWidgetModel::followAppearance);
  followAppearance();
}

void TrafficWidgetModel::followAppearance() {
  const bool dark = appearance_ && appearance_->dark();
  if (dark == dark_) return;
  dark_ = dark;
  Q_EMIT colorsChanged();
}

void TrafficWidgetModel::setEntry(const TrafficEntry& entry) {
  entry_ = entry;
  TrafficWidgetFace face = TrafficWidgetFace::of(entry);
  if (face == face_) return;
  face_ = std::move(face);
  // The medium size's column; the small size shows no programs, but keeps the rows for a resize.
  apps_.replaceRows(face_.apps);
  Q_EMIT faceChanged();
}

void TrafficWidgetModel::setFamily(Family family) {
  if (family == family_) return;
  family_ = family;
  Q_EMIT familyChanged();
}

// The widget's colours: sRGB, one column for each scheme.
QColor TrafficWidgetModel::accent() const { return dark_ ? QColor(59, 130, 196) : QColor(24, 95, 165); }
QColor TrafficWidgetModel::divider() const {
  return dark_ ? QColor::fromRgbF(1, 1, 1, 0.07f) : QColor::fromRgbF(0, 0, 0, 0.1f);
}
QColor TrafficWidgetModel::shareTrack() const { return dark_ ? QColor(13, 15, 18) : QColor(227, 229, 232); }
QColor TrafficWidgetModel::shareFill() const { return dark_ ? QColor(43, 95, 144) : QColor(155, 187, 217); }
// The desktop's standard widget background stands behind the content: a rounded, nearly opaque
// card, since the window itself is translucent.
QColor TrafficWidgetModel::background() const {
  return dark_ ? QColor::fromRgbF(0.114f, 0.122f, 0.137f, 0.94f) : QColor::fromRgbF(0.976f, 0.976f, 0.98f, 0.94f);
}

}  // namespace corvane
