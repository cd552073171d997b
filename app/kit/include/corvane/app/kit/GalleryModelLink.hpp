#pragma once
// A root model link that holds its values itself, for the kit gallery (demo mode and the
// screenshots): `GalleryModelLink { networkLock: true }` shows the network lock banner, and its
// buttons and pickers change its own values as the real link would change the filter's.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <map>
#include <string>

#include "corvane/app/kit/RootModelLink.hpp"

namespace corvane {

class GalleryModelLink : public RootModelLink {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool networkLock MEMBER networkLock_ WRITE setNetworkLock NOTIFY changed)
  Q_PROPERTY(bool travelMode MEMBER travelMode_ WRITE setTravelMode NOTIFY changed)
  Q_PROPERTY(bool updateLocked MEMBER updateLocked_ WRITE setUpdateLocked NOTIFY changed)
  Q_PROPERTY(bool restartPending MEMBER restartPending_ WRITE setRestartPending NOTIFY changed)

 public:
  explicit GalleryModelLink(QObject* parent = nullptr) : RootModelLink(parent) {}
  void setNetworkLock(bool value);
  void setTravelMode(bool value);
  void setUpdateLocked(bool value);
  void setRestartPending(bool value);
  // Gives the program of `signingIdentifier` an app-wide verdict (a VerdictStyle verdict; -1 none).
  Q_INVOKABLE void decide(const QString& signingIdentifier, int verdict);

  NetworkRestrictions restrictions() const override;
  Date now() const override { return reference_; }
  void setRestrictions(bool networkLock, bool travelMode) override;
  std::optional<UpdateLockState> updateLock() const override;
  void setUpdateInstalling(bool) override {}
  bool hasFilterClient() const override { return true; }
  void liftUpdateLock(std::chrono::milliseconds, std::function<void(bool)> done) override { done(true); }
  void unlockUpdate(bool success) override;
  void restartMachine() override {}
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override;
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override;

 private:
  // A fixed moment: the gallery's update lock holds for an hour after it.
  static constexpr Date reference_{800000000};
  bool networkLock_ = false;
  bool travelMode_ = false;
  bool updateLocked_ = false;
  bool restartPending_ = false;
  std::map<std::string, Verdict> verdicts_;
};

}  // namespace corvane
