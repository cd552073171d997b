#pragma once
// What the network lock banner, the update lock banner and the program verdict picker show and
// do, over a RootModelLink: the pure choices first, then the QML objects `LockBannerModel` and
// `AppVerdictPickerModel` that the views hold.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <optional>
#include <utility>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/RootModelLink.hpp"

namespace corvane {

enum class LockBannerKind { none, networkLock, travelMode, updating, restartPending };

// The update lock, while it holds, goes before the network lock, which goes before travel mode.
LockBannerKind lockBannerKind(const NetworkRestrictions& restrictions, const std::optional<UpdateLockState>& record,
                              Date now);

// The update banner's own choice, whatever the restrictions: a pending restart, or the update.
LockBannerKind updateBannerKind(const std::optional<UpdateLockState>& record);

QString lockBannerSymbol(LockBannerKind kind);
QString lockBannerText(LockBannerKind kind);
// Red for the network lock, amber otherwise.
QColor lockBannerColor(LockBannerKind kind, bool dark);
bool lockBannerOffersRestart(LockBannerKind kind);

// "Turn Off": the network lock when it is on, else travel mode, never both. Gives the new
// (networkLock, travelMode).
std::pair<bool, bool> restrictionsAfterTurnOff(const NetworkRestrictions& restrictions);

// "Unlock Now": the installing flag goes off; with a filter client the lock is lifted within 3 s
// and its outcome unlocks; without one the unlock fails at once.
inline constexpr std::chrono::milliseconds unlockTimeout{3000};
void unlockUpdateNow(RootModelLink& link);

struct AppVerdictOption {
  Verdict verdict;
  QString title;
  bool operator==(const AppVerdictOption&) const = default;
};

// Allow, ask, deny; simple mode's words are "Allow" and "Block".
std::vector<AppVerdictOption> appVerdictOptions(bool simple);
// Ask stands for no app-wide rule.
Verdict appVerdictSelection(const std::optional<Verdict>& appVerdict);
std::optional<Verdict> appVerdictToSet(Verdict chosen);

class LockBannerModel : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(RootModelLink* link READ link WRITE setLink NOTIFY linkChanged)
  // The update banner's model: it always tells of the update.
  Q_PROPERTY(bool updateOnly MEMBER updateOnly_ WRITE setUpdateOnly NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(bool updating READ updating NOTIFY changed)
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(QColor color READ color NOTIFY changed)
  Q_PROPERTY(QColor fill READ fill NOTIFY changed)
  Q_PROPERTY(bool offersRestart READ offersRestart NOTIFY changed)
  Q_PROPERTY(QString turnOffTitle READ turnOffTitle CONSTANT)
  Q_PROPERTY(QString restartTitle READ restartTitle CONSTANT)
  Q_PROPERTY(QString unlockTitle READ unlockTitle CONSTANT)

 public:
  explicit LockBannerModel(QObject* parent = nullptr);
  RootModelLink* link() const { return link_; }
  void setLink(RootModelLink* link);
  void setUpdateOnly(bool value);
  bool shown() const { return kind_ != LockBannerKind::none; }
  bool updating() const { return kind_ == LockBannerKind::updating || kind_ == LockBannerKind::restartPending; }
  QString symbol() const { return lockBannerSymbol(kind_); }
  QString text() const { return lockBannerText(kind_); }
  QColor color() const { return color_; }
  QColor fill() const { return withOpacity(color_, 0.08); }
  bool offersRestart() const { return lockBannerOffersRestart(kind_); }
  QString turnOffTitle() const { return QStringLiteral("Turn Off"); }
  QString restartTitle() const { return QStringLiteral("Restart Now"); }
  QString unlockTitle() const { return QStringLiteral("Unlock Now"); }
  LockBannerKind kind() const { return kind_; }

  Q_INVOKABLE void turnOff();
  Q_INVOKABLE void restartNow();
  Q_INVOKABLE void unlockNow();

 Q_SIGNALS:
  void linkChanged();

 protected:
  void recompute() override;

 private:
  QPointer<RootModelLink> link_;
  QMetaObject::Connection linkConnection_;
  QMetaObject::Connection goneConnection_;
  bool updateOnly_ = false;
  LockBannerKind kind_ = LockBannerKind::none;
  QColor color_;
};

class AppVerdictPickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(RootModelLink* link READ link WRITE setLink NOTIFY linkChanged)
  // { signingIdentifier, teamIdentifier, path }: an absent or empty identifier or team is none.
  Q_PROPERTY(QVariantMap identity READ identityMap WRITE setIdentityMap NOTIFY changed)
  Q_PROPERTY(bool simple MEMBER simple_ WRITE setSimple NOTIFY changed)
  // FlatSegmented options: { value (a VerdictStyle verdict), title, tone (a kit Tone) }.
  Q_PROPERTY(QVariantList options READ options NOTIFY changed)
  Q_PROPERTY(int selection READ selection NOTIFY changed)
  Q_PROPERTY(QString label READ label CONSTANT)
  Q_PROPERTY(QString tooltip READ tooltip CONSTANT)

 public:
  explicit AppVerdictPickerModel(QObject* parent = nullptr);
  RootModelLink* link() const { return link_; }
  void setLink(RootModelLink* link);
  QVariantMap identityMap() const { return identityMap_; }
  void setIdentityMap(const QVariantMap& identity);
  void setSimple(bool value);
  QVariantList options() const;
  int selection() const;
  QString label() const { return QStringLiteral("Decision"); }
  QString tooltip() const {
    return QStringLiteral("App wide rule. Ask means no app wide rule; specific rules and the default verdict decide.");
  }
  const AppIdentity& identity() const { return identity_; }

  // `verdict`: a VerdictStyle verdict.
  Q_INVOKABLE void choose(int verdict);

 Q_SIGNALS:
  void linkChanged();
  void changed();

 private:
  QPointer<RootModelLink> link_;
  QMetaObject::Connection linkConnection_;
  QVariantMap identityMap_;
  AppIdentity identity_;
  bool simple_ = false;
};

}  // namespace corvane
