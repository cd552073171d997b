#pragma once
// The public Wi-Fi guard module's panel: the network in use and whether the guard holds it, and
// the networks the user trusts (rebuilt from their stored identifiers, numbers by value), each of
// which can be forgotten. The rows are pure; the list is keyed by identifier. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/modules/ModuleStatusLine.hpp"
#include "corvane/app/modules/PendingModuleCentres.hpp"

namespace corvane {

struct TrustedNetworkRow {
  std::string id;
  std::string title;   // "Wi-Fi on wlan0"
  std::string detail;  // "Gateway 10.0.0.9" or "No gateway"
  bool operator==(const TrustedNetworkRow&) const = default;
};
// The trusted networks in display order; identifiers that name no network are left out.
std::vector<TrustedNetworkRow> trustedNetworkRows(const std::set<std::string>& ids);

// The network in use: what it is, and what the guard makes of it (a tone as the status lines use).
struct CurrentNetworkLine {
  std::string text;
  std::string verdict;
  std::optional<Tone> tone;
  bool operator==(const CurrentNetworkLine&) const = default;
};
CurrentNetworkLine currentNetworkLine(const std::optional<NetworkIdentity>& network,
                                      const std::set<std::string>& trusted);

// Removes, moves and inserts rows by identifier, so a forgotten network takes only its own row.
class TrustedNetworkRowsModel : public KeyedRowList<TrustedNetworkRow, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Wi-Fi guard's panel model.")

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, DetailRole };
  using KeyedRowList::KeyedRowList;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  std::string keyOf(const TrustedNetworkRow& row) const override { return row.id; }
  bool sameContent(const TrustedNetworkRow& a, const TrustedNetworkRow& b) const override { return a == b; }
};

class WifiGuardDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the modules catalogue's model.")
  Q_PROPERTY(QString currentTitle READ currentTitle CONSTANT)
  Q_PROPERTY(QString currentText READ currentText NOTIFY changed)
  Q_PROPERTY(QString currentVerdict READ currentVerdict NOTIFY changed)
  Q_PROPERTY(int currentTone READ currentTone NOTIFY changed)
  Q_PROPERTY(bool currentDotShown READ currentDotShown NOTIFY changed)
  // The network symbol: in the verdict's tone, tertiary while there is no network.
  Q_PROPERTY(int currentSymbolTone READ currentSymbolTone NOTIFY changed)
  Q_PROPERTY(QString trustedTitle READ trustedTitle CONSTANT)
  Q_PROPERTY(corvane::TrustedNetworkRowsModel* networks READ networks CONSTANT)
  Q_PROPERTY(bool hasTrusted READ hasTrusted NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  Q_PROPERTY(QString forgetTitle READ forgetTitle CONSTANT)

 public:
  explicit WifiGuardDetailModel(WifiGuardCenter* guard, QObject* parent = nullptr);

  QString currentTitle() const { return QStringLiteral("Current network"); }
  QString currentText() const { return QString::fromStdString(current_.text); }
  QString currentVerdict() const { return QString::fromStdString(current_.verdict); }
  int currentTone() const;
  bool currentDotShown() const { return current_.tone.has_value(); }
  int currentSymbolTone() const { return static_cast<int>(current_.tone.value_or(Tone::Tertiary)); }
  QString trustedTitle() const { return QStringLiteral("Trusted networks"); }
  TrustedNetworkRowsModel* networks() { return &networks_; }
  bool hasTrusted() const { return networks_.rowCount() > 0; }
  QString emptyText() const {
    return QStringLiteral(
        "No trusted networks yet. A Wi-Fi network you trust is listed here, and the guard stays out "
        "of the way on it.");
  }
  QString forgetTitle() const { return QStringLiteral("Forget"); }

  Q_INVOKABLE void forget(const QString& id);
  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<WifiGuardCenter> guard_;
  TrustedNetworkRowsModel networks_;
  CurrentNetworkLine current_;
  bool hadTrusted_ = false;
};

}  // namespace corvane
