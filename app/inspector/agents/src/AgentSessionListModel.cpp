#include "corvane/app/inspector/agents/AgentSessionListModel.hpp"

#include <QVariantMap>

namespace corvane {

namespace {

QString q(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

AgentSessionListModel::AgentSessionListModel(QObject* parent)
    : QObject(parent), editor_(std::make_unique<MonthlyLimitEditorModel>()) {
  connect(editor_.get(), &MonthlyLimitEditorModel::saved, this, &AgentSessionListModel::limitRequested);
}

Tone AgentSessionListModel::limitTone() const { return content_.limit.tone; }

std::vector<AgentSessionRow> AgentSessionListModel::sessionRows() const {
  std::vector<AgentSessionRow> out = content_.today;
  out.insert(out.end(), content_.earlier.begin(), content_.earlier.end());
  return out;
}

void AgentSessionListModel::setContent(AgentSessionListContent content, double limit) {
  limit_ = limit;
  const auto listOf = [](const std::vector<AgentSessionRow>& rows) {
    std::vector<QVariantMap> out;
    for (const AgentSessionRow& row : rows) {
      out.push_back(
          QVariantMap{{QStringLiteral("key"), q(row.id)},
                      {QStringLiteral("id"), q(row.id)},
                      {QStringLiteral("name"), q(row.name)},
                      {QStringLiteral("iconPath"), q(row.iconPath)},
                      {QStringLiteral("cost"), q(row.cost)},
                      {QStringLiteral("subtitle"), q(row.subtitle)},
                      {QStringLiteral("selected"), row.selected},
                      // The chosen session: white on the accent.
                      {QStringLiteral("fill"), QVariant::fromValue(row.selected ? Tone::Accent : Tone::Clear)},
                      {QStringLiteral("ink"), QVariant::fromValue(row.selected ? Tone::White : Tone::Primary)}});
    }
    return out;
  };
  const bool rows = content.today != content_.today || content.earlier != content_.earlier;
  const bool summary = content.todayCost != content_.todayCost || content.monthCost != content_.monthCost ||
                       content.limit != content_.limit;
  content_ = std::move(content);
  if (rows) {
    today_.setRows(listOf(content_.today));
    earlier_.setRows(listOf(content_.earlier));
  }
  if (summary) Q_EMIT summaryChanged();
}

}  // namespace corvane
