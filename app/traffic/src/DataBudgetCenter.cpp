#include "corvane/app/traffic/DataBudgetCenter.hpp"

#include <QPointer>
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "corvane/app/apps/ProgramName.hpp"

namespace corvane {
namespace {

int statusRank(DataBudgetStatus status) { return static_cast<int>(status); }

}  // namespace

bool DataBudgetRow::urgencyOrder(const DataBudgetRow& a, const DataBudgetRow& b) {
  if (a.status != b.status) return statusRank(a.status) > statusRank(b.status);
  if (a.usedBytes != b.usedBytes) return a.usedBytes > b.usedBytes;
  return budgetNameBefore(a.name, b.name);
}

bool isCurrentSnapshot(const TrafficSnapshot& snapshot, Date now) {
  if (snapshot.generatedAt == Date::distantPast()) return false;
  const bool idle = snapshot.upBytesPerSecond == 0 && snapshot.downBytesPerSecond == 0;
  return idle || now - snapshot.generatedAt <= 12.0;
}

DataBudgetCenter::DataBudgetCenter(Parts parts, QObject* parent)
    : QObject(parent),
      feed_(parts.feed),
      clock_(std::move(parts.clock)),
      calendar_(parts.calendar ? std::move(parts.calendar) : systemBudgetCalendar()),
      write_(std::move(parts.write)),
      notifier_(std::move(parts.notifier)),
      programEntries_(std::move(parts.programEntries)) {
  if (!feed_ || !clock_) throw std::invalid_argument("The data budget centre needs a traffic feed and a clock.");
  if (!write_) write_ = [](const DataBudgetState&) { return false; };
  DataBudgetState stored = parts.read ? parts.read() : DataBudgetState::empty();
  const std::string month = makeMonthKey(clock_->now(), calendar_);
  if (month != stored.period.monthKey) {
    stored.period = DataBudgetPeriod{};
    stored.period.monthKey = month;
  }
  state_ = std::move(stored);
  flush(true);
  connect(feed_, &TrafficFeed::latestChanged, this, &DataBudgetCenter::rowsMayHaveChanged);
  if (notifier_) {
    connect(notifier_.get(), &DesktopNotifier::authorizationMayHaveChanged, this,
            &DataBudgetCenter::refreshAuthorization);
  }
}

DataBudgetCenter::~DataBudgetCenter() {
  if (subscription_ && feed_) feed_->unsubscribe(*subscription_);
}

void DataBudgetCenter::setActive(bool on) {
  if (on == active_) return;
  active_ = on;
  if (on) {
    requestAuthorizationIfNeeded();
    QPointer<DataBudgetCenter> self(this);
    if (feed_) {
      subscription_ = feed_->subscribe([self](const TrafficSnapshot& snapshot) {
        if (self) self->ingest(snapshot);
      });
      ingest(feed_->latest());
    }
  } else {
    flush(true);
    if (subscription_ && feed_) feed_->unsubscribe(*subscription_);
    subscription_.reset();
  }
  Q_EMIT activeChanged();
}

void DataBudgetCenter::setNotificationsBlocked(bool blocked) {
  if (blocked == notificationsBlocked_) return;
  notificationsBlocked_ = blocked;
  Q_EMIT notificationsBlockedChanged();
}

void DataBudgetCenter::changeState(const std::function<void(DataBudgetState&)>& change) {
  DataBudgetState next = state_;
  change(next);
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged();
}

void DataBudgetCenter::replaceState(DataBudgetState state) {
  changeState([&](DataBudgetState& current) { current = std::move(state); });
}

void DataBudgetCenter::ingest(const TrafficSnapshot& snapshot) {
  if (!active_) return;
  if (!isCurrentSnapshot(snapshot, clock_->now())) return;
  std::vector<DataBudgetCrossing> crossings;
  changeState([&](DataBudgetState& state) {
    const bool moving = snapshot.upBytesPerSecond != 0 || snapshot.downBytesPerSecond != 0;
    const Date resume = snapshot.generatedAt - pauseCatchUp;
    // After a pause the new rates count for a few seconds only, not for the whole gap.
    if (moving && state.period.lastSampleAt && *state.period.lastSampleAt < resume) {
      state.recordSamples({}, resume, calendar_);
    }
    std::vector<AppTrafficSample> samples;
    samples.reserve(snapshot.topApps.size());
    for (const AppTraffic& app : snapshot.topApps) {
      samples.push_back({app.identity(), programName(app.path, app.bundleName, programEntries_.get()),
                         app.upBytesPerSecond + app.downBytesPerSecond});
    }
    state.recordSamples(samples, snapshot.generatedAt, calendar_);
    crossings = state.takeCrossings();
  });
  posting_ = true;
  for (const DataBudgetCrossing& crossing : crossings) postAlert(crossing);
  posting_ = false;
  flush(!crossings.empty());
}

DataBudgetState DataBudgetCenter::storedForm() const {
  if (unshown_.empty()) return state_;
  DataBudgetState stored = state_;
  for (const auto& [key, crossing] : unshown_) stored.period.alerted.erase(key);
  return stored;
}

bool DataBudgetCenter::flush(bool force) {
  const Date now = clock_->now();
  if (!force && now - lastWrite_ < writeInterval) return false;
  const bool written = write_(storedForm());
  if (written) lastWrite_ = now;
  return written;
}

void DataBudgetCenter::setBudget(const std::string& key, std::int64_t bytes) {
  std::vector<DataBudgetCrossing> crossings;
  changeState([&](DataBudgetState& state) {
    state.setBudget(key, bytes);
    crossings = state.takeCrossings();
  });
  // A removed or raised budget takes its alert's mark away, and with it an alert still unshown.
  if (!state_.period.alerted.contains(key)) unshown_.erase(key);
  posting_ = true;
  for (const DataBudgetCrossing& crossing : crossings) postAlert(crossing);
  posting_ = false;
  flush(true);
}

void DataBudgetCenter::postAlert(const DataBudgetCrossing& crossing) {
  if (authorization_ != NotificationAuthorization::authorized &&
      authorization_ != NotificationAuthorization::provisional) {
    return;  // the crossing stays marked: not offered again this month
  }
  if (!notifier_) return;
  DesktopNotification notification;
  notification.identifier = QString::fromStdString("databudget." + state_.period.monthKey + "." + crossing.id);
  notification.title = QString::fromLatin1(alertTitle);
  notification.body =
      QString::fromStdString(programNameForKey(crossing.id, crossing.name, programEntries_.get()) + " has used " +
                             formatByteCount(crossing.usedBytes) + " of its " +
                             formatByteCount(static_cast<double>(crossing.budgetBytes)) + " monthly budget.");
  notification.thread = QString::fromLatin1(alertThread);
  unshown_[crossing.id] = crossing;
  inFlight_.insert(crossing.id);
  QPointer<DataBudgetCenter> self(this);
  const std::string key = crossing.id;
  const std::string month = state_.period.monthKey;
  notifier_->post(notification, [self, key, month](bool shown) {
    if (!self) return;
    self->inFlight_.erase(key);
    if (!shown || self->state_.period.monthKey != month) return;
    // Shown: the mark goes into the file (at once, unless the caller writes it right after).
    if (self->unshown_.erase(key) != 0 && !self->posting_) self->flush(true);
  });
}

void DataBudgetCenter::postUnshown() {
  std::vector<DataBudgetCrossing> again;
  for (auto it = unshown_.begin(); it != unshown_.end();) {
    // Only a crossing still marked for this month: a new month or budget has dropped the others.
    if (state_.period.alerted.contains(it->first)) {
      if (!inFlight_.contains(it->first)) again.push_back(it->second);
      ++it;
    } else {
      it = unshown_.erase(it);
    }
  }
  for (const DataBudgetCrossing& crossing : again) postAlert(crossing);
}

void DataBudgetCenter::applyAuthorization(NotificationAuthorization status) {
  authorization_ = status;
  setNotificationsBlocked(active_ && status == NotificationAuthorization::denied);
  if (status == NotificationAuthorization::authorized || status == NotificationAuthorization::provisional) {
    postUnshown();
  }
}

void DataBudgetCenter::refreshAuthorization() {
  if (!notifier_) {
    applyAuthorization(authorization_);
    return;
  }
  QPointer<DataBudgetCenter> self(this);
  notifier_->readAuthorization([self](NotificationAuthorization status) {
    if (self) self->applyAuthorization(status);
  });
}

void DataBudgetCenter::requestAuthorizationIfNeeded() {
  if (!notifier_) return;
  QPointer<DataBudgetCenter> self(this);
  notifier_->readAuthorization([self](NotificationAuthorization status) {
    if (!self) return;
    if (status != NotificationAuthorization::notDetermined) {
      self->applyAuthorization(status);
      return;
    }
    self->authorization_ = status;
    self->notifier_->requestAuthorization([self](bool granted) {
      if (self) {
        self->applyAuthorization(granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
      }
    });
  });
}

std::vector<DataBudgetRow> DataBudgetCenter::rows() const {
  std::map<std::string, std::string> names;
  std::map<std::string, std::string> paths;
  std::set<std::string> keys;
  for (const auto& [key, usage] : state_.period.usage) {
    // A name stored by an older run may be the executable's file name.
    names[key] = programNameForKey(key, usage.name, programEntries_.get());
    keys.insert(key);
  }
  for (const auto& [key, budget] : state_.budgets) keys.insert(key);
  const TrafficSnapshot& latest = feed_ ? feed_->latest() : TrafficSnapshot::empty();
  if (isCurrentSnapshot(latest, clock_->now())) {
    for (const AppTraffic& app : latest.topApps) {
      names[app.identity()] = programName(app.path, app.bundleName, programEntries_.get());
      paths[app.identity()] = app.path;
      keys.insert(app.identity());
    }
  }
  std::vector<DataBudgetRow> rows;
  rows.reserve(keys.size());
  for (const std::string& key : keys) {
    DataBudgetRow row;
    row.id = key;
    const auto name = names.find(key);
    row.name = name == names.end() ? key : name->second;
    if (const auto path = paths.find(key); path != paths.end()) {
      row.iconPath = path->second;
    } else if (key.starts_with('/')) {
      row.iconPath = key;
    }
    row.usedBytes = state_.usedBytes(key);
    const auto budget = state_.budgets.find(key);
    if (budget != state_.budgets.end() && budget->second > 0) row.budgetBytes = budget->second;
    row.status = state_.budgetStatus(key);
    row.fraction = state_.fractionUsed(key);
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const DataBudgetRow& a, const DataBudgetRow& b) {
    const double fa = a.fraction.value_or(-1.0);
    const double fb = b.fraction.value_or(-1.0);
    if (fa != fb) return fa > fb;
    if (a.usedBytes != b.usedBytes) return a.usedBytes > b.usedBytes;
    return budgetNameBefore(a.name, b.name);
  });
  return rows;
}

int DataBudgetCenter::overCount() const {
  int count = 0;
  for (const auto& [key, budget] : state_.budgets)
    if (budget > 0 && state_.usedBytes(key) / static_cast<double>(budget) >= 1.0) ++count;
  return count;
}

int DataBudgetCenter::nearCount() const {
  int count = 0;
  for (const auto& [key, budget] : state_.budgets) {
    if (budget <= 0) continue;
    const double f = state_.usedBytes(key) / static_cast<double>(budget);
    if (f >= nearBudgetShare && f < 1.0) ++count;
  }
  return count;
}

int DataBudgetCenter::budgetCount() const {
  return static_cast<int>(
      std::count_if(state_.budgets.begin(), state_.budgets.end(), [](const auto& entry) { return entry.second > 0; }));
}

}  // namespace corvane
