#pragma once
// The response area's model: by the draft's kind it shows the response pane (HTTP and GraphQL),
// the WebSocket log, or nothing (gRPC). Leaving the pane for another view sets its tab back to
// Body with Raw off.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneSheets.hpp"
#include "corvane/app/inspector/composerpanes/ComposerResponsePaneModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerWebSocketLogModel.hpp"

namespace corvane {

class ComposerResponseAreaModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(Shows shows READ shows NOTIFY showsChanged)
  Q_PROPERTY(corvane::ComposerResponsePaneModel* pane READ pane CONSTANT)
  Q_PROPERTY(corvane::ComposerWebSocketLogModel* webSocket READ webSocket CONSTANT)

 public:
  enum class Shows { Pane, WebSocketLog, Nothing };
  Q_ENUM(Shows)

  explicit ComposerResponseAreaModel(ComposerStore* store, QObject* parent = nullptr);

  void setSheetRequest(ComposerSheetRequest request) { pane_.setSheetRequest(std::move(request)); }

  Shows shows() const { return shows_; }
  ComposerResponsePaneModel* pane() { return &pane_; }
  ComposerWebSocketLogModel* webSocket() { return &webSocket_; }

 Q_SIGNALS:
  void showsChanged();

 private:
  void refresh();

  QPointer<ComposerStore> store_;
  Shows shows_ = Shows::Pane;
  ComposerResponsePaneModel pane_;
  ComposerWebSocketLogModel webSocket_;
};

}  // namespace corvane
