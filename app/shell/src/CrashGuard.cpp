#include "corvane/app/shell/CrashGuard.hpp"

#include <utility>

namespace corvane {

CrashGuard::CrashGuard(XPCClient* client, RulesClient* rules, SchedulerPtr mainThread, QObject* parent)
    : QObject(parent), client_(client), rules_(rules), mainThread_(std::move(mainThread)) {}

CrashGuard::~CrashGuard() {
  if (heartbeat_) mainThread_->cancel(*heartbeat_);
  if (client_) client_->onConnected = nullptr;
}

void CrashGuard::start() {
  if (heartbeat_ || !client_) return;
  QPointer<CrashGuard> self(this);
  client_->onConnected = [self] {
    if (self) self->checkIn();
  };
  heartbeat_ = mainThread_->scheduleRepeating(heartbeatInterval, [self] {
    if (self) self->checkIn();
  });
}

void CrashGuard::checkIn() {
  if (!client_) return;
  QPointer<CrashGuard> self(this);
  client_->appCheckIn(
      [self](std::optional<CrashWatchStatus> status) {
        if (!self || !status) return;
        self->storeStatus(*status);
        if (self->client_) self->client_->refreshSettings();
      },
      XPCClient::checkInTimeout);
}

bool CrashGuard::saysGoodbye(QuitRequest request) const {
  if (request == QuitRequest::ownQuit) return true;
  return !(rules_ && rules_->settings().crashResponse == CrashResponse::block);
}

void CrashGuard::quit(QuitRequest request) {
  if (heartbeat_) mainThread_->cancel(*heartbeat_);
  heartbeat_.reset();
  if (client_ && saysGoodbye(request)) client_->appGoodbye(XPCClient::goodbyeTimeout);
}

void CrashGuard::storeStatus(const CrashWatchStatus& status) {
  if (status_ == status) return;
  status_ = status;
  Q_EMIT statusChanged();
}

}  // namespace corvane
