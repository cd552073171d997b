#pragma once
// The WebSocket log's model: the store's one connection as a chip, its messages as rows, the
// store's error while the log is empty, and the field that sends a text message (its variables
// resolved as a request's) while the connection is open. Connecting is the editor's send.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerpanes/ComposerLogRows.hpp"

namespace corvane {

class ComposerWebSocketLogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone chipTone READ chipTone NOTIFY changed)
  Q_PROPERTY(QString clearTitle READ clearTitle CONSTANT)
  Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool errorShown READ errorShown NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* messages READ messages CONSTANT)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
  Q_PROPERTY(QString sendTitle READ sendTitle CONSTANT)
  Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY messageChanged)

 public:
  explicit ComposerWebSocketLogModel(ComposerStore* store, QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Messages"); }
  QString chipText() const { return chipText_; }
  Tone chipTone() const { return chipTone_; }
  QString clearTitle() const { return QStringLiteral("Clear"); }
  bool clearEnabled() const { return messages_.rowCount() > 0; }
  QString errorText() const { return errorText_; }
  bool errorShown() const { return !errorText_.isEmpty(); }
  KeyedListModel* messages() { return &messages_; }
  const ComposerMessageRows& messageRows() const { return messages_; }
  QString placeholder() const { return QStringLiteral("Message"); }
  QString message() const { return QString::fromStdString(message_); }
  void setMessage(const QString& message);
  QString sendTitle() const { return QStringLiteral("Send"); }
  bool sendEnabled() const;

  // The field's text, resolved, goes out as one text message and the field empties; nothing while
  // the connection is not open or the field is empty.
  Q_INVOKABLE void send();
  Q_INVOKABLE void clear();

 Q_SIGNALS:
  void changed();
  void messageChanged();

 private:
  void refresh();

  QPointer<ComposerStore> store_;
  ComposerMessageRows messages_;
  QString chipText_;
  Tone chipTone_ = Tone::Secondary;
  QString errorText_;
  std::string message_;
};

}  // namespace corvane
