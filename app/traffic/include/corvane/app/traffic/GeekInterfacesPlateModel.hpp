#pragma once
// The view model of the geek interfaces plate (GeekInterfacesPlate.qml): one row per listed
// interface, keyed by its name (a change inserts, moves or removes rows, never resets them), the
// names of the open rows, and each open row's detail: addresses, counters, the Wi-Fi well and the
// sparkline of its recent traffic. Recomputed once per burst of monitor changes (flush()).

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <vector>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/traffic/GeekPlates.hpp"
#include "corvane/app/traffic/InterfaceMonitor.hpp"

namespace corvane {

// The rows are the listed interfaces, keyed by name.
class GeekInterfacesPlateModel : public KeyedRowList<InterfaceStat, std::string> {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(bool hasSubtitle READ hasSubtitle NOTIFY changed)
  Q_PROPERTY(QString legend READ legend CONSTANT)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
  Q_PROPERTY(QString downWord READ downWord CONSTANT)

 public:
  enum Roles {
    NameRole = Qt::UserRole + 1,
    NameToneRole,
    KindRole,
    KindToneRole,
    IsUpRole,
    ShowsRatesRole,
    DownRateRole,
    UpRateRole,
    AccessibleLabelRole,
    IsOpenRole,
    CellsRole,  // list of {label, value, tone, elideMiddle}
    HasWifiRole,
    WifiNameRole,
    ChannelLineRole,
    WifiCellsRole,
    LitBarsRole,
    MeterWordRole,
    MeterLabelRole,
    SparklineRole,  // points in a 1 × 1 box, top y = 0
    SparkCaptionRole,
    UpDotRole,     // the state dot: the accent while up, clear while down
    BarFillsRole,  // the five signal bars: the accent for each lit one, the elevated surface else
  };

  // In demo mode the first Wi-Fi row opens each time the plate appears with no row open.
  GeekInterfacesPlateModel(InterfaceMonitor* monitor, bool isDemo, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString title() const { return QStringLiteral("Interfaces"); }
  QString subtitle() const { return subtitle_; }
  bool hasSubtitle() const { return !subtitle_.isEmpty(); }
  QString legend() const { return QStringLiteral("down / up"); }
  QString emptyText() const { return QStringLiteral("No active interfaces."); }
  bool isEmpty() const { return rows().empty(); }
  QString downWord() const { return QStringLiteral("down"); }

  Q_INVOKABLE void toggle(const QString& name);
  Q_INVOKABLE bool isOpen(const QString& name) const { return expanded_.contains(name); }
  // The plate came on screen.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void changed();

 protected:
  std::string keyOf(const InterfaceStat& row) const override { return row.name; }
  bool sameContent(const InterfaceStat& a, const InterfaceStat& b) const override { return a == b; }

 private:
  void schedule();

  QPointer<InterfaceMonitor> monitor_;
  bool isDemo_ = false;
  QSet<QString> expanded_;
  QString subtitle_;
  QTimer coalesce_;
};

}  // namespace corvane
