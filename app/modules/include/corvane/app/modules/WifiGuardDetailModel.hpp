#pragma once
// The Wi-Fi guard module's panel: the network in use and what the guard makes of it (its
// security, the stance on the default verdict, the programs seen sending plain HTTP over it), a
// banner while notifications are off, and the trusted networks, each of which can be dropped.
// A snapshot of the centre is turned into the panel's look by pure functions; the model only
// holds the look and hands the buttons to the centre. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/WifiGuardCenter.hpp"

namespace corvane {

// What the panel draws from, made afresh from the centre.
struct WifiGuardSnapshot {
  enum class Link { none, wired, untrusted, trusted };
  Link link = Link::none;
  std::optional<TrustedNetwork> network;
  // The centre holds a verdict to give back.
  bool guarding = false;
  Verdict currentDefault = Verdict::ask;
  std::optional<Verdict> usualDefault;
  std::vector<UnencryptedFlow> offenders;
  std::vector<TrustedNetwork> trusted;
  std::optional<std::string> currentID;
  bool notificationsBlocked = false;
  std::optional<WiFiSecurity> security;
  // The centre's sentence while giving the saved verdict back did not go through.
  std::optional<std::string> kept;

  static WifiGuardSnapshot of(const WifiGuardCenter& center);
  bool operator==(const WifiGuardSnapshot&) const = default;
};

// A network's title: the words, then the gateway or interface drawn monospaced.
struct NetworkTitle {
  std::string words;
  std::string value;
  bool operator==(const NetworkTitle&) const = default;
};
// "Wi-Fi, gateway " 10.1.0.1; "Wired on " enp3s0; "Network" without a network.
NetworkTitle networkTitle(const std::optional<TrustedNetwork>& network);

struct OffenderRow {
  std::string id;
  std::string appName;
  std::string host;
  std::string times;
  bool operator==(const OffenderRow&) const = default;
};

struct TrustedNetworkRow {
  std::string id;
  std::string symbol;
  NetworkTitle title;
  bool current = false;
  std::string untrustName;  // "Untrust 10.0.0.9", read by accessibility
  bool operator==(const TrustedNetworkRow&) const = default;
};

struct WifiGuardPanelLook {
  std::string symbol;
  Tone symbolTone = Tone::Secondary;
  NetworkTitle title;
  std::string status;
  bool amberEdge = false;
  std::optional<std::string> button;  // "Trust This Network", "Untrust"
  std::optional<std::string> security;
  Tone securityTone = Tone::Secondary;
  std::optional<std::string> idle;  // trusted Wi-Fi
  // The stance line and the offenders block, on an untrusted Wi-Fi network only.
  bool untrusted = false;
  std::optional<std::string> stanceTag;  // "Default ask"
  Tone stanceTagTone = Tone::AmberMark;
  std::string stanceText;
  std::optional<std::string> offendersHeading;  // none: the "no unencrypted traffic" line
  std::vector<OffenderRow> offenders;           // at most 8
  bool banner = false;
  // Giving the saved verdict back did not go through: what stays as it was, on any network.
  std::optional<std::string> notice;
  std::vector<TrustedNetworkRow> trusted;

  static WifiGuardPanelLook of(const WifiGuardSnapshot& snapshot);
  bool operator==(const WifiGuardPanelLook&) const = default;
};

class OffenderRowsModel : public KeyedRowList<OffenderRow, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Wi-Fi guard's panel model.")

 public:
  enum Role { IdRole = Qt::UserRole + 1, AppRole, HostRole, TimesRole };
  using KeyedRowList::KeyedRowList;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  std::string keyOf(const OffenderRow& row) const override { return row.id; }
  bool sameContent(const OffenderRow& a, const OffenderRow& b) const override { return a == b; }
};

// Removes, moves and inserts rows by identifier, so a dropped network takes only its own row.
class TrustedNetworkRowsModel : public KeyedRowList<TrustedNetworkRow, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Wi-Fi guard's panel model.")

 public:
  enum Role { IdRole = Qt::UserRole + 1, SymbolRole, WordsRole, ValueRole, CurrentRole, UntrustNameRole };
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
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone symbolTone READ symbolTone NOTIFY changed)
  Q_PROPERTY(QString titleWords READ titleWords NOTIFY changed)
  Q_PROPERTY(QString titleValue READ titleValue NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool amberEdge READ amberEdge NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone edgeTone READ edgeTone NOTIFY changed)
  Q_PROPERTY(bool buttonShown READ buttonShown NOTIFY changed)
  Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
  Q_PROPERTY(bool securityShown READ securityShown NOTIFY changed)
  Q_PROPERTY(QString security READ security NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone securityTone READ securityTone NOTIFY changed)
  Q_PROPERTY(bool idleShown READ idleShown NOTIFY changed)
  Q_PROPERTY(QString idleText READ idleText NOTIFY changed)
  Q_PROPERTY(bool untrusted READ untrusted NOTIFY changed)
  Q_PROPERTY(bool stanceTagShown READ stanceTagShown NOTIFY changed)
  Q_PROPERTY(QString stanceTag READ stanceTag NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone stanceTagTone READ stanceTagTone NOTIFY changed)
  Q_PROPERTY(QString stanceText READ stanceText NOTIFY changed)
  Q_PROPERTY(bool offendersShown READ offendersShown NOTIFY changed)
  Q_PROPERTY(QString offendersHeading READ offendersHeading NOTIFY changed)
  Q_PROPERTY(QString noOffendersText READ noOffendersText CONSTANT)
  Q_PROPERTY(QString appHeader READ appHeader CONSTANT)
  Q_PROPERTY(QString hostHeader READ hostHeader CONSTANT)
  Q_PROPERTY(QString timesHeader READ timesHeader CONSTANT)
  Q_PROPERTY(corvane::OffenderRowsModel* offenders READ offenders CONSTANT)
  Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY changed)
  Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone noticeTone READ noticeTone CONSTANT)
  Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
  Q_PROPERTY(QString bannerText READ bannerText CONSTANT)
  Q_PROPERTY(QString bannerButton READ bannerButton CONSTANT)
  Q_PROPERTY(QString trustedTitle READ trustedTitle CONSTANT)
  Q_PROPERTY(corvane::TrustedNetworkRowsModel* networks READ networks CONSTANT)
  Q_PROPERTY(bool hasTrusted READ hasTrusted NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  Q_PROPERTY(QString footnote READ footnote CONSTANT)
  Q_PROPERTY(QString untrustTitle READ untrustTitle CONSTANT)
  Q_PROPERTY(QString currentWord READ currentWord CONSTANT)

 public:
  // `openNotifications` opens the desktop's notification settings; none: nothing.
  explicit WifiGuardDetailModel(WifiGuardCenter* guard, FilterSettingsState* rules = nullptr,
                                std::function<void()> openNotifications = {}, QObject* parent = nullptr);

  const WifiGuardPanelLook& look() const { return look_; }
  QString symbol() const { return text(look_.symbol); }
  Tone symbolTone() const { return look_.symbolTone; }
  QString titleWords() const { return text(look_.title.words); }
  QString titleValue() const { return text(look_.title.value); }
  QString status() const { return text(look_.status); }
  bool amberEdge() const { return look_.amberEdge; }
  Tone edgeTone() const { return look_.amberEdge ? Tone::Amber : Tone::Clear; }
  bool buttonShown() const { return look_.button.has_value(); }
  QString buttonTitle() const { return text(look_.button.value_or("")); }
  bool securityShown() const { return look_.security.has_value(); }
  QString security() const { return text(look_.security.value_or("")); }
  Tone securityTone() const { return look_.securityTone; }
  bool idleShown() const { return look_.idle.has_value(); }
  QString idleText() const { return text(look_.idle.value_or("")); }
  bool untrusted() const { return look_.untrusted; }
  bool stanceTagShown() const { return look_.stanceTag.has_value(); }
  QString stanceTag() const { return text(look_.stanceTag.value_or("")); }
  Tone stanceTagTone() const { return look_.stanceTagTone; }
  QString stanceText() const { return text(look_.stanceText); }
  bool offendersShown() const { return look_.offendersHeading.has_value(); }
  QString offendersHeading() const { return text(look_.offendersHeading.value_or("")); }
  QString noOffendersText() const { return QStringLiteral("No unencrypted traffic seen on this network."); }
  QString appHeader() const { return QStringLiteral("App"); }
  QString hostHeader() const { return QStringLiteral("Host"); }
  QString timesHeader() const { return QStringLiteral("Times"); }
  OffenderRowsModel* offenders() { return &offenders_; }
  bool noticeShown() const { return look_.notice.has_value(); }
  QString noticeText() const { return text(look_.notice.value_or("")); }
  Tone noticeTone() const { return Tone::Amber; }
  bool bannerShown() const { return look_.banner; }
  QString bannerText() const {
    return QStringLiteral("Notifications for Corvane are off in the desktop's settings, so warnings will not show.");
  }
  QString bannerButton() const { return QStringLiteral("Open Notification Settings"); }
  QString trustedTitle() const { return QStringLiteral("Trusted networks"); }
  TrustedNetworkRowsModel* networks() { return &networks_; }
  bool hasTrusted() const { return !look_.trusted.empty(); }
  QString emptyText() const {
    return QStringLiteral("No trusted networks yet. Trust the Wi-Fi you are on to keep the guard idle there.");
  }
  QString footnote() const {
    return QStringLiteral(
        "Networks are told apart by their gateway, so two networks with the same router address look alike.");
  }
  QString untrustTitle() const { return QStringLiteral("Untrust"); }
  QString currentWord() const { return QStringLiteral("current"); }

  // The network button: trusts an untrusted network, stops trusting a trusted one.
  Q_INVOKABLE void pressButton();
  Q_INVOKABLE void untrust(const QString& id);
  Q_INVOKABLE void openNotificationSettings();
  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  static QString text(const std::string& value) { return QString::fromStdString(value); }

  QPointer<WifiGuardCenter> guard_;
  std::function<void()> openNotifications_;
  OffenderRowsModel offenders_;
  TrustedNetworkRowsModel networks_;
  WifiGuardPanelLook look_;
  bool first_ = true;
};

}  // namespace corvane
