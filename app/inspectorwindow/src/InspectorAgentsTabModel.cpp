#include "corvane/app/inspectorwindow/InspectorAgentsTabModel.hpp"

#include "corvane/app/inspectorwindow/PendingViews.hpp"

namespace corvane {

void InspectorAgentsTabModel::setCallCount(std::size_t count) {
  const bool had = hasCalls();
  calls_ = count;
  if (had != hasCalls()) Q_EMIT callsChanged();
}

QString InspectorAgentsTabModel::emptyDescription() const {
  return QStringLiteral(
      "Calls to the Anthropic and OpenAI APIs from the watched apps show here, with tokens, cost and the files and "
      "secrets they sent. Watch Claude Code, Cursor or Codex in Set Up and turn on Decrypt HTTPS.");
}

QString InspectorAgentsTabModel::pendingLine() const { return QString::fromUtf8(pendingViewLine.data()); }

void InspectorAgentsTabModel::select(const QString& sessionID) {
  const std::string id = sessionID.toStdString();
  if (selectedID_ != id) {
    selectedID_ = id;
    Q_EMIT selectionChanged();
  }
  setSecretsOnly(false);
}

void InspectorAgentsTabModel::setSecretsOnly(bool on) {
  if (on == secretsOnly_) return;
  secretsOnly_ = on;
  Q_EMIT secretsOnlyChanged();
}

}  // namespace corvane
