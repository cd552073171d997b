#pragma once
// The Overview section's view model: which dashboard shows (simple or geek by the interface mode),
// the status card with its control, the waiting prompts, the top-traffic rows in their steady
// order, the 30-day usage, and for the geek dashboard the instrument counters and the busiest hosts
// and programs. Recomputed once per burst of changes (a zero-time timer; flush() for tests) from
// the log, the prompts, the throughput monitor and the protection state. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvane/app/devicesview/DeviceStatusStripModel.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/overview/OverviewEnvironment.hpp"
#include "corvane/app/overview/RingMapModel.hpp"
#include "corvane/app/overview/TrafficRankings.hpp"
#include "corvane/app/rules/RestrictionControlModel.hpp"

namespace corvane {

class OverviewViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool geek READ geek NOTIFY modeChanged)
  Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
  // symbol, title, tint (a Tone), detail, control ("setUp", "approve", "setupGuide",
  // "protectionSwitch", "tryAgain"), what it shows (showsSetUp, showsApprove, showsTryAgain,
  // showsGuide, showsSwitch), switchOn, switchEnabled, switchLabel.
  Q_PROPERTY(QVariantMap hero READ hero NOTIFY heroChanged)
  // Whether the filter judges traffic (the restrictions apply), and whether set-up is unfinished.
  Q_PROPERTY(bool judging READ judging NOTIFY heroChanged)
  // The held connections, in the queue's order: roles id, name, destination; the count as text.
  Q_PROPERTY(corvane::KeyedListModel* waiting READ waiting CONSTANT)
  Q_PROPERTY(QString waitingCount READ waitingCount NOTIFY waitingChanged)
  // Roles id, title, figure, downFraction, upFraction; a row keeps its delegate as the order changes.
  Q_PROPERTY(corvane::KeyedListModel* topTraffic READ topTraffic CONSTANT)
  Q_PROPERTY(QString topTrafficEmpty READ topTrafficEmpty NOTIFY cardsChanged)
  // {totalText, summary, emptyText, columns: [{day, downFraction, upFraction}]}
  Q_PROPERTY(QVariantMap usage READ usage NOTIFY cardsChanged)
  // Rows of {key, title, iconPath, count, countText, allowed, asked, denied, fraction}, keyed by
  // host or program, so a row whose counts grow is updated where it is.
  Q_PROPERTY(corvane::KeyedListModel* topHosts READ topHosts CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* topApps READ topApps CONSTANT)
  // {connections, allowed, asked, denied, programs, hosts} as texts.
  Q_PROPERTY(QVariantMap instruments READ instruments NOTIFY cardsChanged)
  // The recent apps by decision: groups of {title, detail, showAll, rows}, the undecided first;
  // empty when the log is. A group's rows are a list of their own, {id, name, iconPath, subtitle,
  // verdict, unsigned, lastSeen, activity}, kept per group so a change updates the rows in place.
  Q_PROPERTY(corvane::KeyedListModel* decisionGroups READ decisionGroupRows CONSTANT)
  // The map card's live ring map.
  Q_PROPERTY(corvane::RingMapModel* ringMap READ ringMap CONSTANT)
  // Network Lock, Travel Mode or the update lock restricts the network: the geek banner shows.
  Q_PROPERTY(bool restricted READ restricted NOTIFY heroChanged)
  Q_PROPERTY(corvane::RootModelLink* bannerLink READ bannerLink CONSTANT)
  // The simple overview's restriction panel.
  Q_PROPERTY(corvane::RestrictionControlModel* travelControl READ travelControl CONSTANT)
  Q_PROPERTY(corvane::RestrictionControlModel* lockControl READ lockControl CONSTANT)
  // The geek strip's six cells: {title, value, detail, tint, share}.
  Q_PROPERTY(QVariantList cells READ cells NOTIFY cardsChanged)
  // The last hour: {samples, legend: [{verdict, count, accessible}]}.
  Q_PROPERTY(QVariantMap pulse READ pulse NOTIFY cardsChanged)
  // {fresh, down, up, downLabel, upLabel, hint, autoscale, downLine, upLine, downArea, ticks, value}.
  Q_PROPERTY(QVariantMap throughputCard READ throughputCard NOTIFY throughputChanged)
  // Roles id, time, iconPath, name, host, port, rule, accessible.
  Q_PROPERTY(corvane::KeyedListModel* denials READ denials CONSTANT)
  // {last30, emptyText, rows: [{id, name, total, downFraction, upFraction, accessible}]}.
  Q_PROPERTY(QVariantMap dataPerApp READ dataPerApp NOTIFY cardsChanged)
  // The camera and the microphone: [{symbol, title, summary, inUse}].
  // The camera and microphone strip; none without the device views.
  Q_PROPERTY(corvane::DeviceStatusStripModel* deviceStrip READ deviceStrip CONSTANT)

 public:
  static constexpr std::size_t topLimit = 6;
  static constexpr std::size_t groupLimit = 12;

  explicit OverviewViewModel(OverviewEnvironment* environment, QObject* parent = nullptr);
  ~OverviewViewModel() override;

  bool geek() const { return geek_; }
  QVariantMap texts() const;
  QVariantMap hero() const { return hero_; }
  bool judging() const { return judging_; }
  KeyedMapRows* waiting() { return &waiting_; }
  QString waitingCount() const { return QString::number(waiting_.count()); }
  KeyedMapRows* topTraffic() { return &topTraffic_; }
  QString topTrafficEmpty() const { return topTrafficEmpty_; }
  QVariantMap usage() const { return usage_; }
  KeyedMapRows* topHosts() { return &topHosts_; }
  KeyedMapRows* topApps() { return &topApps_; }
  QVariantMap instruments() const { return instruments_; }
  RingMapModel* ringMap() const { return ringMap_.get(); }
  // The groups as plain values, as the lists show them (rows as lists of maps).
  QVariantList appGroups() const { return appGroups_; }
  KeyedMapRows* decisionGroupRows() { return &decisionGroups_; }
  bool restricted() const { return restricted_; }
  RootModelLink* bannerLink() const;
  RestrictionControlModel* travelControl() const { return travel_.get(); }
  RestrictionControlModel* lockControl() const { return lock_.get(); }
  QVariantList cells() const { return cells_; }
  QVariantMap pulse() const { return pulse_; }
  QVariantMap throughputCard() const { return throughput_; }
  KeyedMapRows* denials() { return &denials_; }
  QVariantMap dataPerApp() const { return dataPerApp_; }
  DeviceStatusStripModel* deviceStrip() const { return deviceStrip_.get(); }
  // The ids the top-traffic card shows, in order (its steady order's memory).
  const std::vector<std::string>& shownTraffic() const { return shownTraffic_; }

  Q_INVOKABLE void setProtection(bool on);
  Q_INVOKABLE void activateFilter();
  Q_INVOKABLE void showSetupGuide();
  // Opens the top-traffic row's program in Apps (nothing when the log never saw it).
  Q_INVOKABLE void openTrafficRow(const QString& id);
  // Opens a busiest-programs row's program in Apps.
  Q_INVOKABLE void openProgram(const QString& key);
  Q_INVOKABLE void openMap();
  Q_INVOKABLE void showAllApps();
  // The row's whole-app verdict: allow or deny set it, ask removes it (the numbers of Verdict).
  Q_INVOKABLE void setAppVerdict(const QString& key, int verdict);
  // Answers a held connection for good, for its whole program: allowed or blocked.
  Q_INVOKABLE void answer(const QString& promptId, bool allow);
  Q_INVOKABLE void showDeniedConnections();
  // The throughput chart's scale: fitted to the peak, or a fixed 1 MB/s. Kept.
  Q_INVOKABLE void setAutoscale(bool on);
  // The data per app's range: the last 30 days, or since launch. Kept.
  Q_INVOKABLE void setDataLast30(bool on);
  // The throughput chart's plot, in points.
  Q_INVOKABLE void setThroughputPlot(double width, double height);
  // Whether the dashboard is on screen: its timelines (pulse 15 s, app rows 10 s) tick only then.
  Q_INVOKABLE void setShown(bool shown);
  bool timelineRunning() const { return timeline_.has_value(); }
  // Runs a pending recomputation now.
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void modeChanged();
  void heroChanged();
  void waitingChanged();
  void cardsChanged();
  void throughputChanged();

 private:
  void schedule();
  void reevaluateHero();
  void reevaluateWaiting();
  void reevaluateCards();
  // The keyed lists the decision groups show, from the plain groups.
  void applyDecisionGroups(const QVariantList& groups);
  void reevaluateThroughput();
  void reconsiderTimeline();

  QPointer<OverviewEnvironment> environment_;
  QTimer coalesce_;
  bool geek_ = false;
  QVariantMap hero_;
  bool judging_ = false;
  KeyedMapRows waiting_{{"id", "name", "iconPath", "destination"}};
  KeyedMapRows topTraffic_{{"id", "title", "iconPath", "figure", "downFraction", "upFraction"}};
  QString topTrafficEmpty_;
  QVariantMap usage_;
  KeyedMapRows topHosts_{{"title", "iconPath", "count", "countText", "allowed", "asked", "denied", "fraction"}};
  KeyedMapRows topApps_{{"title", "iconPath", "count", "countText", "allowed", "asked", "denied", "fraction"}};
  QVariantMap instruments_;
  QVariantList appGroups_;
  KeyedMapRows decisionGroups_{{"title", "detail", "showAll", "rows"}};
  // Each group's rows by the group's title, made when the group first shows and kept (there are two).
  std::map<QString, KeyedMapRows*> decisionRows_;
  std::vector<std::string> shownTraffic_;
  std::vector<TrafficRankRow> trafficRows_;
  std::unique_ptr<RingMapModel> ringMap_;
  std::unique_ptr<RestrictionControlModel> travel_;
  std::unique_ptr<RestrictionControlModel> lock_;
  bool restricted_ = false;
  QVariantList cells_;
  QVariantMap pulse_;
  QVariantMap throughput_;
  KeyedMapRows denials_{{"id", "time", "iconPath", "name", "host", "port", "rule", "accessible"}};
  QVariantMap dataPerApp_;
  std::unique_ptr<DeviceStatusStripModel> deviceStrip_;
  bool autoscale_ = true;
  bool dataLast30_ = false;
  double plotWidth_ = 0, plotHeight_ = 0;
  bool shown_ = false;
  std::optional<Scheduler::TimerId> timeline_;
  bool timelineGeek_ = false;
};

}  // namespace corvane
