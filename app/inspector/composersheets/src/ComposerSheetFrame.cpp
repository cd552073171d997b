#include "corvane/app/inspector/composersheets/ComposerSheetFrame.hpp"

#include <algorithm>

namespace corvane {

std::string collectionVariablesTitle(const ComposerStore* store, const Uuid& collectionID) {
  if (store) {
    const auto& collections = store->collections();
    const auto found = std::find_if(collections.begin(), collections.end(),
                                    [&](const ComposerCollection& c) { return c.id == collectionID; });
    if (found != collections.end()) return found->name + " variables";
  }
  return "Collection variables";
}

ComposerSheetFrame::ComposerSheetFrame(Content content, QString title, int width, int height, QObject* parent)
    : QObject(parent), content_(content), title_(std::move(title)), width_(width), height_(height) {}

ComposerSheetFrame* ComposerSheetFrame::importer(QObject* parent) {
  return new ComposerSheetFrame(Content::Import, QStringLiteral("Import"), 640, 520, parent);
}

ComposerSheetFrame* ComposerSheetFrame::environments(QObject* parent) {
  return new ComposerSheetFrame(Content::Environments, QStringLiteral("Environments"), 720, 460, parent);
}

ComposerSheetFrame* ComposerSheetFrame::collectionVariables(ComposerStore* store, const Uuid& collectionID,
                                                            QObject* parent) {
  auto* frame =
      new ComposerSheetFrame(Content::CollectionVariables,
                             QString::fromStdString(collectionVariablesTitle(store, collectionID)), 600, 400, parent);
  if (store) {
    QPointer<ComposerStore> watched(store);
    connect(store, &ComposerStore::collectionsChanged, frame, [frame, watched, collectionID] {
      frame->setTitle(QString::fromStdString(collectionVariablesTitle(watched.data(), collectionID)));
    });
  }
  return frame;
}

void ComposerSheetFrame::setTitle(QString title) {
  if (title == title_) return;
  title_ = std::move(title);
  Q_EMIT titleChanged();
}

}  // namespace corvane
