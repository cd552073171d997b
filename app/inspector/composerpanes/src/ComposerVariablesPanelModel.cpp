#include "corvane/app/inspector/composerpanes/ComposerVariablesPanelModel.hpp"

#include <algorithm>
#include <map>

#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QVariantMap rowMap(const ComposerPaneTexts::VariableRow& row) {
  return {{QStringLiteral("key"), QStringLiteral("variable:") + qt(row.name)},
          {QStringLiteral("name"), qt(row.name)},
          {QStringLiteral("value"), qt(row.value)},
          {QStringLiteral("source"), qt(row.source)},
          {QStringLiteral("undefined"), row.undefined},
          // An undefined name reads red, its empty value secondary.
          {QStringLiteral("nameTone"), QVariant::fromValue(row.undefined ? Tone::Red : Tone::Accent)},
          {QStringLiteral("valueTone"), QVariant::fromValue(row.undefined ? Tone::Secondary : Tone::Primary)}};
}

}  // namespace

ComposerVariablesPanelModel::ComposerVariablesPanelModel(ComposerStore* store, QObject* parent)
    : QObject(parent), store_(store) {
  if (store_) {
    for (auto signal : {&ComposerStore::draftChanged, &ComposerStore::savedChanged, &ComposerStore::environmentsChanged,
                        &ComposerStore::environmentIDChanged, &ComposerStore::collectionsChanged,
                        &ComposerStore::loadedChanged, &ComposerStore::secretsChanged}) {
      connect(store_, signal, this, &ComposerVariablesPanelModel::refresh);
    }
  }
  refresh();
}

QString ComposerVariablesPanelModel::helpText() const { return qt(ComposerPaneTexts::variablesHelpText()); }

void ComposerVariablesPanelModel::refresh() {
  variables_.clear();
  savedNames_.clear();
  bool hasCredential = false;
  if (store_) {
    const ComposerRequest& draft = store_->draft();
    std::optional<std::string> environmentName;
    if (const auto& active = store_->environmentID()) {
      for (const ComposerEnvironment& environment : store_->environments()) {
        if (environment.id == *active) {
          environmentName = environment.name;
          break;
        }
      }
    }
    std::optional<std::string> collectionName;
    if (const auto& source = store_->draftSourceID()) {
      for (const ComposerCollection& collection : store_->collections()) {
        const auto all = collection.allRequests();
        if (std::any_of(all.begin(), all.end(), [&](const ComposerRequest& r) { return r.id == *source; })) {
          collectionName = collection.name;
          break;
        }
      }
    }
    variables_ = ComposerPaneTexts::variableRows(draft, store_->variableResolver(), environmentName, collectionName);
    helpShown_ = variables_.empty();
    if (draft.auth.kind != ComposerAuthKind::none) {
      // Until the secret is read (secretsChanged) the credential reads as not set.
      const std::string secret = store_->secret(draft.auth.secretRef).value_or("");
      if (auto credential = ComposerPaneTexts::credentialRow(draft.auth.kind, secret, store_->secretPlace())) {
        variables_.push_back(std::move(*credential));
        hasCredential = true;
      }
    }
    for (const ComposerPair& pair : store_->saved()) savedNames_.push_back(pair.name);
  }
  std::vector<QVariantMap> rows;
  for (const auto& row : variables_) rows.push_back(rowMap(row));
  // The credential row may bear a variable's name.
  if (hasCredential) rows.back().insert(QStringLiteral("key"), QStringLiteral("credential"));
  std::vector<QVariantMap> saved;
  if (store_) {
    std::map<std::string, int> seen;
    for (const ComposerPair& pair : store_->saved()) {
      const int repeat = seen[pair.name]++;
      saved.push_back(QVariantMap{{QStringLiteral("key"), qt(pair.name) + QLatin1Char('#') + QString::number(repeat)},
                                  {QStringLiteral("name"), qt(pair.name)},
                                  {QStringLiteral("value"), qt(pair.value)}});
    }
  }
  rows_.setRows(std::move(rows));
  savedRows_.setRows(std::move(saved));
  Q_EMIT changed();
}

void ComposerVariablesPanelModel::edit() {
  if (sheetRequest_) sheetRequest_(ComposerPaneSheet::environments, std::nullopt);
}

void ComposerVariablesPanelModel::clearSaved() {
  if (!store_) return;
  std::vector<std::string> names = savedNames_;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) store_->forgetSaved(name);
}

void ComposerVariablesPanelModel::removeSaved(int row) {
  if (!store_ || row < 0 || static_cast<std::size_t>(row) >= savedNames_.size()) return;
  store_->forgetSaved(savedNames_[static_cast<std::size_t>(row)]);
}

}  // namespace corvane
