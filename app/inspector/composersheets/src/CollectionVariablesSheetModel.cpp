#include "corvane/app/inspector/composersheets/CollectionVariablesSheetModel.hpp"

#include <algorithm>

namespace corvane {
namespace {

const ComposerCollection* collectionOf(const ComposerStore* store, const Uuid& id) {
  if (!store) return nullptr;
  const auto& collections = store->collections();
  const auto found =
      std::find_if(collections.begin(), collections.end(), [&](const ComposerCollection& c) { return c.id == id; });
  return found == collections.end() ? nullptr : &*found;
}

}  // namespace

CollectionVariablesSheetModel::CollectionVariablesSheetModel(ComposerStore* store, Uuid collectionID, QObject* parent)
    : QObject(parent),
      store_(store),
      collectionID_(collectionID),
      variables_([&] {
        const ComposerCollection* collection = collectionOf(store, collectionID);
        return collection ? collection->variables : std::vector<ComposerPair>{};
      }()),
      table_(PairBinding{[this] { return variables_; },
                         [this](std::vector<ComposerPair> pairs) { write(std::move(pairs)); }},
             QStringLiteral("Variable"), QStringLiteral("Value")) {
  table_.setParent(this);
}

QString CollectionVariablesSheetModel::caption() const {
  return QStringLiteral(
      "Collection variables apply to every request in it. An environment variable with the same name wins, and a "
      "value saved from a response wins over both.");
}

void CollectionVariablesSheetModel::write(std::vector<ComposerPair> variables) {
  variables_ = std::move(variables);
  // Looked up again at each change: a collection deleted meanwhile keeps the edit in the sheet only.
  const ComposerCollection* collection = collectionOf(store_.data(), collectionID_);
  if (!collection) return;
  ComposerCollection updated = *collection;
  updated.variables = variables_;
  store_->updateCollection(updated);
}

}  // namespace corvane
