#include "corvane/app/updates/UpdateLockCoordinator.hpp"

#include <stdexcept>

namespace corvane {

std::string text(UpdateLockHUDPhase phase) {
  switch (phase) {
    case UpdateLockHUDPhase::finishing: return "finishing";
    case UpdateLockHUDPhase::restartNeeded: return "restartNeeded";
    case UpdateLockHUDPhase::finished: return "finished";
    case UpdateLockHUDPhase::hidden: return "hidden";
  }
  return "hidden";
}

UpdateLockCoordinator::UpdateLockCoordinator(UserDefaultsPtr defaults, ClockPtr clock, SchedulerPtr scheduler,
                                             QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), clock_(std::move(clock)), scheduler_(std::move(scheduler)) {
  if (!defaults_ || !clock_ || !scheduler_) throw std::invalid_argument("UpdateLockCoordinator needs its parts");
  if (std::optional<json::Value> stored = defaults_->value(recordKey)) {
    if (json::Result<UpdateLockRecord> decoded = UpdateLockRecord::fromJson(*stored)) record_ = *decoded;
  }
}

UpdateLockCoordinator::~UpdateLockCoordinator() { stopLoop(); }

void UpdateLockCoordinator::attach(UpdateLockFilterPtr filter) {
  filter_ = std::move(filter);
  if (record_ && record_->until > clock_->now()) {
    publish(record_->restartPending ? UpdateLockHUDPhase::restartNeeded : UpdateLockHUDPhase::finishing);
  }
  loopStart_ = clock_->continuous();
  stopLoop();
  pass();
}

void UpdateLockCoordinator::settle() {
  settled_ = true;
  stopLoop();
}

void UpdateLockCoordinator::stopLoop() {
  if (loopTimer_) scheduler_->cancel(*loopTimer_);
  loopTimer_.reset();
}

void UpdateLockCoordinator::pass() {
  loopTimer_.reset();
  if (settled_) return;
  if (!record_ && clock_->continuous() - loopStart_ > idleLimit) return;
  poll();
  if (settled_) return;
  QPointer<UpdateLockCoordinator> self(this);
  loopTimer_ = scheduler_->scheduleAfter(pollInterval, [self] {
    if (self) self->pass();
  });
}

void UpdateLockCoordinator::poll() {
  if (installing_ || busy_) return;
  if (!connected()) {
    if (record_ && record_->until <= clock_->now()) {
      forget();
      publish(UpdateLockHUDPhase::hidden);
    }
    return;
  }
  busy_ = true;
  QPointer<UpdateLockCoordinator> self(this);
  UpdateLockFilterPtr filter = filter_;
  filter->fetchSettings([self, filter](std::optional<FilterSettings> settings) {
    if (!self) return;
    if (!settings) {
      self->busy_ = false;
      return;
    }
    if (!settings->updateLockUntil) {
      self->apply(UpdateLockDecision::of(UpdateLockDecision::Kind::none), std::nullopt);
      return;
    }
    const Date lockDate = *settings->updateLockUntil;
    filter->fetchFilterVersion([self, filter, lockDate](std::optional<std::string> running) {
      if (!self) return;
      const UpdateLockDecision decision =
          UpdateLockPolicy::decide(lockDate, self->clock_->now(), running, self->buildVersion(), filter->activation(),
                                   self->record_ && self->record_->restartPending);
      // A lock we did not know of is adopted as our own, so a relaunch still watches it.
      if (decision.kind == UpdateLockDecision::Kind::keep && !self->record_) self->save({lockDate, false});
      self->apply(decision, running, lockDate);
    });
  });
}

void UpdateLockCoordinator::apply(const UpdateLockDecision& decision, const std::optional<std::string>& running,
                                  std::optional<Date> lockDate) {
  using enum UpdateLockDecision::Kind;
  QPointer<UpdateLockCoordinator> self(this);
  switch (decision.kind) {
    case none:
      if (record_) {
        forget();
        publish(UpdateLockHUDPhase::hidden);
      }
      settle();
      busy_ = false;
      return;
    case keep:
      publish(record_ && record_->restartPending ? UpdateLockHUDPhase::restartNeeded : UpdateLockHUDPhase::finishing);
      busy_ = false;
      return;
    case extend: {
      if (!hasClient()) {
        busy_ = false;
        return;
      }
      const Date until = decision.until;
      filter_->setUpdateLock(until, [self, until](bool ok) {
        if (!self) return;
        if (ok) {
          self->log_.info("update lock kept until restart");
          self->save({until, true});
          self->publish(UpdateLockHUDPhase::restartNeeded);
        }
        self->busy_ = false;
      });
      return;
    }
    case lift: {
      const std::string bundle = buildVersion();
      const bool newFilterRuns = running && *running == bundle;
      const bool refusedBefore = lockDate && refusedLift_ == lockDate && *lockDate > clock_->now();
      if (!hasClient() || refusedBefore) {
        busy_ = false;
        return;
      }
      filter_->setUpdateLock(std::nullopt, [self, newFilterRuns, lockDate](bool ok) {
        if (!self) return;
        if (!ok && lockDate) {
          self->log_.error("the filter did not lift the update lock; it is not asked again before the lock ends");
          self->refusedLift_ = lockDate;
        }
        if (ok) {
          self->log_.info("update lock lifted");
          self->forget();
          if (newFilterRuns) {
            // A lift that nobody was shown a lock for shows nothing.
            if (self->shownPhase_ != UpdateLockHUDPhase::hidden) self->publish(UpdateLockHUDPhase::finished);
          } else {
            self->publish(UpdateLockHUDPhase::hidden);
          }
          self->settle();
        }
        self->busy_ = false;
      });
      return;
    }
  }
}

void UpdateLockCoordinator::save(const UpdateLockRecord& record) {
  const bool changed = record_ != record;
  record_ = record;
  (void)defaults_->setValue(recordKey, record.toJson());
  if (changed) Q_EMIT recordChanged();
}

void UpdateLockCoordinator::forget() {
  const bool changed = record_.has_value();
  record_.reset();
  (void)defaults_->remove(recordKey);
  if (changed) Q_EMIT recordChanged();
}

void UpdateLockCoordinator::publish(UpdateLockHUDPhase phase) {
  if (phase == shownPhase_) return;
  // The finished note closes by itself, so what stays shown afterwards is nothing.
  shownPhase_ = phase == UpdateLockHUDPhase::finished ? UpdateLockHUDPhase::hidden : phase;
  if (hud_) hud_(phase);
}

void UpdateLockCoordinator::beginInstall() { installing_ = true; }

void UpdateLockCoordinator::installFinished(std::function<void()> relaunch) {
  if (!installing_ || !connected()) {
    if (relaunch) relaunch();
    return;
  }
  QPointer<UpdateLockCoordinator> self(this);
  filter_->fetchSettings([self, relaunch = std::move(relaunch)](std::optional<FilterSettings> settings) {
    if (self && settings && settings->updateLockUntil) {
      self->save({*settings->updateLockUntil, false});
      self->log_.info("update lock of the install kept until the new filter runs");
    }
    if (relaunch) relaunch();
  });
}

void UpdateLockCoordinator::installAborted() {
  if (!installing_) return;
  installing_ = false;
  if (!hasClient()) return;
  QPointer<UpdateLockCoordinator> self(this);
  filter_->setUpdateLock(std::nullopt, [self](bool ok) {
    if (self && ok) self->forget();
  });
}

void UpdateLockCoordinator::unlock(std::function<void(bool)> done) {
  installing_ = false;
  QPointer<UpdateLockCoordinator> self(this);
  auto answered = [self, done = std::move(done)](bool ok) {
    if (self) {
      if (!ok) {
        self->log_.error("unlock failed: filter not reachable; the lock expires by itself");
      } else {
        self->forget();
        self->publish(UpdateLockHUDPhase::hidden);
        self->settle();
      }
    }
    if (done) done(ok);
  };
  if (!hasClient()) {
    answered(false);
    return;
  }
  filter_->setUpdateLock(std::nullopt, answered);
}

void UpdateLockCoordinator::requestRestart() {
  if (!restarter_) {
    log_.error("restart request failed: no way to ask the system for a restart is set up");
    return;
  }
  if (std::optional<std::string> failure = restarter_()) log_.error("restart request failed: " + *failure);
}

}  // namespace corvane
