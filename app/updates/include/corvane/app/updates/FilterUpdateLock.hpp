#pragma once
// The update lock coordinator's way to the filter: the filter client's connection and version,
// the rules link's settings requests (each bounded by 3 s, but a lift, which the filter may hold
// while it asks the owner to authorize it, by 5 minutes) and the filter controller's activation.
// All three are held weakly; a request without them answers its no-answer value at once. Main
// thread only.

#include <QPointer>

#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/updates/UpdateLockFilter.hpp"

namespace corvane {

class FilterUpdateLock final : public UpdateLockFilter {
 public:
  static constexpr XPCClient::Duration requestTimeout{3000};
  // Long enough for a password typed into the system's dialog: a lift given up sooner would be
  // asked again while the first dialog is still up.
  static constexpr XPCClient::Duration liftTimeout{300'000};

  FilterUpdateLock(XPCClient* client, FilterRulesLink* rules, FilterController* controller)
      : client_(client), rules_(rules), controller_(controller) {}

  bool hasClient() const override { return client_ != nullptr; }
  bool isConnected() const override { return client_ && client_->isConnected(); }
  void fetchSettings(std::function<void(std::optional<FilterSettings>)> done) override {
    if (!rules_) return done(std::nullopt);
    rules_->fetchSettings(std::move(done), requestTimeout);
  }
  void fetchFilterVersion(std::function<void(std::optional<std::string>)> done) override {
    if (!client_) return done(std::nullopt);
    client_->fetchFilterVersion(std::move(done), requestTimeout);
  }
  void setUpdateLock(std::optional<Date> until, std::function<void(bool)> done) override {
    if (!rules_) return done(false);
    rules_->setUpdateLock(until, std::move(done), until ? requestTimeout : liftTimeout);
  }
  std::optional<UnitActivation> activation() const override {
    return controller_ ? controller_->activation() : std::nullopt;
  }

 private:
  QPointer<XPCClient> client_;
  QPointer<FilterRulesLink> rules_;
  QPointer<FilterController> controller_;
};

}  // namespace corvane
