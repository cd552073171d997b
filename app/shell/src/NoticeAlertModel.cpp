#include "corvane/app/shell/NoticeAlertModel.hpp"

#include <utility>

namespace corvane {

std::string_view noticeAlertSymbol(NoticeAlert::Style style) {
  switch (style) {
    case NoticeAlert::Style::informational: return "shield.lefthalf.filled";
    case NoticeAlert::Style::warning: return "exclamationmark.triangle";
    case NoticeAlert::Style::critical: return "exclamationmark.shield.fill";
  }
  return "exclamationmark.triangle";
}

Tone noticeAlertTone(NoticeAlert::Style style) {
  switch (style) {
    case NoticeAlert::Style::informational: return Tone::Accent;
    case NoticeAlert::Style::warning: return Tone::Amber;
    case NoticeAlert::Style::critical: return Tone::Red;
  }
  return Tone::Amber;
}

NoticeAlertModel::NoticeAlertModel(NoticeAlert alert, QObject* parent) : QObject(parent), alert_(std::move(alert)) {}

QString NoticeAlertModel::title() const { return QString::fromStdString(alert_.title); }
QString NoticeAlertModel::message() const { return QString::fromStdString(alert_.message); }
QString NoticeAlertModel::symbol() const { return QString::fromUtf8(noticeAlertSymbol(alert_.style).data()); }
Tone NoticeAlertModel::symbolTone() const { return noticeAlertTone(alert_.style); }

QStringList NoticeAlertModel::buttons() const {
  QStringList out;
  for (const std::string& button : alert_.buttons) out.push_back(QString::fromStdString(button));
  return out;
}

int NoticeAlertModel::closeButton() const {
  for (std::size_t i = 0; i < alert_.buttons.size(); ++i) {
    if (alert_.buttons[i] == "Close") return static_cast<int>(i);
  }
  return alert_.buttons.empty() ? 0 : static_cast<int>(alert_.buttons.size()) - 1;
}

void NoticeAlertModel::choose(int index) {
  if (answer_ || index < 0 || index >= static_cast<int>(alert_.buttons.size())) return;
  answer_ = index;
  Q_EMIT answeredChanged();
  Q_EMIT chosen(index);
}

}  // namespace corvane
