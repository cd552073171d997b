#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"

#include <QDateTime>
#include <QLocale>
#include <QPointF>
#include <QVariantMap>
#include <algorithm>

namespace corvane {
namespace {

QVariantList cellList(const std::vector<KVCellTexts>& cells) {
  QVariantList list;
  for (const KVCellTexts& cell : cells) {
    list.push_back(QVariantMap{{QStringLiteral("label"), QString::fromStdString(cell.label)},
                               {QStringLiteral("value"), QString::fromStdString(cell.value)},
                               {QStringLiteral("tone"), QVariant::fromValue(cell.tone)},
                               {QStringLiteral("elideMiddle"), cell.elideMiddle}});
  }
  return list;
}

// The time of day in the user's locale, without a date.
std::string shortTime(const std::optional<Date>& date) {
  if (!date) return {};
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date->unixTime() * 1000.0), Qt::LocalTime);
  return QLocale::system().toString(local.time(), QLocale::ShortFormat).toStdString();
}

}  // namespace

GeekInterfacesPlateModel::GeekInterfacesPlateModel(InterfaceMonitor* monitor, bool isDemo, QObject* parent)
    : KeyedRowList(parent), monitor_(monitor), isDemo_(isDemo) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &GeekInterfacesPlateModel::flush);
  if (monitor_) connect(monitor_, &InterfaceMonitor::changed, this, &GeekInterfacesPlateModel::schedule);
  flush();
}

void GeekInterfacesPlateModel::schedule() {
  if (!coalesce_.isActive()) coalesce_.start();
}

QHash<int, QByteArray> GeekInterfacesPlateModel::roleNames() const {
  return {{NameRole, "name"},
          {NameToneRole, "nameTone"},
          {KindRole, "kind"},
          {KindToneRole, "kindTone"},
          {IsUpRole, "isUp"},
          {ShowsRatesRole, "showsRates"},
          {DownRateRole, "downRate"},
          {UpRateRole, "upRate"},
          {AccessibleLabelRole, "accessibleLabel"},
          {IsOpenRole, "isOpen"},
          {CellsRole, "cells"},
          {HasWifiRole, "hasWifi"},
          {WifiNameRole, "wifiName"},
          {ChannelLineRole, "channelLine"},
          {WifiCellsRole, "wifiCells"},
          {LitBarsRole, "litBars"},
          {MeterWordRole, "meterWord"},
          {MeterLabelRole, "meterLabel"},
          {SparklineRole, "sparkline"},
          {SparkCaptionRole, "sparkCaption"},
          {UpDotRole, "upDot"},
          {BarFillsRole, "barFills"}};
}

QVariant GeekInterfacesPlateModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const InterfaceStat& stat = rows()[static_cast<std::size_t>(index.row())];
  const QString name = QString::fromStdString(stat.name);
  const bool hasWifi = stat.kind == InterfaceKind::wifi && stat.wifi.has_value();
  switch (role) {
    case NameRole: return name;
    case IsUpRole: return stat.isUp;
    case IsOpenRole: return expanded_.contains(name);
    case HasWifiRole: return hasWifi;
    case UpDotRole: return QVariant::fromValue(stat.isUp ? Tone::Accent : Tone::Clear);
    case BarFillsRole: {
      const int lit = hasWifi ? wifiWellTexts(*stat.wifi).litBars : 0;
      QVariantList fills;
      for (int bar = 0; bar < 5; ++bar) fills.push_back(QVariant::fromValue(bar < lit ? Tone::Accent : Tone::Elevated));
      return fills;
    }
    default: break;
  }
  if (role <= AccessibleLabelRole) {
    const InterfaceRowTexts row = interfaceRowTexts(stat);
    switch (role) {
      case NameToneRole: return QVariant::fromValue(row.nameTone);
      case KindRole: return QString::fromStdString(row.kind);
      case KindToneRole: return QVariant::fromValue(row.kindTone);
      case ShowsRatesRole: return row.showsRates;
      case DownRateRole: return QString::fromStdString(row.downRate);
      case UpRateRole: return QString::fromStdString(row.upRate);
      case AccessibleLabelRole: return QString::fromStdString(row.accessibleLabel);
      default: return {};
    }
  }
  if (role == CellsRole) return cellList(interfaceDetailCells(stat, shortTime(stat.upSince)));
  if (role >= WifiNameRole && role <= MeterLabelRole) {
    if (!hasWifi) return {};
    const WiFiWellTexts well = wifiWellTexts(*stat.wifi);
    switch (role) {
      case WifiNameRole: return QString::fromStdString(well.networkName);
      case ChannelLineRole: return QString::fromStdString(well.channelLine);
      case WifiCellsRole: return cellList(well.cells);
      case LitBarsRole: return well.litBars;
      case MeterWordRole: return QString::fromStdString(well.meterWord);
      case MeterLabelRole: return QString::fromStdString(well.meterLabel);
      default: return {};
    }
  }
  std::vector<double> history;
  if (monitor_) {
    if (const auto found = monitor_->history().find(stat.name); found != monitor_->history().end()) {
      history = found->second;
    }
  }
  if (role == SparklineRole) {
    QVariantList points;
    for (const ChartPointXY& point : sparklinePoints(history, 1, 1)) points.push_back(QPointF(point.x, point.y));
    return points;
  }
  if (role == SparkCaptionRole) {
    // The sparkline spans the samples it holds, one a second.
    return QStringLiteral("%1 s").arg(static_cast<int>(history.size()));
  }
  return {};
}

void GeekInterfacesPlateModel::toggle(const QString& name) {
  if (!expanded_.remove(name)) expanded_.insert(name);
  for (std::size_t i = 0; i < rows().size(); ++i) {
    if (QString::fromStdString(rows()[i].name) == name) {
      const QModelIndex at = index(static_cast<int>(i));
      Q_EMIT dataChanged(at, at, {IsOpenRole});
    }
  }
}

void GeekInterfacesPlateModel::appeared() {
  if (!isDemo_ || !expanded_.isEmpty()) return;
  for (const InterfaceStat& row : rows()) {
    if (row.kind == InterfaceKind::wifi) {
      toggle(QString::fromStdString(row.name));
      return;
    }
  }
}

void GeekInterfacesPlateModel::flush() {
  coalesce_.stop();
  replaceRows(monitor_ ? listedInterfaces(monitor_->interfaces()) : std::vector<InterfaceStat>{});
  const QString subtitle = QString::fromStdString(interfacesSubtitle(rows()).value_or(""));
  subtitle_ = subtitle;
  Q_EMIT changed();
}

}  // namespace corvane
