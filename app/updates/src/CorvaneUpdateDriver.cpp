#include "corvane/app/updates/CorvaneUpdateDriver.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

#include <sys/auxv.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace corvane {

CorvaneUpdateDriver::CorvaneUpdateDriver(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
  if (!environment_.updater || !environment_.mainThread || !environment_.worker || !environment_.clock ||
      !environment_.defaults) {
    throw std::invalid_argument("CorvaneUpdateDriver needs its environment");
  }
  automaticChecks_ = environment_.defaults->boolValue(automaticChecksKey).value_or(true);
  automaticDownloads_ = environment_.defaults->boolValue(automaticDownloadsKey).value_or(false);
  if (std::optional<double> last = environment_.defaults->doubleValue(lastCheckKey)) lastCheck_ = Date{*last};
}

bool CorvaneUpdateDriver::installOffersFromEnvironment() {
  // The installed, set-group-ID program never takes its caller's word for a press of Install.
  if (::getauxval(AT_SECURE) != 0) return false;
  return testseams::value("CORVANE_UPDATE_TEST_ANSWER") == "install";
}

CorvaneUpdateDriver::~CorvaneUpdateDriver() {
  cancelHide();
  if (checkTimer_) environment_.mainThread->cancel(*checkTimer_);
}

bool CorvaneUpdateDriver::canCheck() const {
  return standDownKnown_ && !packageManagerSource_ && (step_ == Step::idle || step_ == Step::offered);
}

void CorvaneUpdateDriver::setStep(Step step) {
  const bool could = canCheck();
  step_ = step;
  if (could != canCheck()) Q_EMIT stateChanged();
}

void CorvaneUpdateDriver::start(bool scheduled) {
  QPointer<CorvaneUpdateDriver> self(this);
  UpdaterPtr updater = environment_.updater;
  SchedulerPtr mainThread = environment_.mainThread;
  environment_.worker->post([self, updater, mainThread, scheduled] {
    std::optional<std::string> source = updater->packageManagerSource();
    mainThread->post([self, source = std::move(source), scheduled] {
      if (!self) return;
      self->standDownKnown_ = true;
      self->packageManagerSource_ = source;
      Q_EMIT self->stateChanged();
      // The package manager brings our updates: we never check.
      if (!source && scheduled) self->scheduleNextCheck(firstCheckDelay);
    });
  });
}

void CorvaneUpdateDriver::scheduleNextCheck(std::chrono::nanoseconds after) {
  if (checkTimer_) environment_.mainThread->cancel(*checkTimer_);
  QPointer<CorvaneUpdateDriver> self(this);
  checkTimer_ = environment_.mainThread->scheduleAfter(after, [self] {
    if (!self) return;
    self->checkTimer_.reset();
    if (self->automaticChecks_ && self->step_ == Step::idle) self->beginCheck(false);
    self->scheduleNextCheck(checkInterval);
  });
}

void CorvaneUpdateDriver::checkForUpdates() {
  if (!canCheck()) return;
  beginCheck(true);
}

void CorvaneUpdateDriver::beginCheck(bool userInitiated) {
  if (packageManagerSource_) return;
  setStep(Step::checking);
  if (userInitiated) {
    model_.showScreen(updatescreens::checking());
    show();
  }
  QPointer<CorvaneUpdateDriver> self(this);
  UpdaterPtr updater = environment_.updater;
  SchedulerPtr mainThread = environment_.mainThread;
  environment_.worker->post([self, updater, mainThread, userInitiated] {
    auto result = updater->check();
    mainThread->post([self, userInitiated, result = std::move(result)]() mutable {
      if (self) self->checked(userInitiated, std::move(result));
    });
  });
}

void CorvaneUpdateDriver::checked(bool userInitiated, std::expected<std::optional<UpdateItem>, std::string> result) {
  setStep(Step::idle);
  if (!result) {
    // A background check that fails says nothing; the next one tries again.
    if (userInitiated) showError(result.error());
    return;
  }
  lastCheck_ = environment_.clock->now();
  (void)environment_.defaults->setDouble(lastCheckKey, lastCheck_->sinceReference);
  Q_EMIT stateChanged();
  if (!*result) {
    if (userInitiated) {
      model_.showScreen(updatescreens::upToDate(versionText()));
      QPointer<CorvaneUpdateDriver> self(this);
      model_.setOnDismiss([self] {
        if (self) self->hide();
      });
      show();
      scheduleHide(upToDateHide);
    }
    return;
  }
  if (!userInitiated && automaticDownloads_) {
    pendingVersion_ = (*result)->version;
    beginDownload(**result);
    return;
  }
  offer(**result);
}

void CorvaneUpdateDriver::offer(const UpdateItem& item) {
  setStep(Step::offered);
  pendingVersion_ = item.version;
  model_.showScreen(updatescreens::offer(item.version, versionText()));
  QPointer<CorvaneUpdateDriver> self(this);
  model_.setOnInstall([self, item] {
    if (self) self->beginDownload(item);
  });
  model_.setOnLater([self] {
    if (!self) return;
    self->hide();
    self->setStep(Step::idle);
  });
  show();
  if (environment_.installOffers) {
    environment_.mainThread->post([self] {
      if (self && self->step_ == Step::offered) self->model_.install();
    });
  }
}

void CorvaneUpdateDriver::beginDownload(const UpdateItem& item) {
  setStep(Step::downloading);
  model_.showScreen(updatescreens::downloading(pendingVersion_));
  show();
  QPointer<CorvaneUpdateDriver> self(this);
  UpdaterPtr updater = environment_.updater;
  SchedulerPtr mainThread = environment_.mainThread;
  environment_.worker->post([self, updater, mainThread, item] {
    std::uint64_t lastPosted = 0;
    auto result = updater->download(item, [&](std::uint64_t received, std::uint64_t expected) {
      // A card redraw per quarter megabyte is plenty.
      if (received - lastPosted >= (256u << 10) || received == expected) {
        lastPosted = received;
        mainThread->post([self, received, expected] {
          if (self) self->received(received, expected);
        });
      }
      return true;
    });
    mainThread->post([self, item, result = std::move(result)]() mutable {
      if (self) self->downloaded(item, std::move(result));
    });
  });
}

void CorvaneUpdateDriver::received(std::uint64_t received, std::uint64_t expected) {
  if (step_ != Step::downloading) return;
  UpdateCardContent card = model_.content();
  if (expected > 0) {
    card.progress = std::min(1.0, static_cast<double>(received) / static_cast<double>(expected));
    card.detail = megabytesProgressText(received, expected);
  }
  model_.advance(card);
  show();
}

void CorvaneUpdateDriver::downloaded(const UpdateItem& item, std::expected<std::filesystem::path, std::string> result) {
  if (!result) {
    setStep(Step::idle);
    showError(result.error());
    return;
  }
  install(item, *result);
}

void CorvaneUpdateDriver::install(const UpdateItem& item, const std::filesystem::path& package) {
  setStep(Step::installing);
  model_.showScreen(updatescreens::installing());
  show();
  QPointer<CorvaneUpdateDriver> self(this);
  auto runInstall = [self, item, package] {
    if (!self) return;
    UpdaterPtr updater = self->environment_.updater;
    SchedulerPtr mainThread = self->environment_.mainThread;
    self->environment_.worker->post([self, updater, mainThread, item, package] {
      auto result = updater->install(package, item);
      mainThread->post([self, result = std::move(result)]() mutable {
        if (self) self->installed(std::move(result));
      });
    });
  };
  // The install program locks the filter itself once the password is given: while the dialog is up
  // nothing is refused.
  if (updateLock_) updateLock_->beginInstall();
  runInstall();
}

void CorvaneUpdateDriver::installed(std::expected<void, PrivilegedCommandError> result) {
  if (!result) {
    if (updateLock_) updateLock_->installAborted();
    setStep(Step::idle);
    const PrivilegedCommandError& error = result.error();
    if (error.kind == PrivilegedCommandError::Kind::cancelled) {
      showError("The update was not installed: the administrator's password was not given.");
    } else {
      showError(error.message.empty() ? std::string("The update could not be installed.") : error.message);
    }
    return;
  }
  if (updateLock_) {
    updateLock_->installFinished(environment_.relaunch);
  } else if (environment_.relaunch) {
    environment_.relaunch();
  }
}

void CorvaneUpdateDriver::showError(const std::string& message) {
  model_.showScreen(updatescreens::error(message));
  QPointer<CorvaneUpdateDriver> self(this);
  model_.setOnDismiss([self] {
    if (self) self->hide();
  });
  show();
  scheduleHide(errorHide);
}

void CorvaneUpdateDriver::showLockPhase(UpdateLockHUDPhase phase) {
  if (phase == UpdateLockHUDPhase::hidden) {
    if (model_.visible() && updatescreens::hiddenTakesDown(model_.content().title)) hide();
    return;
  }
  const std::optional<UpdateCardContent> card = updatescreens::lockPhase(phase, environment_.shortVersion);
  if (!card) return;
  model_.showScreen(*card);
  QPointer<CorvaneUpdateDriver> self(this);
  if (phase == UpdateLockHUDPhase::restartNeeded) {
    model_.setOnInstall([self] {
      if (!self) return;
      self->hide();
      if (self->updateLock_) self->updateLock_->requestRestart();
    });
    model_.setOnLater([self] {
      if (!self) return;
      self->hide();
      if (self->updateLock_) self->updateLock_->unlock();
    });
  } else if (phase == UpdateLockHUDPhase::finished) {
    model_.setOnDismiss([self] {
      if (self) self->hide();
    });
  }
  show();
  if (phase == UpdateLockHUDPhase::finished) scheduleHide(finishedHide);
}

void CorvaneUpdateDriver::setAutomaticChecks(bool on) {
  if (automaticChecks_ == on) return;
  automaticChecks_ = on;
  (void)environment_.defaults->setBool(automaticChecksKey, on);
  Q_EMIT stateChanged();
}

void CorvaneUpdateDriver::setAutomaticDownloads(bool on) {
  if (automaticDownloads_ == on) return;
  automaticDownloads_ = on;
  (void)environment_.defaults->setBool(automaticDownloadsKey, on);
  Q_EMIT stateChanged();
}

void CorvaneUpdateDriver::show() {
  cancelHide();
  // Each card once in the log, so a run no one watched still says what it showed.
  if (const std::string& title = model_.content().title; title != loggedTitle_) {
    loggedTitle_ = title;
    log_.info("update card: " + title);
  }
  model_.setVisible(true);
  if (present_) present_(true);
}

void CorvaneUpdateDriver::hide() {
  cancelHide();
  model_.setVisible(false);
  if (present_) present_(false);
}

void CorvaneUpdateDriver::cancelHide() {
  if (hideTimer_) environment_.mainThread->cancel(*hideTimer_);
  hideTimer_.reset();
}

void CorvaneUpdateDriver::scheduleHide(std::chrono::seconds after) {
  cancelHide();
  QPointer<CorvaneUpdateDriver> self(this);
  hideTimer_ = environment_.mainThread->scheduleAfter(after, [self] {
    if (!self) return;
    self->hideTimer_.reset();
    self->hide();
  });
}

}  // namespace corvane
