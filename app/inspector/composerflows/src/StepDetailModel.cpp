#include "corvane/app/inspector/composerflows/StepDetailModel.hpp"

#include <algorithm>

#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QVariant toneValue(Tone tone) { return QVariant::fromValue(tone); }

}  // namespace

StepDetailModel::StepDetailModel(FlowStep step, std::optional<FlowStepRecord> record, OnChange onChange,
                                 QObject* parent)
    : QObject(parent),
      step_(std::move(step)),
      record_(std::move(record)),
      onChange_(std::move(onChange)),
      checkRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "text"})),
      extractionRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "text"})),
      outcomeRows_(std::make_unique<KeyedMapRows>(
          QList<QByteArray>{"key", "symbol", "summary", "actual", "hasActual", "passed", "tone", "result"})),
      savedRows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"key", "name", "value"})) {
  refresh();
}

void StepDetailModel::show(const FlowStep& step, const std::optional<FlowStepRecord>& record) {
  const bool recordChanged = record != record_;
  step_ = step;
  record_ = record;
  refresh();
  if (recordChanged) Q_EMIT this->recordChanged();
}

void StepDetailModel::refresh() {
  std::vector<QVariantMap> checks;
  for (const ComposerCheck& check : step_.checks) {
    checks.push_back({{"key", text(check.id.text())}, {"text", text(check.summary())}});
  }
  checkRows_->setRows(std::move(checks));
  std::vector<QVariantMap> extractions;
  for (const ComposerExtraction& extraction : step_.extractions) {
    extractions.push_back(
        {{"key", text(extraction.id.text())}, {"text", text(extraction.name + " = " + extraction.source)}});
  }
  extractionRows_->setRows(std::move(extractions));
  std::vector<QVariantMap> outcomes;
  std::vector<QVariantMap> saved;
  if (record_) {
    for (std::size_t i = 0; i < record_->checks.size(); ++i) {
      // The rows the response pane's checks are drawn from, so a step's read the same.
      const CheckOutcome& outcome = record_->checks[i];
      const std::optional<std::string> actual = ComposerPaneTexts::checkActualText(outcome);
      outcomes.push_back({{"key", QString::number(i)},
                          {"symbol", outcome.passed ? QStringLiteral("checkmark") : QStringLiteral("xmark")},
                          {"summary", text(outcome.summary)},
                          {"actual", text(actual.value_or(""))},
                          {"hasActual", actual.has_value()},
                          {"passed", outcome.passed},
                          {"tone", toneValue(outcome.passed ? Tone::Success : Tone::Red)},
                          {"result", outcome.passed ? QStringLiteral("Passed") : QStringLiteral("Failed")}});
    }
    for (const ComposerPair& pair : record_->saved) {
      saved.push_back({{"key", text(pair.id.text())}, {"name", text(pair.name)}, {"value", text(pair.value)}});
    }
  }
  outcomeRows_->setRows(std::move(outcomes));
  savedRows_->setRows(std::move(saved));
}

QString StepDetailModel::title() const {
  return QStringLiteral("Step checks and saved values (added to the request's own)").toUpper();
}

QString StepDetailModel::placeholder() const {
  return QStringLiteral("status == 200, body.status == \"paid\", orderId = body.order");
}

void StepDetailModel::setLine(const QString& line) {
  if (line == line_) return;
  line_ = line;
  Q_EMIT lineChanged();
}

bool StepDetailModel::addEnabled() const {
  // Only spaces and tabs count as blank here; a line break is text the parsers judge.
  return std::any_of(line_.begin(), line_.end(), [](QChar c) { return c != u' ' && c != u'\t'; });
}

QString StepDetailModel::preview() const {
  return record_ && record_->responsePreview ? text(*record_->responsePreview) : QString();
}

void StepDetailModel::add() {
  FlowStep changed = step_;
  const std::string typed = line_.toStdString();
  if (auto check = parseCheck(typed)) {
    changed.checks.push_back(std::move(*check));
  } else if (auto extraction = parseExtraction(typed)) {
    changed.extractions.push_back(std::move(*extraction));
  } else {
    if (!notUnderstood_) {
      notUnderstood_ = true;
      Q_EMIT notUnderstoodChanged();
    }
    return;
  }
  if (notUnderstood_) {
    notUnderstood_ = false;
    Q_EMIT notUnderstoodChanged();
  }
  setLine(QString());
  if (onChange_) onChange_(changed);
}

void StepDetailModel::removeCheck(const QString& key) {
  FlowStep changed = step_;
  std::erase_if(changed.checks, [&](const ComposerCheck& check) { return text(check.id.text()) == key; });
  if (onChange_) onChange_(changed);
}

void StepDetailModel::removeExtraction(const QString& key) {
  FlowStep changed = step_;
  std::erase_if(changed.extractions, [&](const ComposerExtraction& e) { return text(e.id.text()) == key; });
  if (onChange_) onChange_(changed);
}

}  // namespace corvane
