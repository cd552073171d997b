#include "corvane/app/traffic/ThroughputMonitor.hpp"

#include <time.h>

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <utility>

#include "corvane/app/apps/ProgramName.hpp"

namespace corvane {
namespace {

bool isIdle(const TrafficSnapshot& snapshot) {
  return snapshot.generatedAt != Date::distantPast() && snapshot.upBytesPerSecond == 0 &&
         snapshot.downBytesPerSecond == 0;
}

double uniform(double low, double high) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(low, std::nextafter(high, high + 1))(generator);
}

struct DemoProgram {
  const char* key;
  const char* name;
  const char* path;
  double weight;
};

// The programs of a Linux desktop the demo's traffic comes from: the demo catalogue's where it has
// them, so a program reads the same in the traffic views as in Apps. Named as the filter names
// them, by their files; the views take the names of the demo desktop's entries.
constexpr DemoProgram demoPrograms[] = {
    {"deb.firefox.firefox", "firefox", "/usr/lib/firefox/firefox", 6},
    {"deb.thunderbird.thunderbird", "thunderbird", "/usr/lib/thunderbird/thunderbird", 2},
    {"deb.spotify-client.spotify", "spotify", "/usr/share/spotify/spotify", 4},
    {"deb.curl.curl", "curl", "/usr/bin/curl", 1},
    {"deb.apt.apt", "apt", "/usr/bin/apt", 3},
    {"/home/sam/.local/bin/syncthing", "syncthing", "/home/sam/.local/bin/syncthing", 2},
};

}  // namespace

ThroughputMonitor::ThroughputMonitor(Links links, QObject* parent)
    : QObject(parent), links_(std::move(links)), snapshot_(TrafficSnapshot::empty()) {
  lastHistoryWrite_ = links_.clock->now();
}

ThroughputMonitor::~ThroughputMonitor() {
  if (subscription_ && links_.feed != nullptr) links_.feed->unsubscribe(*subscription_);
  if (demoTimer_) links_.scheduler->cancel(*demoTimer_);
  if (staleTimer_) links_.scheduler->cancel(*staleTimer_);
}

void ThroughputMonitor::start() {
  if (isRunning()) return;
  if (!session_.empty()) {
    session_.clear();
    Q_EMIT sessionChanged();
  }
  lastAccrual_.reset();
  QPointer<ThroughputMonitor> self(this);
  if (links_.demoReader) {
    ingest(links_.demoReader().value_or(TrafficSnapshot::empty()));
    demoTimer_ = links_.scheduler->scheduleRepeating(std::chrono::seconds(1), [self] {
      if (self) self->ingest(self->links_.demoReader().value_or(TrafficSnapshot::empty()));
    });
  } else if (links_.feed != nullptr) {
    subscription_ = links_.feed->subscribe([self](const TrafficSnapshot& snapshot) {
      if (self) self->ingest(snapshot);
    });
    ingest(links_.feed->latest());
  }
  if (!historyLoaded_ && !loadRequested_ && links_.loadHistory) {
    loadRequested_ = true;
    links_.loadHistory([self](TrafficHistory loaded) {
      if (self) self->adoptLoadedHistory(std::move(loaded));
    });
  }
}

bool ThroughputMonitor::isFresh(const TrafficSnapshot& snapshot, Date now) const {
  if (snapshot.generatedAt == Date::distantPast()) return false;
  return isIdle(snapshot) || now - snapshot.generatedAt <= freshnessAge;
}

void ThroughputMonitor::ingest(const TrafficSnapshot& snapshot) {
  const Date now = links_.clock->now();
  const bool idle = isIdle(snapshot);
  const bool live = isFresh(snapshot, now);
  if (!(snapshot_ == snapshot)) {
    snapshot_ = snapshot;
    Q_EMIT snapshotChanged();
  }
  if (fresh_ != live) {
    fresh_ = live;
    Q_EMIT freshChanged();
  }
  if (live) {
    if (!idle && !samples_.empty() && now - samples_.back().date > 8) append({now - 4, 0, 0}, now);
    append({now, snapshot.downBytesPerSecond, snapshot.upBytesPerSecond}, now);
  } else {
    append({now, 0, 0}, now);
  }
  accrue(snapshot, live, now);
  armStaleTimer(live && !idle);
}

void ThroughputMonitor::append(const Sample& sample, Date now) {
  const double value = std::max(sample.down, sample.up);
  while (peakHead_ < peakQueue_.size() && peakQueue_.back().second <= value) peakQueue_.pop_back();
  peakQueue_.emplace_back(sample.date, value);
  samples_.push_back(sample);
  const std::size_t count = samples_.size();
  std::size_t drop = count > sampleCapacity ? count - sampleCapacity : 0;
  while (drop < count - 1 && samples_[drop].date < now - sampleWindow) ++drop;
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
  Q_EMIT samplesChanged();
  if (samples_.empty()) return;
  while (peakHead_ + 1 < peakQueue_.size() && peakQueue_[peakHead_].first < samples_.front().date) ++peakHead_;
  if (peakHead_ > 512) {
    peakQueue_.erase(peakQueue_.begin(), peakQueue_.begin() + static_cast<std::ptrdiff_t>(peakHead_));
    peakHead_ = 0;
  }
  const double peak = peakQueue_[peakHead_].second;
  if (peak != rawPeak_) {
    rawPeak_ = peak;
    Q_EMIT rawPeakChanged();
  }
}

void ThroughputMonitor::accrue(const TrafficSnapshot& snapshot, bool isFreshSnapshot, Date now) {
  if (!isFreshSnapshot) {
    lastAccrual_.reset();
    return;
  }
  const bool wasIdle = previousWasIdle_;
  previousWasIdle_ = isIdle(snapshot);
  if (!lastAccrual_) {
    lastAccrual_ = now;
    return;
  }
  const double elapsed = now - *lastAccrual_;
  if (elapsed >= 0) {
    const double dt = std::min(elapsed, wasIdle ? 4.0 : 30.0);
    if (dt > 0) {
      const std::string day = TrafficHistory::dayKey(now);
      const bool dayChanged = lastAccrualDay_ && *lastAccrualDay_ != day;
      lastAccrualDay_ = day;
      bool credited = false;
      for (const AppTraffic& app : snapshot.topApps) {
        const double up = std::max(app.upBytesPerSecond, 0.0) * dt;
        const double down = std::max(app.downBytesPerSecond, 0.0) * dt;
        if (!(up > 0) && !(down > 0)) continue;
        const std::string& key = app.identity();
        const std::string name = programName(app.path, app.bundleName, links_.programEntries.get());
        TrafficHistory::Entry& entry = session_[key];
        entry = {name, app.path, entry.up + up, entry.down + down};
        TrafficHistory::Usage& usage = history_.days[day][key];
        usage.up += up;
        usage.down += down;
        const TrafficHistory::AppInfo info{name, app.path};
        if (auto known = history_.apps.find(key); known == history_.apps.end() || !(known->second == info)) {
          history_.apps[key] = info;
        }
        historyDirty_ = true;
        credited = true;
      }
      if (credited) {
        Q_EMIT sessionChanged();
        Q_EMIT historyChanged();
      }
      flushHistory(now, dayChanged);
    }
  }
  lastAccrual_ = now;
}

void ThroughputMonitor::flushHistory(Date now, bool force, bool atQuit) {
  // At quit a save still under way may not land: the history is written here all the same.
  if (atQuit && historySaving_) historyDirty_ = true;
  if (!historyLoaded_ || !historyDirty_) return;
  if (!force && now - lastHistoryWrite_ < historyWriteInterval) return;
  if (!atQuit && links_.saveHistory && historySaving_) {
    // One save at a time, so an older one never lands after a newer one; the latest follows.
    historySaveAgain_ = true;
    return;
  }
  history_.prune(now, historyDays);
  Q_EMIT historyChanged();
  if (!atQuit && links_.saveHistory) {
    const Date before = lastHistoryWrite_;
    historySaving_ = true;
    historyDirty_ = false;
    lastHistoryWrite_ = now;
    QPointer<ThroughputMonitor> self(this);
    links_.saveHistory(history_, [self, before](bool written) {
      if (!self) return;
      self->historySaving_ = false;
      if (!written) {
        self->historyDirty_ = true;
        self->lastHistoryWrite_ = before;
      }
      if (std::exchange(self->historySaveAgain_, false)) self->flushHistory(self->links_.clock->now(), true);
    });
    return;
  }
  if (links_.writeHistory && links_.writeHistory(history_)) {
    lastHistoryWrite_ = now;
    historyDirty_ = false;
  }
}

void ThroughputMonitor::adoptLoadedHistory(TrafficHistory loaded) {
  if (historyLoaded_) return;
  loaded.merge(history_);
  loaded.prune(links_.clock->now(), historyDays);
  history_ = std::move(loaded);
  historyLoaded_ = true;
  Q_EMIT historyChanged();
}

void ThroughputMonitor::handleTermination() {
  if (!historyLoaded_ && links_.readHistory) adoptLoadedHistory(links_.readHistory());
  flushHistory(links_.clock->now(), true, true);
}

void ThroughputMonitor::armStaleTimer(bool arm) {
  if (staleTimer_) {
    links_.scheduler->cancel(*staleTimer_);
    staleTimer_.reset();
  }
  if (!arm || links_.feed == nullptr) return;
  QPointer<ThroughputMonitor> self(this);
  staleTimer_ = links_.scheduler->scheduleAfter(std::chrono::seconds(13), [self] {
    if (!self) return;
    self->staleTimer_.reset();
    self->checkStale();
  });
}

void ThroughputMonitor::checkStale() {
  const Date now = links_.clock->now();
  if (!fresh_ || isIdle(snapshot_) || now - snapshot_.generatedAt <= freshnessAge) return;
  fresh_ = false;
  Q_EMIT freshChanged();
  lastAccrual_.reset();
  append({now, 0, 0}, now);
}

std::vector<ThroughputMonitor::ChartPoint> ThroughputMonitor::chartPoints() const {
  const std::size_t n = samples_.size();
  std::vector<ChartPoint> points;
  if (n <= chartResolution) {
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      points.push_back({static_cast<int>(i), samples_[i].date, samples_[i].down, samples_[i].up});
    }
    return points;
  }
  points.reserve(chartResolution);
  const double step = static_cast<double>(n) / static_cast<double>(chartResolution);
  for (std::size_t i = 0; i < chartResolution; ++i) {
    const auto lo = static_cast<std::size_t>(static_cast<double>(i) * step);
    const auto hi = std::min(n, std::max(static_cast<std::size_t>(static_cast<double>(i + 1) * step), lo + 1));
    double down = 0, up = 0;
    for (std::size_t k = lo; k < hi; ++k) {
      down += samples_[k].down;
      up += samples_[k].up;
    }
    const double count = static_cast<double>(hi - lo);
    points.push_back({static_cast<int>(i), samples_[hi - 1].date, down / count, up / count});
  }
  return points;
}

std::vector<AppTraffic> ThroughputMonitor::topApps(std::size_t limit) const {
  if (!fresh_) return {};
  std::vector<AppTraffic> apps = snapshot_.topApps;
  std::stable_sort(apps.begin(), apps.end(), [](const AppTraffic& a, const AppTraffic& b) {
    return a.upBytesPerSecond + a.downBytesPerSecond > b.upBytesPerSecond + b.downBytesPerSecond;
  });
  if (apps.size() > limit) apps.resize(limit);
  return apps;
}

std::vector<AppDataTotal> ThroughputMonitor::sessionTotals() const {
  std::vector<AppDataTotal> totals;
  totals.reserve(session_.size());
  for (const auto& [key, entry] : session_) totals.push_back({key, entry.name, entry.path, entry.up, entry.down});
  std::stable_sort(totals.begin(), totals.end(),
                   [](const AppDataTotal& a, const AppDataTotal& b) { return a.up + a.down > b.up + b.down; });
  return totals;
}

std::vector<ThroughputMonitor::DailyDataPoint> ThroughputMonitor::dailyPoints(
    Date endingAt, int count, const std::map<std::string, std::map<std::string, TrafficHistory::Usage>>& days) {
  std::vector<DailyDataPoint> points;
  const time_t seconds = static_cast<time_t>(std::floor(endingAt.unixTime()));
  tm start{};
  if (::localtime_r(&seconds, &start) == nullptr) return points;
  for (int k = std::max(count, 1) - 1; k >= 0; --k) {
    tm day = start;
    day.tm_hour = 0;
    day.tm_min = 0;
    day.tm_sec = 0;
    day.tm_mday -= k;
    day.tm_isdst = -1;
    const time_t at = ::mktime(&day);
    if (at == static_cast<time_t>(-1)) continue;
    const Date date = Date::fromUnix(static_cast<double>(at));
    const std::string key = TrafficHistory::dayKey(date);
    double up = 0, down = 0;
    if (const auto found = days.find(key); found != days.end()) {
      for (const auto& [app, usage] : found->second) {
        up += usage.up;
        down += usage.down;
      }
    }
    points.push_back({key, date, up, down});
  }
  return points;
}

TrafficSnapshot ThroughputMonitor::demoSnapshot(Date now) {
  const double t = now.sinceReference;
  TrafficSnapshot snapshot;
  snapshot.generatedAt = now;
  for (const DemoProgram& program : demoPrograms) {
    AppTraffic app;
    app.bundleName = program.name;
    if (program.key[0] != '/') app.signingIdentifier = program.key;
    app.path = program.path;
    app.upBytesPerSecond = uniform(0.5, 1.5) * 1800 * program.weight;
    app.downBytesPerSecond = uniform(0.5, 1.5) * 6000 * program.weight;
    snapshot.topApps.push_back(std::move(app));
  }
  snapshot.upBytesPerSecond = (std::sin(t / 7 + 1) + 1) * 110000 * 0.5 + 140000 + uniform(0, 45000);
  snapshot.downBytesPerSecond = (std::sin(t / 5) + 1) * 350000 * 0.5 + 500000 + uniform(0, 90000);
  return snapshot;
}

std::vector<ThroughputMonitor::Sample> ThroughputMonitor::demoSamples(Date now) {
  std::vector<Sample> samples;
  samples.reserve(1800);
  for (int i = 0; i < 1800; ++i) {
    const Date date = now + static_cast<double>(i - 1799);
    const double t = date.sinceReference;
    samples.push_back({date, (std::sin(t / 90) + 1) * 400000 * 0.5 + 600000 + (std::sin(t / 13) + 1) * 150000 * 0.5,
                       (std::sin(t / 120 + 1) + 1) * 120000 * 0.5 + 150000 + (std::sin(t / 9) + 1) * 40000 * 0.5});
  }
  return samples;
}

TrafficHistory ThroughputMonitor::demoHistory(Date now) {
  TrafficHistory history;
  // Every day the stored history keeps, so the 30-day cards fill.
  for (int c = 0; c < 30; ++c) {
    const std::string day = TrafficHistory::dayKey(now - 86400.0 * c);
    for (const DemoProgram& program : demoPrograms) {
      const double f = uniform(0.3, 1.0);
      TrafficHistory::Usage& usage = history.days[day][program.key];
      usage.up += uniform(2000000, 40000000) * f;
      usage.down += uniform(10000000, 400000000) * f;
      history.apps[program.key] = {program.name, program.path};
    }
  }
  return history;
}

void ThroughputMonitor::fillWithDemoData(Date now) {
  history_ = demoHistory(now);
  historyLoaded_ = true;
  Q_EMIT historyChanged();
  for (const Sample& sample : demoSamples(now)) append(sample, now);
}

}  // namespace corvane
