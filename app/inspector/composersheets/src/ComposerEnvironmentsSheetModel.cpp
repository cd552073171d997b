#include "corvane/app/inspector/composersheets/ComposerEnvironmentsSheetModel.hpp"

#include <QVariantMap>
#include <algorithm>

namespace corvane {
namespace {

const ComposerEnvironment* environmentOf(const ComposerStore* store, const std::optional<Uuid>& id) {
  if (!store || !id) return nullptr;
  const auto& environments = store->environments();
  const auto found =
      std::find_if(environments.begin(), environments.end(), [&](const ComposerEnvironment& e) { return e.id == *id; });
  return found == environments.end() ? nullptr : &*found;
}

std::optional<Uuid> firstEnvironment(const ComposerStore* store) {
  if (!store || store->environments().empty()) return std::nullopt;
  return store->environments().front().id;
}

}  // namespace

ComposerEnvironmentsSheetModel::ComposerEnvironmentsSheetModel(ComposerStore* store, QObject* parent)
    : QObject(parent),
      store_(store),
      variables_(PairBinding{[this] { return draft_ ? draft_->variables : std::vector<ComposerPair>{}; },
                             [this](std::vector<ComposerPair> pairs) {
                               if (!draft_) return;
                               draft_->variables = std::move(pairs);
                               storeDraft();
                             }},
                 QStringLiteral("Variable"), QStringLiteral("Value")) {
  variables_.setParent(this);
  if (store) {
    connect(store, &ComposerStore::environmentsChanged, this, &ComposerEnvironmentsSheetModel::refreshRows);
    // The active environment, else the first, else none.
    selection_ = environmentOf(store, store->environmentID()) ? store->environmentID() : firstEnvironment(store);
  }
  loadDraft();
  refreshRows();
}

QString ComposerEnvironmentsSheetModel::caption() const {
  return QStringLiteral(
      "Values here are plain text in environments.json. Keep tokens in Auth, which keeps them out of these files, "
      "or save them from a login response.");
}

void ComposerEnvironmentsSheetModel::select(const QString& key) { setSelection(Uuid::parse(key.toStdString())); }

void ComposerEnvironmentsSheetModel::setSelection(std::optional<Uuid> id) {
  selection_ = id;
  loadDraft();
  refreshRows();
  Q_EMIT selectionChanged();
}

void ComposerEnvironmentsSheetModel::loadDraft() {
  const ComposerEnvironment* environment = environmentOf(store_.data(), selection_);
  draft_ = environment ? std::optional<ComposerEnvironment>(*environment) : std::nullopt;
  variables_.refresh();
}

void ComposerEnvironmentsSheetModel::storeDraft() {
  if (store_ && draft_) store_->updateEnvironment(*draft_);
}

void ComposerEnvironmentsSheetModel::setName(const QString& name) {
  if (!draft_) return;
  const std::string text = name.toStdString();
  if (text == draft_->name) return;
  draft_->name = text;
  storeDraft();
}

void ComposerEnvironmentsSheetModel::add() {
  if (!store_) return;
  store_->addEnvironment("New");
  setSelection(store_->environments().empty() ? std::nullopt : std::optional(store_->environments().back().id));
}

void ComposerEnvironmentsSheetModel::deleteSelected() {
  if (!store_ || !selection_) return;
  store_->deleteEnvironment(*selection_);
  setSelection(firstEnvironment(store_.data()));
}

void ComposerEnvironmentsSheetModel::refreshRows() {
  QVariantList rows;
  if (store_) {
    for (const ComposerEnvironment& environment : store_->environments()) {
      rows.append(QVariantMap{{QStringLiteral("key"), QString::fromStdString(environment.id.text())},
                              {QStringLiteral("name"), QString::fromStdString(environment.name)},
                              {QStringLiteral("selected"), selection_ == environment.id}});
    }
  }
  if (rows == rows_) return;
  rows_ = std::move(rows);
  Q_EMIT rowsChanged();
}

}  // namespace corvane
