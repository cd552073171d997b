#include "corvane/app/agentviews/AgentSessionMainModel.hpp"

#include <algorithm>

#include "corvane/app/kit/FlexibleColumns.hpp"

#include <QVariantMap>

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

AgentSessionListModel::AgentSessionListModel(QObject* parent)
    : QObject(parent), editor_(std::make_unique<MonthlyLimitEditorModel>()) {
  connect(editor_.get(), &MonthlyLimitEditorModel::saved, this, &AgentSessionListModel::limitRequested);
}

int AgentSessionListModel::limitTone() const { return static_cast<int>(content_.limit.tone); }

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
      out.push_back(QVariantMap{{QStringLiteral("key"), q(row.id)},
                                {QStringLiteral("id"), q(row.id)},
                                {QStringLiteral("name"), q(row.name)},
                                {QStringLiteral("iconPath"), q(row.iconPath)},
                                {QStringLiteral("cost"), q(row.cost)},
                                {QStringLiteral("subtitle"), q(row.subtitle)},
                                {QStringLiteral("selected"), row.selected},
                                // The chosen session: white on the accent.
                                {QStringLiteral("fill"), static_cast<int>(row.selected ? Tone::Accent : Tone::Clear)},
                                {QStringLiteral("ink"), static_cast<int>(row.selected ? Tone::White : Tone::Primary)}});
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

void AgentSessionMainModel::show(const AgentSession& session, const agents::AgentPrices& prices, bool secretsOnly,
                                 const AgentMainInputs& inputs) {
  AgentSessionMainContent content = sessionMainContent(session, prices, secretsOnly, inputs);
  if (content == content_ && secretsOnly == secretsOnly_ && !content_.title.empty()) return;
  const bool barsChanged = content.bars != content_.bars;
  content_ = std::move(content);
  secretsOnly_ = secretsOnly;
  tiles_.clear();
  for (const AgentTile& tile : content_.tiles) {
    tiles_.append(QVariantMap{{QStringLiteral("label"), q(tile.label)},
                              {QStringLiteral("value"), q(tile.value)},
                              {QStringLiteral("note"), q(tile.note)}});
  }
  fillRows();
  Q_EMIT contentChanged();
  if (barsChanged) layOutChart();
}

QVariantList AgentSessionMainModel::chartLegend() const {
  const auto item = [](AgentBarPart part, const char* label) {
    return QVariantMap{{QStringLiteral("part"), partName(part)},
                       {QStringLiteral("tone"), static_cast<int>(agentBarPartTone(part))},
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
                                {QStringLiteral("tone"), static_cast<int>(agentBarPartTone(rect.part))}});
    }
  }
  Q_EMIT chartChanged();
}

void AgentSessionMainModel::fillRows() {
  rows_.clear();
  for (const AgentCallsRow& row : content_.rows) {
    rows_.append(QVariantMap{{QStringLiteral("id"), q(row.id)},
                             {QStringLiteral("time"), q(row.time)},
                             {QStringLiteral("model"), q(row.model)},
                             {QStringLiteral("modelHelp"), q(row.modelHelp)},
                             {QStringLiteral("input"), q(row.input)},
                             {QStringLiteral("inputHelp"), q(row.inputHelp)},
                             {QStringLiteral("output"), q(row.output)},
                             {QStringLiteral("cost"), q(row.cost)},
                             {QStringLiteral("costHelp"), q(row.costHelp)},
                             {QStringLiteral("costTone"), static_cast<int>(row.costTone)},
                             {QStringLiteral("secret"), row.secret},
                             {QStringLiteral("pill"), q(row.pill)},
                             {QStringLiteral("pillInk"), static_cast<int>(row.pillInk)},
                             {QStringLiteral("pillTint"), static_cast<int>(row.pillTint)},
                             {QStringLiteral("whatHappened"), q(row.whatHappened)},
                             {QStringLiteral("latency"), q(row.latency)},
                             {QStringLiteral("selected"), selectedCall_ == row.id}});
  }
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

void AgentLeftPanelModel::show(const AgentSession& session, std::vector<FlowEvent> events,
                               std::vector<InspectorSession> rows, bool secretsOnly, const QTimeZone& zone,
                               std::string home) {
  if (!session_ || session_->id != session.id) revealed_ = false;
  session_ = session;
  events_ = std::move(events);
  rows_ = std::move(rows);
  secretsOnly_ = secretsOnly;
  zone_ = zone;
  home_ = std::move(home);
  rebuild();
}

void AgentLeftPanelModel::toggleReveal() {
  revealed_ = !revealed_;
  rebuild();
}

void AgentLeftPanelModel::rebuild() {
  if (!session_) return;
  AgentPanelContent content = panelContent(*session_, events_, rows_, revealed_, secretsOnly_, zone_, home_);
  if (content == content_ && revealed_ == shownRevealed_) return;
  content_ = std::move(content);
  shownRevealed_ = revealed_;
  Q_EMIT contentChanged();
}

QVariantList AgentLeftPanelModel::files() const {
  QVariantList out;
  for (const AgentPanelFile& file : content_.files) {
    out.append(QVariantMap{{QStringLiteral("shown"), q(file.shown)},
                           {QStringLiteral("path"), q(file.path)},
                           {QStringLiteral("size"), q(file.size)}});
  }
  return out;
}

QVariantList AgentLeftPanelModel::secrets() const {
  QVariantList out;
  for (const AgentPanelSecret& secret : content_.secrets) {
    out.append(QVariantMap{{QStringLiteral("text"), q(secret.text)}, {QStringLiteral("value"), q(secret.value)}});
  }
  return out;
}

QVariantList AgentLeftPanelModel::keys() const {
  QVariantList out;
  for (const AgentPanelKey& key : content_.keys) {
    out.append(QVariantMap{{QStringLiteral("text"), q(key.text)}, {QStringLiteral("masked"), q(key.masked)}});
  }
  return out;
}

QVariantList AgentLeftPanelModel::domains() const {
  QVariantList out;
  for (const AgentPanelDomain& domain : content_.domains) {
    out.append(QVariantMap{{QStringLiteral("host"), q(domain.host)},
                           {QStringLiteral("word"), q(domain.word)},
                           {QStringLiteral("tone"), static_cast<int>(domain.tone)},
                           {QStringLiteral("wordTone"), static_cast<int>(domain.wordTone)}});
  }
  return out;
}

}  // namespace corvane
