#pragma once
// The application's one owner of the filter's systemd unit and of the system's content-filter
// configuration: it activates, looks up and deactivates that unit, turns the content filter on
// and off, judges the filter's health after each check-in and repairs a configuration that is
// enabled while the filter does not run. What it learns it publishes as properties that notify
// only on real changes. Main thread only: the services answer on the main-thread scheduler.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "corvane/app/filtercontrol/FilterHealth.hpp"
#include "corvane/app/filtercontrol/MDMFilterState.hpp"
#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {

class FilterController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isFilterEnabled READ isFilterEnabled NOTIFY isFilterEnabledChanged)

 public:
  static constexpr const char* filterUnitIdentifier = "quillot.corvane.filter";
  static constexpr const char* locationRefusalText =
      "Corvane has to run from where its package installs it. Install the Corvane package and open it again.";
  static constexpr const char* declinedPromptText =
      "Filtering is off because the request to filter network content was declined. Click Try Again to see it "
      "again, then approve it.";
  static constexpr const char* declinedPromptStatus = "Filter not allowed on this computer";
  static constexpr const char* filterErrorPrefix = "Filter error: ";
  static constexpr const char* managedStatus = "Managed by your organization";
  static constexpr const char* configurationDescription = "Corvane";
  // Counted on the continuous clock, which goes on while the machine sleeps.
  static constexpr std::chrono::seconds recheckDelay{16};

  using DeactivationOutcome = std::expected<UnitChangeResult, UnitRequestError>;

  // `programFolder` is where the application runs from (InstallPlace::programFolder of its executable).
  // Registers for configuration changes, then starts a refresh and a properties request.
  FilterController(SystemUnitServicesPtr services, ClockPtr clock, SchedulerPtr mainThread, std::string programFolder,
                   QObject* parent = nullptr);
  ~FilterController() override;

  // Where the application runs from.
  const std::string& programFolder() const { return programFolder_; }

  // Published state.
  const SystemUnitState& unitState() const { return unitState_; }
  bool isFilterEnabled() const { return isFilterEnabled_; }
  const std::optional<std::string>& filterError() const { return filterError_; }
  const std::optional<UnitActivation>& activation() const { return activation_; }
  FilterHealth::Verdict health() const { return health_; }
  MDMFilterState filterOwnership() const { return filterOwnership_; }
  // Why the last look-up of the unit could not say whether it runs (systemd not running or
  // not answering), the services' sentence; none once a look-up answers.
  const std::optional<std::string>& lookupError() const { return lookupError_; }
  // Whether the filter itself, at its latest check-in, said it runs; none before it said anything.
  // The filter's own word outranks the look-up and the configuration file.
  std::optional<bool> filterReportsRunning() const { return filterReportsRunning_; }
  // Whether a content-filter configuration exists (on Linux: content-filter.json). Without one the
  // filter runs by its own default, which isFilterEnabled reports as the services read it (on, for
  // this machine's filter).
  bool hasConfiguration() const { return hasConfiguration_; }
  // The one-line filter status the views show.
  std::string filterErrorText() const;

  // What the controller remembers.
  const FilterHealth& healthState() const { return healthState_; }
  bool refusedSave() const { return refusedSave_; }
  bool hasPendingRecheck() const { return recheck_.has_value(); }

  // Submits the activation request, unless the application runs from outside the applications
  // folders, which sets the unit state to the location refusal.
  void activate();
  // Submits a properties request for the unit.
  void requestProperties();
  // Reloads the enabled flag and the ownership; `done` runs afterwards. Never fails.
  void refresh(std::function<void()> done = {});
  // Turns the content filter on or off; failures land in filterError, refusedSave and the
  // ownership. A configuration a profile owns is never changed. `done` runs afterwards.
  void setFilterEnabled(bool enabled, std::function<void()> done = {});
  // Removes the configuration when one exists; failures are logged. `done` runs afterwards.
  void removeConfiguration(std::function<void()> done = {});
  // Deactivates the unit; `done` gets the request's result or its error. A deactivation
  // asked for while one is outstanding ends the earlier waiter with requestSuperseded.
  void deactivateUnit(std::function<void(DeactivationOutcome)> done);
  // Judges the health from the filter's latest running flag (absent when it does not report it);
  // `recheck` runs when another look is due (a new check-in, in the application).
  void updateHealth(std::optional<bool> filterRunning, std::function<void()> recheck);

 Q_SIGNALS:
  void unitStateChanged();
  void isFilterEnabledChanged();
  void filterErrorChanged();
  void activationChanged();
  void healthChanged();
  void filterOwnershipChanged();
  void filterErrorTextChanged();
  void lookupErrorChanged();
  void filterReportsRunningChanged();
  void hasConfigurationChanged();

 private:
  class RequestDelegate;
  friend class RequestDelegate;

  // The construction's registration and first requests.
  void start();
  // A refresh in a main-thread task of its own.
  void postRefresh();

  // Delegate answers.
  void requestNeedsUserApproval(UnitRequestID request);
  void requestFoundProperties(UnitRequestID request, const std::vector<UnitProperties>& found);
  void requestDidFinish(UnitRequestID request, UnitChangeResult result);
  void requestDidFail(UnitRequestID request, const UnitRequestError& error);
  bool isPropertiesRequest(UnitRequestID request) const;
  void forgetPropertiesRequest(UnitRequestID request);

  void updateOwnership(const ContentFilterPreferences& preferences);
  void saveFailed(const ContentFilterError& error, bool hadConfiguration, std::function<void()> done);
  void cancelRecheck();
  void checkRecheck();

  // Comparing setters: an equal value is stored without a signal.
  void storeUnitState(SystemUnitState state);
  void storeIsFilterEnabled(bool value);
  void storeFilterError(std::optional<std::string> value);
  void storeActivation(std::optional<UnitActivation> value);
  void storeHealth(FilterHealth::Verdict value);
  void storeFilterOwnership(MDMFilterState value);
  void storeLookupError(std::optional<std::string> value);
  void updateFilterErrorText();

  SystemUnitServicesPtr services_;
  ClockPtr clock_;
  SchedulerPtr mainThread_;
  std::string programFolder_;
  Logger log_;
  std::shared_ptr<RequestDelegate> delegate_;

  SystemUnitState unitState_;
  bool isFilterEnabled_ = false;
  std::optional<std::string> filterError_;
  std::optional<UnitActivation> activation_;
  FilterHealth::Verdict health_ = FilterHealth::Verdict::running;
  MDMFilterState filterOwnership_ = MDMFilterState::unknown;
  std::optional<std::string> lookupError_;
  std::optional<bool> filterReportsRunning_;
  bool hasConfiguration_ = true;
  std::string filterErrorText_;

  // Every properties request not yet ended, so that a late answer of an earlier one is never
  // taken for the activation's.
  std::set<UnitRequestID> openPropertiesRequests_;
  std::optional<UnitRequestID> deactivationRequestID_;
  std::function<void(DeactivationOutcome)> deactivationDone_;
  // Deactivations whose waiters were already ended; their answers are dropped.
  std::set<UnitRequestID> supersededDeactivations_;

  FilterHealth healthState_;
  struct Recheck {
    Scheduler::TimerId timer;
    std::chrono::nanoseconds due;
    std::function<void()> action;
  };
  std::optional<Recheck> recheck_;
  bool refusedSave_ = false;
  std::unique_ptr<SystemServicesObservation> configurationObserver_;
};

}  // namespace corvane
