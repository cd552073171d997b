#pragma once
// The root model's link into the kit: what the kit's lock banners and program verdict picker read
// and change (RootModelLink), over the rules client, filter client, clock and user defaults it is
// handed and the root model's program verdicts. Main thread only; the model must outlive it.
//
// The update lock's record belongs to the update lock coordinator: once it is given, the banner
// reads its record, and unlocking and restarting go through it. Without one no record is held, so
// the update banner says the filter is being replaced and offers no restart.

#include <QPointer>
#include "corvane/app/kit/RootModelLink.hpp"

#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/updates/UpdateLockCoordinator.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class AppModelLink : public RootModelLink {
  Q_OBJECT
 public:
  // Where a successful unlock leaves its mark: the stored update lock is forgotten.
  static constexpr const char* updateLockKey = "corvane.updateLock";

  // The raw pointers outlive the link, as the model does (the root model's centres).
  struct Parts {
    // Required.
    RulesClient* rules = nullptr;
    // None in demo mode: the filter's client, and the rules client's link over it, which lifts the
    // update lock when no coordinator is given.
    const XPCClient* client = nullptr;
    FilterRulesLink* rulesLink = nullptr;
    // Required.
    ClockPtr clock;
    // None: a successful unlock has no stored lock to forget.
    UserDefaultsPtr defaults;
  };

  AppModelLink(AppModel& model, Parts parts, QObject* parent = nullptr);

  NetworkRestrictions restrictions() const override;
  Date now() const override;
  void setRestrictions(bool networkLock, bool travelMode) override;
  // Held weakly; its record changes signal changed().
  void setUpdateLockCoordinator(UpdateLockCoordinator* coordinator);
  std::optional<UpdateLockState> updateLock() const override;
  void setUpdateInstalling(bool) override {}
  bool hasFilterClient() const override { return parts_.client != nullptr; }
  void liftUpdateLock(std::chrono::milliseconds timeout, std::function<void(bool)> done) override;
  void unlockUpdate(bool success) override;
  void restartMachine() override;
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override { return model_.verdicts().appVerdict(app); }
  void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) override {
    model_.verdicts().setAppVerdict(verdict, app);
  }

 private:
  AppModel& model_;
  Parts parts_;
  QPointer<UpdateLockCoordinator> coordinator_;
  QMetaObject::Connection recordConnection_;
};

}  // namespace corvane
