#include "corvane/app/inspector/agents/MonthlyLimitEditorModel.hpp"

#include "corvane/app/inspector/agents/AgentSessionList.hpp"

namespace corvane {

namespace {

QString q(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

void MonthlyLimitEditorModel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Q_EMIT textChanged();
}

bool MonthlyLimitEditorModel::canSave() const { return parseLimitAmount(text_.toStdString()).has_value(); }

void MonthlyLimitEditorModel::show(double limit) {
  limit_ = limit;
  setText(limit > 0 ? q(formatLimit(limit)) : QString());
  open_ = true;
  Q_EMIT openChanged();
}

bool MonthlyLimitEditorModel::save() {
  const auto amount = parseLimitAmount(text_.toStdString());
  if (!open_ || !amount) return false;
  Q_EMIT saved(*amount);
  close();
  return true;
}

void MonthlyLimitEditorModel::remove() {
  if (!open_ || !(limit_ > 0)) return;
  Q_EMIT saved(0);
  close();
}

void MonthlyLimitEditorModel::close() {
  if (!open_) return;
  open_ = false;
  Q_EMIT openChanged();
}

}  // namespace corvane
