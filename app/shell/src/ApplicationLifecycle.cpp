#include "corvane/app/shell/ApplicationLifecycle.hpp"

#include <signal.h>

#include <utility>

#include "corvane/app/shell/QuitSender.hpp"

namespace corvane {

ApplicationLifecycle::ApplicationLifecycle(QuitRecordPtr record, CodeIdentitySourcePtr identities, pid_t ownPID,
                                           QObject* parent)
    : QObject(parent), record_(std::move(record)), identities_(std::move(identities)), ownPID_(ownPID) {}

ApplicationLifecycle::QuitReply ApplicationLifecycle::recordQuit(const std::optional<QuitSignal>& current) {
  if (record_) record_->quitStartedByOwner = quitStartedByOwner(current);
  return QuitReply::quitNow;
}

bool ApplicationLifecycle::quitStartedByOwner(const std::optional<QuitSignal>& current) const {
  if (!current) return true;
  // Ctrl-C at the terminal the application runs in: the owner's key, which the kernel delivers.
  if (current->number == SIGINT && current->senderPID == 0) return true;
  if (current->senderPID == ownPID_) return true;
  if (current->senderPID == 1) return true;
  if (!identities_ || current->senderPID < 1) return false;
  const std::optional<AuditToken> token = identities_->auditToken(current->senderPID);
  if (!token) return false;
  const AuditToken::Bytes bytes = token->bytes();
  if (!pidFromAuditToken(bytes)) return false;
  return sentBySystemProgram(bytes, *identities_);
}

void ApplicationLifecycle::launchedAgain(bool hasVisibleWindows) {
  if (!hasVisibleWindows) Q_EMIT mainWindowRequested();
}

}  // namespace corvane
