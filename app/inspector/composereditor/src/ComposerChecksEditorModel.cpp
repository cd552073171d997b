#include "corvane/app/inspector/composereditor/ComposerChecksEditorModel.hpp"

#include <QVariantMap>
#include <algorithm>

#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composereditor/RequestEditorRules.hpp"

namespace corvane {
namespace {

QString text(const Uuid& id) { return QString::fromStdString(id.text()); }

// Spaces and tabs only: a line break is not trimmed.
bool blankLine(const QString& line) {
  return std::all_of(line.begin(), line.end(), [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

}  // namespace

ComposerChecksEditorModel::ComposerChecksEditorModel(ComposerStore* store, QObject* parent)
    : QObject(parent), store_(store) {
  checks_ = new KeyedMapRows({"key", "subject", "opIndex", "expected", "on", "showsExpected", "showsMs"}, this);
  extractions_ = new KeyedMapRows({"key", "name", "source", "on"}, this);
  if (store) connect(store, &ComposerStore::draftChanged, this, &ComposerChecksEditorModel::refresh);
  refresh();
}

QVariantList ComposerChecksEditorModel::operatorChoices() const {
  QVariantList choices;
  for (ComposerCheckOperator op : allCases<ComposerCheckOperator>()) {
    const std::string_view label = checkOperatorLabel(op);
    choices.append(
        QVariantMap{{QStringLiteral("title"), QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))}});
  }
  return choices;
}

bool ComposerChecksEditorModel::checkAddEnabled() const { return !blankLine(checkLine_); }
bool ComposerChecksEditorModel::extractionAddEnabled() const { return !blankLine(extractionLine_); }

QString ComposerChecksEditorModel::helpText() const {
  return QStringLiteral(
      "Paths: status, time (ms), body, body.items[0].id, body[\"odd key\"], header.Content-Type. Saved values are "
      "variables for every later request and flow step.");
}

void ComposerChecksEditorModel::setCheckLine(const QString& line) {
  if (line == checkLine_) return;
  checkLine_ = line;
  Q_EMIT entryChanged();
}

void ComposerChecksEditorModel::setExtractionLine(const QString& line) {
  if (line == extractionLine_) return;
  extractionLine_ = line;
  Q_EMIT entryChanged();
}

void ComposerChecksEditorModel::addCheck() {
  auto check = parseCheck(checkLine_.toStdString());
  if (!check) {
    checkError_ = true;
    Q_EMIT entryChanged();
    return;
  }
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.checks.push_back(std::move(*check)); });
  checkLine_.clear();
  checkError_ = false;
  Q_EMIT entryChanged();
}

void ComposerChecksEditorModel::addExtraction() {
  auto extraction = parseExtraction(extractionLine_.toStdString());
  if (!extraction) {
    extractionError_ = true;
    Q_EMIT entryChanged();
    return;
  }
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.extractions.push_back(std::move(*extraction)); });
  extractionLine_.clear();
  extractionError_ = false;
  Q_EMIT entryChanged();
}

void ComposerChecksEditorModel::editCheck(const QString& key, const std::function<void(ComposerCheck&)>& change) {
  if (!store_) return;
  store_->editDraft([&](ComposerRequest& r) {
    const auto found =
        std::find_if(r.checks.begin(), r.checks.end(), [&](const ComposerCheck& c) { return text(c.id) == key; });
    if (found != r.checks.end()) change(*found);
  });
}

void ComposerChecksEditorModel::editExtraction(const QString& key,
                                               const std::function<void(ComposerExtraction&)>& change) {
  if (!store_) return;
  store_->editDraft([&](ComposerRequest& r) {
    const auto found = std::find_if(r.extractions.begin(), r.extractions.end(),
                                    [&](const ComposerExtraction& e) { return text(e.id) == key; });
    if (found != r.extractions.end()) change(*found);
  });
}

void ComposerChecksEditorModel::setCheckEnabled(const QString& key, bool on) {
  editCheck(key, [&](ComposerCheck& c) { c.enabled = on; });
}

void ComposerChecksEditorModel::setCheckSubject(const QString& key, const QString& subject) {
  editCheck(key, [&](ComposerCheck& c) { c.subject = subject.toStdString(); });
}

void ComposerChecksEditorModel::chooseCheckOperator(const QString& key, int index) {
  const auto ops = allCases<ComposerCheckOperator>();
  if (index < 0 || index >= static_cast<int>(ops.size())) return;
  editCheck(key, [&](ComposerCheck& c) { c.op = ops[static_cast<std::size_t>(index)]; });
}

void ComposerChecksEditorModel::setCheckExpected(const QString& key, const QString& expected) {
  editCheck(key, [&](ComposerCheck& c) { c.expected = expected.toStdString(); });
}

void ComposerChecksEditorModel::removeCheck(const QString& key) {
  if (store_)
    store_->editDraft([&](ComposerRequest& r) {
      std::erase_if(r.checks, [&](const ComposerCheck& c) { return text(c.id) == key; });
    });
}

void ComposerChecksEditorModel::setExtractionEnabled(const QString& key, bool on) {
  editExtraction(key, [&](ComposerExtraction& e) { e.enabled = on; });
}

void ComposerChecksEditorModel::setExtractionName(const QString& key, const QString& name) {
  editExtraction(key, [&](ComposerExtraction& e) { e.name = name.toStdString(); });
}

void ComposerChecksEditorModel::setExtractionSource(const QString& key, const QString& source) {
  editExtraction(key, [&](ComposerExtraction& e) { e.source = source.toStdString(); });
}

void ComposerChecksEditorModel::removeExtraction(const QString& key) {
  if (store_) {
    store_->editDraft([&](ComposerRequest& r) {
      std::erase_if(r.extractions, [&](const ComposerExtraction& e) { return text(e.id) == key; });
    });
  }
}

void ComposerChecksEditorModel::refresh() {
  std::vector<QVariantMap> checkRows;
  std::vector<QVariantMap> extractionRows;
  if (store_) {
    for (const ComposerCheck& c : store_->draft().checks) {
      checkRows.push_back({{"key", text(c.id)},
                           {"subject", QString::fromStdString(c.subject)},
                           {"opIndex", static_cast<int>(c.op)},
                           {"expected", QString::fromStdString(c.expected)},
                           {"on", c.enabled},
                           {"showsExpected", c.op != ComposerCheckOperator::exists},
                           {"showsMs", c.subject == "time"}});
    }
    for (const ComposerExtraction& e : store_->draft().extractions) {
      extractionRows.push_back({{"key", text(e.id)},
                                {"name", QString::fromStdString(e.name)},
                                {"source", QString::fromStdString(e.source)},
                                {"on", e.enabled}});
    }
  }
  checks_->setRows(std::move(checkRows));
  extractions_->setRows(std::move(extractionRows));
}

}  // namespace corvane
