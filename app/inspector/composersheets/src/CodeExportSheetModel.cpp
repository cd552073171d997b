#include "corvane/app/inspector/composersheets/CodeExportSheetModel.hpp"

#include <algorithm>

namespace corvane {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::string_view CodeExportSheet::languageTitle(CodeExport::Language language) {
  switch (language) {
    case CodeExport::Language::curl: return "cURL";
    case CodeExport::Language::javascript: return "JavaScript fetch";
    case CodeExport::Language::python: return "Python requests";
    case CodeExport::Language::swift: return "Swift URLSession";
    case CodeExport::Language::go: return "Go net/http";
  }
  return "cURL";
}

CodeExportSheetModel::CodeExportSheetModel(ComposerStore* store, UserDefaultsPtr defaults, PaneLater later,
                                           QObject* parent)
    : QObject(parent),
      store_(store),
      defaults_(std::move(defaults)),
      later_(later ? std::move(later) : timerLater(this)) {
  if (defaults_) {
    // A stored name this program does not know falls back to curl, as on a fresh system.
    if (const auto stored = defaults_->stringValue(codeLanguageKey)) {
      language_ = CodeExport::languageNamed(*stored).value_or(CodeExport::Language::curl);
    }
    keepVariables_ = defaults_->boolValue(exportKeepVariablesKey).value_or(false);
  }
  if (store_) {
    // Anything the code is made of: the draft, its variables' layers and its secret, whose read
    // answers later.
    for (auto signal : {&ComposerStore::draftChanged, &ComposerStore::environmentsChanged,
                        &ComposerStore::environmentIDChanged, &ComposerStore::collectionsChanged,
                        &ComposerStore::savedChanged, &ComposerStore::loadedChanged, &ComposerStore::secretsChanged}) {
      connect(store_, signal, this, &CodeExportSheetModel::refresh);
    }
  }
  refresh();
}

QString CodeExportSheetModel::title() const {
  return QStringLiteral("Code for ") + (store_ ? QString::fromStdString(store_->draft().name) : QString());
}

QVariantList CodeExportSheetModel::languages() const {
  QVariantList out;
  int index = 0;
  for (const CodeExport::Language language : CodeExport::allLanguages()) {
    out.append(QVariantMap{{QStringLiteral("tab"), index++},
                           {QStringLiteral("title"), qt(CodeExportSheet::languageTitle(language))}});
  }
  return out;
}

int CodeExportSheetModel::languageIndex() const {
  const auto all = CodeExport::allLanguages();
  return static_cast<int>(std::ranges::find(all, language_) - all.begin());
}

bool CodeExportSheetModel::showsIncludeSecret() const {
  return store_ && store_->draft().auth.kind != ComposerAuthKind::none && !keepVariables_;
}

QString CodeExportSheetModel::keepHelp() const {
  return QStringLiteral(
      "Leave {{name}} in the code instead of the values from the active environment, saved values and the "
      "collection.");
}

QString CodeExportSheetModel::includeHelp() const {
  return QStringLiteral("Paste the stored secret into the code instead of reading it from an environment variable.");
}

void CodeExportSheetModel::setKeepVariables(bool keep) {
  if (keep == keepVariables_) return;
  keepVariables_ = keep;
  if (defaults_) (void)defaults_->setBool(exportKeepVariablesKey, keep);
  refresh();
}

void CodeExportSheetModel::setIncludeSecrets(bool include) {
  if (include == includeSecrets_) return;
  includeSecrets_ = include;
  refresh();
}

void CodeExportSheetModel::selectLanguage(int index) {
  const auto all = CodeExport::allLanguages();
  if (index < 0 || index >= static_cast<int>(all.size())) return;
  setLanguage(all[static_cast<std::size_t>(index)]);
}

void CodeExportSheetModel::setLanguage(CodeExport::Language language) {
  if (language == language_) return;
  language_ = language;
  if (defaults_) (void)defaults_->setString(codeLanguageKey, CodeExport::rawValue(language));
  refresh();
}

void CodeExportSheetModel::refresh() {
  input_ = store_ ? store_->codeExportInput(keepVariables_, includeSecrets_) : std::nullopt;
  if (input_) {
    code_ = QString::fromStdString(CodeExport::render(*input_, language_, store_->draft().options.followRedirects));
    note_ = input_->secretVariable ? QString::fromStdString(CodeExport::secretNote(*input_->secretVariable, language_))
                                   : QString();
  } else {
    const bool reading =
        includeSecrets_ && !keepVariables_ && store_ && store_->isReadingSecret(store_->draft().auth.secretRef);
    code_ = qt(reading ? CodeExportSheet::readingSecretText : CodeExportSheet::unpreparedText);
    note_.clear();
  }
  Q_EMIT changed();
}

void CodeExportSheetModel::copy() {
  if (!input_) return;
  copied_.copy(later_, code_, true);
}

}  // namespace corvane
