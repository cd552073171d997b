#include "corvane/app/inspector/data/InspectorAnalysis.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "corvane/app/inspector/data/SessionSecrets.hpp"

namespace corvane {

struct FullWalk {
  std::vector<InspectorSession> sessions;
  std::unordered_set<Uuid> wanted;
  std::unordered_map<Uuid, InspectorSession> found;
  std::int64_t cursor = 0;
  int fetches = 0;
  std::function<void(std::vector<InspectorSession>)> done;
};

namespace {

bool requestSide(const SecretLocation& location) {
  return location.kind == SecretLocation::Case::requestHeader || location.kind == SecretLocation::Case::requestBody ||
         location.kind == SecretLocation::Case::query;
}

std::vector<SecretFinding> findingsOf(const InspectorSession& session) {
  if (session.disposition.kind != SessionDisposition::Case::inspected) return {};
  return SecretsDetector::scan(session);
}

}  // namespace

InspectorAnalysis::InspectorAnalysis(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), alive_(std::make_shared<bool>(true)) {
  if (!options_.parse) options_.parse = AgentCall::parse;
  if (!options_.background) {
    options_.background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
  }
  if (!options_.defaults) return;
  monthlyLimit_ = options_.defaults->doubleValue(limitKey).value_or(0);
  const std::optional<std::string> month = options_.defaults->stringValue(monthKeyName);
  const Date today = options_.clock ? options_.clock->now() : Date::now();
  if (month && *month == monthKey(today)) {
    monthCost_ = options_.defaults->doubleValue(costKey).value_or(0);
    if (const std::optional<json::Value> stored = options_.defaults->value(countedKey); stored && stored->is_array()) {
      for (const json::Value& key : *stored) {
        if (key.is_string()) counted_.push_back(key.get<std::string>());
      }
    }
    countedSet_ = {counted_.begin(), counted_.end()};
  }
}

InspectorAnalysis::~InspectorAnalysis() { *alive_ = false; }

void InspectorAnalysis::beginViewing() {
  if (++viewers_ != 1) return;
  cursor_ = 0;
  run_ = ++runs_;
  pull(run_);
}

void InspectorAnalysis::endViewing() {
  if (viewers_ > 1) {
    --viewers_;
    return;
  }
  viewers_ = 0;
  run_ = 0;
}

void InspectorAnalysis::pull(std::uint64_t run) {
  if (run != run_) return;
  if (!options_.feed) {
    next(run, false);
    return;
  }
  const std::int64_t requestCursor = cursor_;
  QPointer<InspectorAnalysis> self(this);
  options_.feed->fetch(requestCursor, pullLimit, true,
                       [self, run, requestCursor](std::optional<InspectorSessionBatch> batch) {
                         if (self) self->pulled(run, requestCursor, std::move(batch));
                       });
}

void InspectorAnalysis::pulled(std::uint64_t run, std::int64_t requestCursor,
                               std::optional<InspectorSessionBatch> batch) {
  if (!batch) {
    reachable_ = false;
    next(run, false);
    return;
  }
  if (!reachable_) {
    // The filter is back: read its log again from the start, since what changed meanwhile is
    // not known.
    reachable_ = true;
    cursor_ = 0;
    next(run, true);
    return;
  }
  if (cursor_ != requestCursor) {
    next(run, false);
    return;
  }
  cursor_ = batch->cursor;
  const bool full = batch->sessions.size() > 3;
  auto sessions = std::make_shared<std::vector<InspectorSession>>(std::move(batch->sessions));
  std::weak_ptr<bool> alive = alive_;
  QPointer<InspectorAnalysis> self(this);
  options_.background([sessions, parse = options_.parse, scripts = options_.scripts, self, alive, run, full] {
    auto readings = std::make_shared<std::vector<Reading>>();
    readings->reserve(sessions->size());
    for (const InspectorSession& session : *sessions) readings->push_back(reading(session, parse, scripts));
    if (alive.expired()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, readings, run, full] {
          if (!self) return;
          for (const Reading& one : *readings) self->absorb(one);
          self->next(run, full);
        },
        Qt::QueuedConnection);
  });
}

void InspectorAnalysis::next(std::uint64_t run, bool more) {
  if (run != run_) return;
  QPointer<InspectorAnalysis> self(this);
  QTimer::singleShot(more ? std::chrono::milliseconds(0) : options_.pause, this, [self, run] {
    if (self) self->pull(run);
  });
}

InspectorAnalysis::Reading InspectorAnalysis::reading(const InspectorSession& session, const Parser& parse,
                                                      const ScriptNamer& scripts) {
  Reading result{session, findingsOf(session), std::nullopt};
  static const std::vector<StreamFrame> none;
  result.call = parse ? parse(session, session.frames ? std::span<const StreamFrame>(*session.frames)
                                                      : std::span<const StreamFrame>(none))
                      : std::nullopt;
  if (result.call) {
    if (scripts && session.pid > 0) result.call->script = scripts(session.app, session.pid, session.started);
    result.call->secrets.clear();
    for (const SecretFinding& finding : result.findings) {
      if (requestSide(finding.location)) result.call->secrets.push_back(finding);
    }
  }
  return result;
}

void InspectorAnalysis::absorb(const Reading& reading) {
  const Uuid id = reading.session.id;
  if (!reading.findings.empty()) {
    findings_[id] = Held{reading.session.sequence, reading.findings};
    if (secretSessions_.insert(id).second) Q_EMIT secretSessionsChanged();
    trimFindings();
  } else if (findings_.erase(id) > 0) {
    // A session that shows no secrets any more loses its marker.
    if (secretSessions_.erase(id) > 0) Q_EMIT secretSessionsChanged();
  }
  if (!reading.call) return;
  AgentCall call = *reading.call;
  bool changed = false;
  auto held = calls_.find(call.id);
  // A call read again once its process has ended keeps the script named while it ran.
  if (held != calls_.end() && !call.script) call.script = held->second.script;
  if (held == calls_.end() || !(held->second == call)) {
    calls_.insert_or_assign(call.id, call);
    changed = true;
  }
  countCost(call);
  if (calls_.size() > maxCalls) {
    std::vector<std::pair<Date, Uuid>> byStart;
    byStart.reserve(calls_.size());
    for (const auto& [key, held] : calls_) byStart.emplace_back(held.started, key);
    std::sort(byStart.begin(), byStart.end());
    for (std::size_t i = 0; i < byStart.size() - maxCalls; ++i) calls_.erase(byStart[i].second);
    changed = true;
  }
  if (changed) Q_EMIT callsChanged();
}

void InspectorAnalysis::trimFindings() {
  if (findings_.size() <= maxFindings) return;
  std::vector<std::pair<std::int64_t, Uuid>> bySequence;
  bySequence.reserve(findings_.size());
  for (const auto& [key, held] : findings_) bySequence.emplace_back(held.sequence, key);
  std::sort(bySequence.begin(), bySequence.end());
  for (std::size_t i = 0; i < bySequence.size() - maxFindings; ++i) {
    findings_.erase(bySequence[i].second);
    secretSessions_.erase(bySequence[i].second);
  }
  Q_EMIT secretSessionsChanged();
}

void InspectorAnalysis::countCost(const AgentCall& call) {
  if (!call.isComplete || call.endpoint == AgentEndpoint::countTokens) return;
  const AgentUsage& usage = call.response.usage;
  if (usage.input == 0 && usage.output == 0 && usage.cacheRead == 0 && usage.cacheWrite == 0) return;
  const std::string model = call.response.model ? *call.response.model : call.request.model.value_or("unknown");
  const std::optional<ModelPrice> price = options_.prices ? options_.prices(model) : std::nullopt;
  if (!price) return;
  const std::string key = call.id.text();
  if (countedSet_.contains(key)) return;
  const std::string current = monthKey(options_.clock ? options_.clock->now() : Date::now());
  // Calls of another month never count, not even when they complete in this one.
  if (monthKey(call.started) != current) return;
  const double cost =
      (static_cast<double>(usage.input) * price->input + static_cast<double>(usage.output) * price->output +
       static_cast<double>(usage.cacheWrite) * price->cacheWrite +
       static_cast<double>(usage.cacheRead) * price->cacheRead) /
      1000000.0;
  // Without defaults (demo mode) the month is held here alone, so calls add up all the same.
  const std::optional<std::string> stored =
      options_.defaults ? options_.defaults->stringValue(monthKeyName) : heldMonth_;
  if (!stored || *stored != current) {
    if (options_.defaults) (void)options_.defaults->setString(monthKeyName, current);
    heldMonth_ = current;
    monthCost_ = 0;
    counted_.clear();
    countedSet_.clear();
  }
  monthCost_ += cost;
  counted_.push_back(key);
  countedSet_.insert(key);
  if (counted_.size() > maxCounted) {
    counted_.erase(counted_.begin(), counted_.begin() + static_cast<std::ptrdiff_t>(counted_.size() - maxCounted));
    countedSet_ = {counted_.begin(), counted_.end()};
  }
  if (options_.defaults) {
    (void)options_.defaults->setDouble(costKey, monthCost_);
    (void)options_.defaults->setValue(countedKey, json::Value(counted_));
  }
  Q_EMIT monthCostChanged();
}

void InspectorAnalysis::setMonthlyLimit(double limit) {
  const bool changed = limit != monthlyLimit_;
  monthlyLimit_ = limit;
  if (options_.defaults) (void)options_.defaults->setDouble(limitKey, limit);
  if (changed) Q_EMIT monthlyLimitChanged();
}

std::string InspectorAnalysis::monthKey(Date date) {
  const auto seconds = static_cast<std::time_t>(std::floor(date.unixTime()));
  std::tm local{};
  int year = 0;
  int month = 0;
  if (::localtime_r(&seconds, &local) != nullptr) {
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", year, month);
  return text;
}

std::string InspectorAnalysis::displayKey(const InspectorSession& session) {
  std::string key(text(session.phase));
  const auto add = [&key](std::int64_t value) { key += "|" + std::to_string(value); };
  add(session.request ? static_cast<std::int64_t>(session.request->body.data.size()) : -1);
  add(session.response ? static_cast<std::int64_t>(session.response->body.data.size()) : -1);
  add(session.request ? static_cast<std::int64_t>(session.request->headers.size()) : 0);
  add(session.response ? static_cast<std::int64_t>(session.response->headers.size()) : 0);
  add(session.frames ? static_cast<std::int64_t>(session.frames->size()) : -1);
  add(session.raw ? static_cast<std::int64_t>(session.raw->frames.size()) : -1);
  add(session.raw ? session.raw->capturedSent + session.raw->capturedReceived : -1);
  return key;
}

std::pair<InspectorSession, std::vector<SecretFinding>> InspectorAnalysis::display(const InspectorSession& session) {
  std::string key = displayKey(session);
  if (auto held = displayCache_.find(session.id); held != displayCache_.end() && held->second.key == key) {
    return {held->second.session, held->second.findings};
  }
  std::vector<SecretFinding> findings = findingsOf(session);
  InspectorSession copy = SecretsDetector::masked(session, findings);
  displayCache_.insert_or_assign(session.id, Displayed{std::move(key), copy, findings});
  if (displayCache_.size() > maxDisplayed) {
    for (auto entry = displayCache_.begin(); entry != displayCache_.end(); ++entry) {
      if (entry->first != session.id) {
        displayCache_.erase(entry);
        break;
      }
    }
  }
  return {std::move(copy), std::move(findings)};
}

void InspectorAnalysis::fullSessions(std::vector<InspectorSession> sessions,
                                     std::function<void(std::vector<InspectorSession>)> done) {
  if (!options_.feed || sessions.empty()) {
    if (done) done(std::move(sessions));
    return;
  }
  auto walk = std::make_shared<FullWalk>();
  for (const InspectorSession& session : sessions) walk->wanted.insert(session.id);
  walk->sessions = std::move(sessions);
  walk->done = std::move(done);
  fetchFull(std::move(walk));
}

void InspectorAnalysis::fetchFull(std::shared_ptr<FullWalk> walk) {
  ++walk->fetches;
  QPointer<InspectorAnalysis> self(this);
  options_.feed->fetch(walk->cursor, fullLimit, true, [self, walk](std::optional<InspectorSessionBatch> batch) {
    const bool advanced = batch && !batch->sessions.empty() && batch->cursor > walk->cursor;
    if (advanced) {
      for (InspectorSession& session : batch->sessions) {
        if (walk->wanted.contains(session.id)) walk->found.insert_or_assign(session.id, std::move(session));
      }
      if (self && walk->found.size() < walk->wanted.size() && walk->fetches < maxFullFetches) {
        walk->cursor = batch->cursor;
        self->fetchFull(walk);
        return;
      }
    }
    for (InspectorSession& session : walk->sessions) {
      if (auto found = walk->found.find(session.id); found != walk->found.end()) session = found->second;
    }
    if (walk->done) walk->done(std::move(walk->sessions));
  });
}

}  // namespace corvane
