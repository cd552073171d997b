#pragma once
// The Agents tab's middle column: the chosen session's tiles, token chart and calls table with
// its secrets-only switch. The tab owns the switch: this model shows it and asks for changes
// through its signals.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>

#include "corvane/app/inspector/agents/AgentSessionList.hpp"
#include "corvane/app/inspector/agents/AgentSessionTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class AgentSessionMainModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY contentChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY contentChanged)
  // {key, label, value, note} per tile, keyed by label: a call that arrives changes the figures
  // in place, so an open note stays open.
  Q_PROPERTY(corvane::KeyedListModel* tiles READ tiles CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QVariantList columns READ columns NOTIFY columnsChanged)
  Q_PROPERTY(bool hasSecrets READ hasSecrets NOTIFY contentChanged)
  Q_PROPERTY(QString secretsSwitch READ secretsSwitch NOTIFY contentChanged)
  Q_PROPERTY(bool secretsOnly READ secretsOnly NOTIFY contentChanged)
  Q_PROPERTY(QString pricesLine READ pricesLine NOTIFY contentChanged)
  Q_PROPERTY(QString pricesTip READ pricesTip NOTIFY contentChanged)
  Q_PROPERTY(QString chartTitle READ chartTitle CONSTANT)
  Q_PROPERTY(QVariantList chartLegend READ chartLegend CONSTANT)
  Q_PROPERTY(QString chartPeak READ chartPeak NOTIFY contentChanged)
  Q_PROPERTY(QString chartSummary READ chartSummary NOTIFY contentChanged)
  Q_PROPERTY(double chartHeight READ chartHeight CONSTANT)
  Q_PROPERTY(QVariantList chartRects READ chartRects NOTIFY chartChanged)
  Q_PROPERTY(QString emptyRows READ emptyRows NOTIFY contentChanged)
  Q_PROPERTY(QString callsTitle READ callsTitle CONSTANT)
  Q_PROPERTY(QString bannerText READ bannerText CONSTANT)
  Q_PROPERTY(QString showAllTitle READ showAllTitle CONSTANT)
  Q_PROPERTY(QString secretChipText READ secretChipText CONSTANT)

 public:
  using QObject::QObject;

  static constexpr double barAreaHeight = 64;

  void show(const AgentSession& session, const agents::AgentPrices& prices, bool secretsOnly,
            const AgentMainInputs& inputs);
  const AgentSessionMainContent& content() const { return content_; }

  QString title() const { return QString::fromStdString(content_.title); }
  QString subtitle() const { return QString::fromStdString(content_.subtitle); }
  KeyedListModel* tiles() { return &tiles_; }
  KeyedListModel* rows() { return &rows_; }
  // {title, x, width, alignment} per column of the calls table across the width last given (setTableWidth):
  // each at its ideal width, "What happened" taking the rest; short of room they give way down to
  // their minimums.
  QVariantList columns() const { return columns_; }
  Q_INVOKABLE void setTableWidth(double width);
  // The table's rows, newest first, keyed by call: {key, id, time, modelName, modelHelp, input,
  // inputHelp, output, cost, costHelp, costTone, secret, pill, pillInk, pillTint, whatHappened,
  // latency, selected}. A call that arrives, or a pick, changes those rows alone, so the table keeps
  // its scroll and an open tooltip.
  bool hasSecrets() const { return content_.hasSecrets; }
  QString secretsSwitch() const { return QString::fromStdString(content_.secretsSwitch); }
  bool secretsOnly() const { return secretsOnly_; }
  QString pricesLine() const { return QString::fromStdString(content_.pricesLine); }
  QString pricesTip() const { return QString::fromStdString(content_.pricesTip); }
  QString chartTitle() const { return QStringLiteral("Input tokens per call"); }
  // {part, label} in the order the bars stack them from the top of the legend: fresh first.
  QVariantList chartLegend() const;
  QString chartPeak() const { return QString::fromStdString(chartPeakText(content_.bars)); }
  QString chartSummary() const { return QString::fromStdString(corvane::chartSummary(content_.bars)); }
  double chartHeight() const { return barAreaHeight; }
  // {x, y, width, height, part} per filled rectangle of the bar area at the width last given.
  QVariantList chartRects() const { return rects_; }
  const AgentChartGeometry& chartGeometry() const { return geometry_; }
  // The bar area's width in points, as the view lays it out.
  Q_INVOKABLE void setChartWidth(double width);
  QString emptyRows() const { return QString::fromStdString(content_.emptyRows); }
  QString callsTitle() const { return QStringLiteral("Calls"); }
  QString bannerText() const { return QString::fromUtf8(AgentCallsTable::bannerText); }
  QString showAllTitle() const { return QString::fromUtf8(AgentCallsTable::showAllTitle); }
  QString secretChipText() const { return QString::fromUtf8(AgentCallsTable::secretChipText); }
  Q_INVOKABLE void setSecretsOnly(bool on) { Q_EMIT secretsOnlyRequested(on); }
  // Marks the call's row; a call not listed marks none. Nothing else follows from it.
  Q_INVOKABLE void selectCall(const QString& id);
  const std::optional<std::string>& selectedCall() const { return selectedCall_; }
  // The banner's "Show all": every call again.
  Q_INVOKABLE void showAll() { Q_EMIT secretsOnlyRequested(false); }

 Q_SIGNALS:
  void contentChanged();
  void chartChanged();
  void columnsChanged();
  void secretsOnlyRequested(bool on);

 private:
  void layOutChart();
  void layOutColumns();
  void fillRows();

  AgentSessionMainContent content_;
  double tableWidth_ = 0;
  std::optional<std::string> selectedCall_;
  QVariantList columns_;
  bool secretsOnly_ = false;
  double chartWidth_ = 0;
  AgentChartGeometry geometry_;
  QVariantList rects_;
  KeyedMapRows tiles_{{"key", "label", "value", "note"}};
  KeyedMapRows rows_{{"key", "id", "time", "modelName", "modelHelp", "input", "inputHelp", "output", "cost", "costHelp",
                      "costTone", "secret", "pill", "pillInk", "pillTint", "whatHappened", "latency", "selected"}};
};

}  // namespace corvane
