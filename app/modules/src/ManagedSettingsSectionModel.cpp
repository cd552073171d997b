#include "corvane/app/modules/ManagedSettingsSectionModel.hpp"

#include <QVariantMap>

namespace corvane {

ManagedSettingsSectionModel::ManagedSettingsSectionModel(ManagedSettingsCenter* center, QObject* parent)
    : QObject(parent), center_(center) {
  if (center_) connect(center_, &ManagedSettingsCenter::settingsChanged, this, &ManagedSettingsSectionModel::changed);
}

bool ManagedSettingsSectionModel::shown() const {
  return center_ && (!summaryRows(center_->settings()).empty() || !center_->settings().problems.empty());
}

QString ManagedSettingsSectionModel::footer() const {
  return QStringLiteral(
             "Your IT admin set these in %1. They change when that file changes; removing it gives the "
             "settings back to you as you had them.")
      .arg(center_ ? QString::fromStdString(center_->preferences().file().string()) : QStringLiteral("managed.json"));
}

QVariantList ManagedSettingsSectionModel::rows() const {
  QVariantList rows;
  if (!center_) return rows;
  for (const auto& [title, value] : summaryRows(center_->settings())) {
    rows.append(QVariantMap{{QStringLiteral("title"), QString::fromStdString(title)},
                            {QStringLiteral("value"), QString::fromStdString(value)}});
  }
  return rows;
}

bool ManagedSettingsSectionModel::hasIgnored() const { return center_ && !center_->settings().problems.empty(); }

QString ManagedSettingsSectionModel::ignoredHelp() const {
  QStringList lines;
  if (center_) {
    for (const ManagedSettings::Problem& p : center_->settings().problems) {
      lines.append(QString::fromStdString(p.key + ": " + p.reason));
    }
  }
  return lines.join(u'\n');
}

QString ManagedSettingsSectionModel::ignoredCount() const {
  const std::size_t n = center_ ? center_->settings().problems.size() : 0;
  return n == 1 ? QStringLiteral("1 value") : QString::number(n) + QStringLiteral(" values");
}

}  // namespace corvane
