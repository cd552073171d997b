#include "corvane/app/inspector/agents/AgentSessionMainModel.hpp"

#include <QVariantMap>
#include <algorithm>

#include "corvane/app/kit/FlexibleColumns.hpp"

namespace corvane {

namespace {

QString q(const std::string& value) { return QString::fromStdString(value); }

QString partName(AgentBarPart part) {
  switch (part) {
    case AgentBarPart::cached: return QStringLiteral("cached");
    case AgentBarPart::cacheWrite: return QStringLiteral("cacheWrite");
    case AgentBarPart::fresh: return QStringLiteral("fresh");
  }
  return QStringLiteral("fresh");
}

}  // namespace

void AgentSessionMainModel::show(const AgentSession& session, const agents::AgentPrices& prices, bool secretsOnly,
                                 const AgentMainInputs& inputs) {
  AgentSessionMainContent content = sessionMainContent(session, prices, secretsOnly, inputs);
  if (content == content_ && secretsOnly == secretsOnly_ && !content_.title.empty()) return;
  const bool barsChanged = content.bars != content_.bars;
  content_ = std::move(content);
  secretsOnly_ = secretsOnly;
  std::vector<QVariantMap> tiles;
  for (const AgentTile& tile : content_.tiles) {
    tiles.push_back(QVariantMap{{QStringLiteral("key"), q(tile.label)},
                                {QStringLiteral("label"), q(tile.label)},
                                {QStringLiteral("value"), q(tile.value)},
                                {QStringLiteral("note"), q(tile.note)}});
  }
  tiles_.setRows(std::move(tiles));
  fillRows();
  Q_EMIT contentChanged();
  if (barsChanged) layOutChart();
}

QVariantList AgentSessionMainModel::chartLegend() const {
  const auto item = [](AgentBarPart part, const char* label) {
    return QVariantMap{{QStringLiteral("part"), partName(part)},
                       {QStringLiteral("tone"), QVariant::fromValue(agentBarPartTone(part))},
                       {QStringLiteral("label"), QString::fromUtf8(label)}};
  };
  return {item(AgentBarPart::fresh, "fresh"), item(AgentBarPart::cacheWrite, "written to cache"),
          item(AgentBarPart::cached, "read from cache")};
}

void AgentSessionMainModel::setChartWidth(double width) {
  if (width == chartWidth_) return;
  chartWidth_ = width;
  layOutChart();
}

void AgentSessionMainModel::layOutChart() {
  geometry_ = corvane::chartGeometry(content_.bars, chartWidth_, barAreaHeight);
  rects_.clear();
  if (chartWidth_ > 0) {
    for (const AgentChartRect& rect : geometry_.rects) {
      rects_.append(QVariantMap{{QStringLiteral("x"), rect.x},
                                {QStringLiteral("y"), rect.y},
                                {QStringLiteral("width"), rect.width},
                                {QStringLiteral("height"), rect.height},
                                {QStringLiteral("part"), partName(rect.part)},
                                {QStringLiteral("tone"), QVariant::fromValue(agentBarPartTone(rect.part))}});
    }
  }
  Q_EMIT chartChanged();
}

void AgentSessionMainModel::fillRows() {
  std::vector<QVariantMap> rows;
  for (const AgentCallsRow& row : content_.rows) {
    rows.push_back(QVariantMap{{QStringLiteral("key"), q(row.id)},
                               {QStringLiteral("id"), q(row.id)},
                               {QStringLiteral("time"), q(row.time)},
                               {QStringLiteral("modelName"), q(row.model)},
                               {QStringLiteral("modelHelp"), q(row.modelHelp)},
                               {QStringLiteral("input"), q(row.input)},
                               {QStringLiteral("inputHelp"), q(row.inputHelp)},
                               {QStringLiteral("output"), q(row.output)},
                               {QStringLiteral("cost"), q(row.cost)},
                               {QStringLiteral("costHelp"), q(row.costHelp)},
                               {QStringLiteral("costTone"), QVariant::fromValue(row.costTone)},
                               {QStringLiteral("secret"), row.secret},
                               {QStringLiteral("pill"), q(row.pill)},
                               {QStringLiteral("pillInk"), static_cast<int>(row.pillInk)},
                               {QStringLiteral("pillTint"), static_cast<int>(row.pillTint)},
                               {QStringLiteral("whatHappened"), q(row.whatHappened)},
                               {QStringLiteral("latency"), q(row.latency)},
                               {QStringLiteral("selected"), selectedCall_ == row.id}});
  }
  rows_.setRows(std::move(rows));
}

void AgentSessionMainModel::selectCall(const QString& id) {
  const std::string picked = id.toStdString();
  if (selectedCall_ == picked) return;
  selectedCall_ = picked;
  fillRows();
  Q_EMIT contentChanged();
}

void AgentSessionMainModel::setTableWidth(double width) {
  if (width == tableWidth_ && !columns_.isEmpty()) return;
  tableWidth_ = width;
  layOutColumns();
}

void AgentSessionMainModel::layOutColumns() {
  const std::vector<AgentCallsColumn> columns = AgentCallsTable::columns();
  std::vector<FlexibleColumn> flexible;
  for (const AgentCallsColumn& column : columns)
    flexible.push_back({column.ideal, column.minimum, column.maximum == 0});
  const std::vector<double> widths = flexibleColumnWidths(flexible, tableWidth_);
  QVariantList laidOut;
  double x = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // A column never grows past its maximum, whatever room is left.
    const double width = columns[i].maximum > 0 ? std::min(widths[i], columns[i].maximum) : widths[i];
    const Qt::Alignment alignment = columns[i].trailing ? Qt::AlignRight : Qt::AlignLeft;
    laidOut.append(QVariantMap{{QStringLiteral("title"), q(columns[i].title)},
                               {QStringLiteral("x"), x},
                               {QStringLiteral("width"), width},
                               {QStringLiteral("alignment"), static_cast<int>(alignment)}});
    x += width;
  }
  if (laidOut == columns_) return;
  columns_ = std::move(laidOut);
  Q_EMIT columnsChanged();
}

}  // namespace corvane
