#include "corvane/app/shell/FilterCrashWatchLink.hpp"

#include <utility>

namespace corvane {

FilterCrashWatchLink::FilterCrashWatchLink(XPCClient* client, FilterRulesLink* rulesLink)
    : client_(client), rulesLink_(rulesLink) {}

FilterCrashWatchLink::~FilterCrashWatchLink() { QObject::disconnect(registered_); }

void FilterCrashWatchLink::checkIn(std::function<void(std::optional<CrashWatchStatus>)> done) {
  if (!client_) {
    if (done) done(std::nullopt);
    return;
  }
  client_->appCheckIn(std::move(done), XPCClient::checkInTimeout);
}

void FilterCrashWatchLink::refreshSettings() {
  if (rulesLink_) rulesLink_->refreshSettings();
}

void FilterCrashWatchLink::goodbye(std::chrono::milliseconds wait) {
  if (client_) client_->appGoodbye(wait);
}

void FilterCrashWatchLink::setRegistered(std::function<void()> registered) {
  QObject::disconnect(registered_);
  if (!client_ || !registered) return;
  registered_ = QObject::connect(client_, &XPCClient::connected, client_, std::move(registered));
}

}  // namespace corvane
