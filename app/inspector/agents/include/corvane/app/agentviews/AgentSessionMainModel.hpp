#pragma once
// The view models of the Agents tab's three columns: the session list with its costs and monthly limit, the chosen
// session's tiles and calls table with its secrets-only switch, and the "What left this computer"
// panel with its own reveal, which lasts until another session is shown. The tab owns the
// secrets-only switch: these models show it and ask for changes through their signals.

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/agentviews/AgentSessionList.hpp"
#include "corvane/app/agentviews/AgentSessionTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

// The monthly limit's popover: the amount typed, whether it can be saved, and "Remove" only while
// a limit is set. `open` is true while the popover shows.
class MonthlyLimitEditorModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString explanation READ explanation CONSTANT)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString unit READ unit CONSTANT)
  Q_PROPERTY(QString removeTitle READ removeTitle CONSTANT)
  Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY textChanged)
  Q_PROPERTY(bool canRemove READ canRemove NOTIFY openChanged)

 public:
  using QObject::QObject;

  bool isOpen() const { return open_; }
  QString title() const { return QStringLiteral("Monthly limit"); }
  QString explanation() const {
    return QStringLiteral("Corvane shows how much of it the agents used this month. It does not stop any call.");
  }
  QString placeholder() const { return QStringLiteral("200"); }
  QString unit() const { return QStringLiteral("USD"); }
  QString removeTitle() const { return QStringLiteral("Remove"); }
  QString saveTitle() const { return QStringLiteral("Save"); }
  QString text() const { return text_; }
  void setText(const QString& text);
  bool canSave() const;
  bool canRemove() const { return limit_ > 0; }

  // Shows the popover for the limit in force (0 or less: none), its amount in the field.
  void show(double limit);
  // Saves a valid amount and closes; false, and nothing changes, for any other.
  Q_INVOKABLE bool save();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void openChanged();
  void textChanged();
  void saved(double limit);

 private:
  bool open_ = false;
  double limit_ = 0;
  QString text_;
};

// The session list: today's sessions, the earlier ones, what the agents cost today and this month,
// and the monthly limit's bar and line with the button that opens its editor.
class AgentSessionListModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString todayTitle READ todayTitle CONSTANT)
  Q_PROPERTY(QString nothingToday READ nothingToday CONSTANT)
  Q_PROPERTY(QString earlierTitle READ earlierTitle CONSTANT)
  // Roles id, name, iconPath, cost, subtitle, selected; keyed by the session.
  Q_PROPERTY(corvane::KeyedListModel* todayRows READ todayRows CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* earlierRows READ earlierRows CONSTANT)
  Q_PROPERTY(QString todayLabel READ todayLabel CONSTANT)
  Q_PROPERTY(QString monthLabel READ monthLabel CONSTANT)
  Q_PROPERTY(QString todayCost READ todayCost NOTIFY summaryChanged)
  Q_PROPERTY(QString monthCost READ monthCost NOTIFY summaryChanged)
  Q_PROPERTY(bool hasLimit READ hasLimit NOTIFY summaryChanged)
  Q_PROPERTY(double limitFill READ limitFill NOTIFY summaryChanged)
  Q_PROPERTY(int limitTone READ limitTone NOTIFY summaryChanged)
  Q_PROPERTY(QString limitBarLabel READ limitBarLabel NOTIFY summaryChanged)
  Q_PROPERTY(QString limitLine READ limitLine NOTIFY summaryChanged)
  Q_PROPERTY(QString limitButton READ limitButton NOTIFY summaryChanged)
  Q_PROPERTY(QObject* editor READ editor CONSTANT)

 public:
  explicit AgentSessionListModel(QObject* parent = nullptr);

  QString todayTitle() const { return QStringLiteral("Sessions today"); }
  QString nothingToday() const { return QStringLiteral("Nothing today yet."); }
  QString earlierTitle() const { return QStringLiteral("Earlier"); }
  QString todayLabel() const { return QStringLiteral("Today"); }
  QString monthLabel() const { return QStringLiteral("This month"); }
  KeyedMapRows* todayRows() { return &today_; }
  KeyedMapRows* earlierRows() { return &earlier_; }
  QString todayCost() const { return QString::fromStdString(content_.todayCost); }
  QString monthCost() const { return QString::fromStdString(content_.monthCost); }
  bool hasLimit() const { return content_.limit.hasLimit; }
  double limitFill() const { return content_.limit.fill; }
  int limitTone() const;
  QString limitBarLabel() const { return QString::fromStdString(content_.limit.barLabel); }
  QString limitLine() const { return QString::fromStdString(content_.limit.line); }
  QString limitButton() const { return QString::fromStdString(content_.limit.button); }
  MonthlyLimitEditorModel* editor() const { return editor_.get(); }

  const AgentSessionListContent& content() const { return content_; }
  // Today's rows, then the earlier ones.
  std::vector<AgentSessionRow> sessionRows() const;
  // `limit` is the monthly limit the content was made with, for the editor.
  void setContent(AgentSessionListContent content, double limit);
  Q_INVOKABLE void select(const QString& id) { Q_EMIT picked(id); }
  Q_INVOKABLE void openLimitEditor() { editor_->show(limit_); }

 Q_SIGNALS:
  void summaryChanged();
  void picked(const QString& id);
  // The user saved a limit in the editor; 0 removes it.
  void limitRequested(double limit);

 private:
  AgentSessionListContent content_;
  double limit_ = 0;
  KeyedMapRows today_{{"id", "name", "iconPath", "cost", "subtitle", "selected", "fill", "ink"}};
  KeyedMapRows earlier_{{"id", "name", "iconPath", "cost", "subtitle", "selected", "fill", "ink"}};
  std::unique_ptr<MonthlyLimitEditorModel> editor_;
};

class AgentSessionMainModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY contentChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY contentChanged)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY contentChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY contentChanged)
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
  QVariantList tiles() const { return tiles_; }
  QVariantList rows() const { return rows_; }
  // {title, x, width, alignment} per column of the calls table across the width last given (setTableWidth):
  // each at its ideal width, "What happened" taking the rest; short of room they give way down to
  // their minimums.
  QVariantList columns() const { return columns_; }
  Q_INVOKABLE void setTableWidth(double width);
  // The table's rows, newest first: {id, time, model, modelHelp, input, inputHelp, output, cost,
  // costHelp, costTone, secret, pill, pillInk, pillTint, whatHappened, latency, selected}.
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
  QVariantList tiles_;
  QVariantList rows_;
};

class AgentLeftPanelModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString filesTitle READ filesTitle CONSTANT)
  Q_PROPERTY(QString filesCount READ filesCount NOTIFY contentChanged)
  Q_PROPERTY(QVariantList files READ files NOTIFY contentChanged)
  Q_PROPERTY(QString moreFiles READ moreFiles NOTIFY contentChanged)
  Q_PROPERTY(QString filesHint READ filesHint NOTIFY contentChanged)
  Q_PROPERTY(bool hasSecrets READ hasSecrets NOTIFY contentChanged)
  Q_PROPERTY(QString secretChip READ secretChip NOTIFY contentChanged)
  Q_PROPERTY(QString secretsTitle READ secretsTitle CONSTANT)
  Q_PROPERTY(QVariantList secrets READ secrets NOTIFY contentChanged)
  Q_PROPERTY(QString moreSecrets READ moreSecrets NOTIFY contentChanged)
  Q_PROPERTY(bool revealed READ revealed NOTIFY contentChanged)
  Q_PROPERTY(QString revealTitle READ revealTitle NOTIFY contentChanged)
  Q_PROPERTY(QString revealTip READ revealTip NOTIFY contentChanged)
  Q_PROPERTY(QString showCallsTitle READ showCallsTitle NOTIFY contentChanged)
  Q_PROPERTY(QString blockTitle READ blockTitle CONSTANT)
  Q_PROPERTY(QString blockTip READ blockTip CONSTANT)
  Q_PROPERTY(QString soonNote READ soonNote CONSTANT)
  Q_PROPERTY(QString noSecrets READ noSecrets NOTIFY contentChanged)
  Q_PROPERTY(QVariantList keys READ keys NOTIFY contentChanged)
  Q_PROPERTY(QString domainsTitle READ domainsTitle CONSTANT)
  Q_PROPERTY(QString domainScope READ domainScope NOTIFY contentChanged)
  Q_PROPERTY(QVariantList domains READ domains NOTIFY contentChanged)
  Q_PROPERTY(QString noDomains READ noDomains NOTIFY contentChanged)
  Q_PROPERTY(QString verdictsNote READ verdictsNote CONSTANT)

 public:
  using QObject::QObject;

  // A session with another id than the one shown starts masked again.
  void show(const AgentSession& session, std::vector<FlowEvent> events, std::vector<InspectorSession> rows,
            bool secretsOnly, const QTimeZone& zone, std::string home);
  const AgentPanelContent& content() const { return content_; }

  QString title() const { return QStringLiteral("What left this computer"); }
  QString subtitle() const { return QStringLiteral("Read from request headers and bodies, nothing is sent anywhere."); }
  QString filesTitle() const { return QStringLiteral("Files sent to the model"); }
  QString filesCount() const { return text(content_.filesCount); }
  QVariantList files() const;
  QString moreFiles() const { return text(content_.moreFiles); }
  QString filesHint() const { return text(content_.filesHint); }
  bool hasSecrets() const { return !content_.secrets.empty(); }
  QString secretChip() const { return text(content_.secretChip); }
  QString secretsTitle() const { return QStringLiteral("Found in outgoing requests"); }
  QVariantList secrets() const;
  QString moreSecrets() const { return text(content_.moreSecrets); }
  bool revealed() const { return revealed_; }
  QString revealTitle() const { return text(content_.revealTitle); }
  QString revealTip() const { return text(content_.revealTip); }
  QString showCallsTitle() const { return text(content_.showCallsTitle); }
  QString blockTitle() const { return QStringLiteral("Block secrets for this agent"); }
  QString blockTip() const {
    return QStringLiteral("Soon: stop a request that carries a secret before it leaves this computer.");
  }
  QString soonNote() const { return QStringLiteral("soon"); }
  QString noSecrets() const { return text(content_.noSecrets); }
  QVariantList keys() const;
  QString domainsTitle() const { return QStringLiteral("Domains this agent reached"); }
  QString domainScope() const { return text(content_.domainScope); }
  QVariantList domains() const;
  QString noDomains() const { return text(content_.noDomains); }
  QString verdictsNote() const { return QStringLiteral("Verdicts come from Corvane's filter. Change them in Rules."); }

  Q_INVOKABLE void toggleReveal();
  Q_INVOKABLE void toggleSecretsOnly() { Q_EMIT secretsOnlyRequested(!secretsOnly_); }

 Q_SIGNALS:
  void contentChanged();
  void secretsOnlyRequested(bool on);

 private:
  static QString text(const std::string& value) { return QString::fromStdString(value); }
  void rebuild();

  std::optional<AgentSession> session_;
  std::vector<FlowEvent> events_;
  std::vector<InspectorSession> rows_;
  bool secretsOnly_ = false;
  bool revealed_ = false;
  bool shownRevealed_ = false;
  QTimeZone zone_;
  std::string home_;
  AgentPanelContent content_;
};

}  // namespace corvane
