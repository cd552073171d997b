#include "corvane/app/shell/Uninstaller.hpp"

#include <iterator>
#include <vector>

namespace corvane {

// One run, kept alive by the callbacks of its current step.
struct Uninstaller::Run : std::enable_shared_from_this<Run> {
  Parts parts;
  Completion done;
  Logger log{"quillot.corvane", "uninstall"};

  // Asks for one daemon unit's properties, then stops and disables it when it is enabled or waits
  // for the administrator's password.
  class DaemonStep final : public UnitRequestDelegate {
   public:
    DaemonStep(std::shared_ptr<Run> run, std::vector<std::string> identifiers)
        : run_(std::move(run)), identifiers_(std::move(identifiers)) {}

    static void start(std::shared_ptr<Run> run) {
      std::vector<std::string> identifiers(std::begin(helperDaemonUnits), std::end(helperDaemonUnits));
      auto step = std::make_shared<DaemonStep>(std::move(run), std::move(identifiers));
      step->self_ = step;
      step->next();
    }

    UnitReplacement actionForReplacing(UnitRequestID, const UnitProperties&, const UnitProperties&) override {
      return UnitReplacement::cancel;
    }
    void needsPassword(UnitRequestID) override {}
    void foundProperties(UnitRequestID, const std::vector<UnitProperties>& found) override {
      for (const UnitProperties& entry : found) registered_ = registered_ || entry.enabled || entry.awaitingPassword;
    }
    void didFinish(UnitRequestID, UnitChangeResult) override { stepDone(); }
    // No such unit, or stopping it failed: either way the run goes on with the next one.
    void didFail(UnitRequestID, const UnitRequestError&) override {
      registered_ = false;
      stepDone();
    }

   private:
    void stepDone() {
      if (deactivating_ || !registered_) {
        ++index_;
        deactivating_ = false;
        registered_ = false;
        next();
        return;
      }
      deactivating_ = true;
      run_->parts.daemonServices->submitDisable(identifiers_[index_], self_);
    }
    void next() {
      if (index_ >= identifiers_.size()) {
        auto run = std::move(run_);
        self_.reset();
        run->loginItem();
        return;
      }
      run_->parts.daemonServices->submitPropertiesRequest(identifiers_[index_], self_);
    }

    std::shared_ptr<Run> run_;
    std::vector<std::string> identifiers_;
    std::size_t index_ = 0;
    bool registered_ = false;
    bool deactivating_ = false;
    // The services hold the delegate weakly; the step keeps itself until its last answer.
    std::shared_ptr<DaemonStep> self_;
  };

  void start() {
    log.info("uninstall started");
    if (!parts.controller) return finish(std::nullopt);
    parts.controller->removeConfiguration([self = shared_from_this()] { self->daemons(); });
  }

  void daemons() {
    if (!parts.daemonServices) return loginItem();
    DaemonStep::start(shared_from_this());
  }

  void loginItem() {
    if (parts.launchAtLogin) {
      parts.launchAtLogin->refresh();
      const auto registration = parts.launchAtLogin->registration();
      if (registration == LaunchAtLogin::Registration::enabled ||
          registration == LaunchAtLogin::Registration::requiresApproval) {
        parts.launchAtLogin->setEnabled(false);
      }
    }
    stopGuard();
  }

  // Corvane Guard is told Off, then its unit stopped and disabled, before the filter goes: a guard
  // left running would judge every program started until the next boot. A stop that was refused
  // leaves it to the package's removal.
  void stopGuard() {
    if (!parts.processGuard) return deactivateFilter();
    parts.processGuard->deactivateUnit([self = shared_from_this()] { self->deactivateFilter(); });
  }

  void deactivateFilter() {
    if (!parts.controller) return finish(std::nullopt);
    parts.controller->deactivateUnit([self = shared_from_this()](FilterController::DeactivationOutcome outcome) {
      if (!outcome) {
        self->log.error("filter deactivation failed: " + outcome.error().description);
        return self->finish(deactivationFailureMessage(outcome.error().description));
      }
      self->log.info(std::string("filter unit stopped, ") +
                     (*outcome == UnitChangeResult::completed ? "now" : "after restart"));
      self->forget();
    });
  }

  void forget() {
    if (parts.defaults) {
      for (const char* key : forgottenKeys) (void)parts.defaults->remove(key);
    }
    if (!parts.applicationRemoval) {
      log.error("removing the application's package failed: This system cannot remove the application.");
      return terminate();
    }
    parts.applicationRemoval->removeApplication(
        parts.programFolder, [self = shared_from_this()](std::expected<void, std::string> removed) {
          if (!removed) {
            self->log.error("removing the application's package failed: " + removed.error());
          }
          self->terminate();
        });
  }

  void terminate() {
    if (parts.terminate) parts.terminate();
    finish(std::nullopt);
  }

  void finish(std::optional<std::string> message) {
    if (auto callback = std::exchange(done, nullptr)) callback(std::move(message));
  }
};

void Uninstaller::run(Parts parts, Completion done) {
  if (parts.isDemo) {
    if (done) done(std::nullopt);
    return;
  }
  auto run = std::make_shared<Run>();
  run->parts = std::move(parts);
  run->done = std::move(done);
  run->start();
}

std::string Uninstaller::deactivationFailureMessage(const std::string& description) {
  return "The system did not remove the filter (" + description + "). Nothing else was removed; try again.";
}

}  // namespace corvane
