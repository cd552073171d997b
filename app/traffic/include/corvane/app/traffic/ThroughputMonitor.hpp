#pragma once
// Everything the application shows of total throughput and data use, from the filter's traffic
// snapshots (through the feed) or the demo generator: a rolling 30-minute series of rates with
// its peak, whether the figures are live, bytes per program since start, and the 30-day history
// it accrues from the rates and saves (at most every 300 s, at once on a day change and when the
// application quits). Main thread only.
//
// Time for every decision comes from the clock; the stale check (13 s after a traffic-bearing
// snapshot with no successor) runs on the scheduler. The stored history is read once, off the
// main thread, through the loader; accruals made before it arrives are merged into it.

#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/app/traffic/TrafficHistory.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class DesktopEntryIndex;

class ThroughputMonitor : public QObject {
  Q_OBJECT

 public:
  struct Sample {
    Date date;
    double down = 0;
    double up = 0;
    bool operator==(const Sample&) const = default;
  };
  struct ChartPoint {
    int id = 0;
    Date date;
    double down = 0;
    double up = 0;
    bool operator==(const ChartPoint&) const = default;
  };
  struct DailyDataPoint {
    std::string id;  // the day key
    Date date;       // start of that day
    double up = 0;
    double down = 0;
    bool operator==(const DailyDataPoint&) const = default;
  };

  // Reads the stored history somewhere off the main thread and hands it to `done` on the main
  // thread (done may be called later, or not at all once the monitor is gone).
  using HistoryLoader = std::function<void(std::function<void(TrafficHistory)> done)>;
  using HistoryReader = std::function<TrafficHistory()>;
  using HistoryWriter = std::function<bool(const TrafficHistory&)>;
  // Writes the history somewhere off the main thread and hands whether it was written to `done` on
  // the main thread (done may be called later, or not at all once the monitor is gone).
  using HistorySaver = std::function<void(TrafficHistory, std::function<void(bool written)> done)>;
  using DemoReader = std::function<std::optional<TrafficSnapshot>()>;

  struct Links {
    TrafficFeed* feed = nullptr;  // none in demo mode
    DemoReader demoReader;        // demo mode only
    ClockPtr clock;
    SchedulerPtr scheduler;
    HistoryLoader loadHistory;   // at start
    HistoryReader readHistory;   // at quit, when the load has not arrived yet
    HistoryWriter writeHistory;  // at quit, and while sampling when there is no saver
    HistorySaver saveHistory;    // while sampling: the main thread never waits for the disk
    // The desktop's program entries that name the programs sampled; none: their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  static constexpr std::size_t sampleCapacity = 1800;
  static constexpr double sampleWindow = 1800;
  static constexpr double freshnessAge = 12;
  static constexpr double staleDelay = 13;
  static constexpr std::size_t chartResolution = 240;
  static constexpr double historyWriteInterval = 300;
  static constexpr int historyDays = 30;

  explicit ThroughputMonitor(Links links, QObject* parent = nullptr);
  ~ThroughputMonitor() override;

  // Begins sampling (subscribes to the feed, or starts the 1 s demo tick) and the history's
  // load; a second call while running does nothing.
  void start();
  bool isRunning() const { return subscription_.has_value() || demoTimer_.has_value(); }
  void ingest(const TrafficSnapshot& snapshot);
  void append(const Sample& sample, Date now);
  // The history read and merged now if it had not arrived, then written whatever the interval.
  void handleTermination();
  // Runs the stale check (what the scheduler's timer does).
  void checkStale();

  const std::deque<Sample>& samples() const { return samples_; }
  const TrafficSnapshot& snapshot() const { return snapshot_; }
  bool fresh() const { return fresh_; }
  const std::map<std::string, TrafficHistory::Entry>& session() const { return session_; }
  const TrafficHistory& history() const { return history_; }
  double rawPeak() const { return rawPeak_; }
  bool historyLoaded() const { return historyLoaded_; }
  bool historyDirty() const { return historyDirty_; }

  std::vector<ChartPoint> chartPoints() const;
  std::vector<AppTraffic> topApps(std::size_t limit) const;
  std::vector<AppDataTotal> sessionTotals() const;
  static std::vector<DailyDataPoint> dailyPoints(
      Date endingAt, int count, const std::map<std::string, std::map<std::string, TrafficHistory::Usage>>& days);

  // Demo data: the history is already loaded, and the series starts with 30 minutes of samples.
  void fillWithDemoData(Date now);
  static TrafficSnapshot demoSnapshot(Date now);
  static std::vector<Sample> demoSamples(Date now);
  static TrafficHistory demoHistory(Date now);

 Q_SIGNALS:
  void samplesChanged();
  void snapshotChanged();
  void freshChanged();
  void sessionChanged();
  void historyChanged();
  void rawPeakChanged();

 private:
  void accrue(const TrafficSnapshot& snapshot, bool isFresh, Date now);
  // `atQuit`: written before returning, whatever is under way.
  void flushHistory(Date now, bool force, bool atQuit = false);
  void adoptLoadedHistory(TrafficHistory loaded);
  void armStaleTimer(bool arm);
  bool isFresh(const TrafficSnapshot& snapshot, Date now) const;

  Links links_;
  std::deque<Sample> samples_;
  TrafficSnapshot snapshot_;
  bool fresh_ = false;
  std::map<std::string, TrafficHistory::Entry> session_;
  TrafficHistory history_;
  double rawPeak_ = 0;

  std::optional<TrafficFeed::SubscriptionId> subscription_;
  std::optional<Scheduler::TimerId> demoTimer_;
  std::optional<Scheduler::TimerId> staleTimer_;
  std::optional<Date> lastAccrual_;
  std::optional<std::string> lastAccrualDay_;
  bool previousWasIdle_ = false;
  bool historyLoaded_ = false;
  bool historyDirty_ = false;
  bool loadRequested_ = false;
  Date lastHistoryWrite_;
  // A save off the main thread is under way; another was asked for meanwhile.
  bool historySaving_ = false;
  bool historySaveAgain_ = false;
  // Strictly decreasing values from peakHead_ on: the peak of the window in constant time.
  std::vector<std::pair<Date, double>> peakQueue_;
  std::size_t peakHead_ = 0;
};

}  // namespace corvane
