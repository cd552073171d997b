#include "corvane/app/inspector/composerpanes/ComposerResponseAreaModel.hpp"

namespace corvane {

ComposerResponseAreaModel::ComposerResponseAreaModel(ComposerStore* store, QObject* parent)
    : QObject(parent), store_(store), pane_(store), webSocket_(store) {
  if (store_) connect(store_, &ComposerStore::draftChanged, this, &ComposerResponseAreaModel::refresh);
  refresh();
}

void ComposerResponseAreaModel::refresh() {
  Shows shows = Shows::Pane;
  if (store_) {
    switch (store_->draft().kind) {
      case ComposerRequestKind::http:
      case ComposerRequestKind::graphql: shows = Shows::Pane; break;
      case ComposerRequestKind::websocket: shows = Shows::WebSocketLog; break;
      case ComposerRequestKind::grpc: shows = Shows::Nothing; break;
    }
  }
  if (shows == shows_) return;
  if (shows_ == Shows::Pane) pane_.resetViewState();
  shows_ = shows;
  Q_EMIT showsChanged();
}

}  // namespace corvane
