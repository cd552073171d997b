#include "corvane/app/inspector/composerpanes/ComposerWebSocketLogModel.hpp"

#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"

namespace corvane {

ComposerWebSocketLogModel::ComposerWebSocketLogModel(ComposerStore* store, QObject* parent)
    : QObject(parent), store_(store) {
  if (store_) {
    ComposerWebSocket* socket = &store_->webSocket();
    connect(socket, &ComposerWebSocket::stateChanged, this, &ComposerWebSocketLogModel::refresh);
    connect(socket, &ComposerWebSocket::messagesChanged, this, &ComposerWebSocketLogModel::refresh);
    connect(store_, &ComposerStore::outcomeChanged, this, &ComposerWebSocketLogModel::refresh);
  }
  refresh();
}

void ComposerWebSocketLogModel::refresh() {
  const bool couldSend = sendEnabled();
  if (store_) {
    const ComposerWebSocket& socket = store_->webSocket();
    messages_.show(socket.messages());
    chipText_ = QString::fromStdString(ComposerPaneTexts::webSocketChipText(socket.state(), socket.closeReason()));
    chipTone_ = ComposerPaneTexts::webSocketChipTone(socket.state());
    const auto& outcome = store_->outcome();
    errorText_ =
        outcome && outcome->error && socket.messages().empty() ? QString::fromStdString(*outcome->error) : QString();
  }
  Q_EMIT changed();
  if (couldSend != sendEnabled()) Q_EMIT messageChanged();
}

void ComposerWebSocketLogModel::setMessage(const QString& message) {
  const std::string text = message.toStdString();
  if (text == message_) return;
  message_ = text;
  Q_EMIT messageChanged();
}

bool ComposerWebSocketLogModel::sendEnabled() const {
  return store_ && ComposerPaneTexts::webSocketSendEnabled(store_->webSocket().state(), message_);
}

void ComposerWebSocketLogModel::send() {
  if (!sendEnabled()) return;
  const std::string resolved = store_->variableResolver().resolve(message_).text;
  store_->webSocket().send(resolved);
  setMessage(QString());
}

void ComposerWebSocketLogModel::clear() {
  if (store_) store_->webSocket().clearMessages();
}

}  // namespace corvane
