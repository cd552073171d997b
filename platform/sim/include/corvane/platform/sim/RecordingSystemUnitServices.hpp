#pragma once
// A stand-in for the systemd units and the content-filter configuration, for tests and demo mode: it
// records every request and configuration call and answers with what the test scripted, in order,
// through the scheduler it was given. One thread only (the test's).

#include <deque>
#include <map>
#include <variant>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {

class RecordingSystemUnitServices final : public SystemUnitServices {
 public:
  enum class RequestKind : std::uint8_t { activation, properties, deactivation };

  // The steps a request can answer with; each goes to the delegate as the callback of its kind.
  struct Replacement {
    UnitProperties existing;
    UnitProperties offered;
  };
  struct NeedsApproval {};
  using FoundProperties = std::vector<UnitProperties>;
  using Answer = std::variant<Replacement, NeedsApproval, FoundProperties, UnitChangeResult, UnitRequestError>;

  struct Request {
    UnitRequestID id = 0;
    RequestKind kind = RequestKind::activation;
    std::string identifier;
    Delegate delegate;
  };

  struct ConfigurationCall {
    enum class Kind : std::uint8_t { load, save, remove };
    Kind kind = Kind::load;
    // What a save asked to install.
    std::optional<ContentFilterPreferences> saved;
  };

  explicit RecordingSystemUnitServices(SchedulerPtr callbacks);
  ~RecordingSystemUnitServices() override;

  // The next request of `kind` answers with `answers`, one posted task each, in order; scripts of
  // one kind are used in the order they were given. A request with no script left stays open
  // until answer() is called for it.
  void script(RequestKind kind, std::vector<Answer> answers);
  // Answers an open request now (posted like a scripted step).
  void answer(UnitRequestID request, Answer answer);

  const std::vector<Request>& requests() const { return requests_; }
  // The requests of one kind, in order of submission.
  std::vector<Request> requests(RequestKind kind) const;
  // What the delegates answered to replacement questions, in order.
  const std::vector<UnitReplacement>& replacementActions() const { return replacementActions_; }

  // The configuration as installed; none at first. Setting it is silent: notifyConfigurationChanged()
  // tells the observers, as when another process changes it.
  const ContentFilterPreferences& installed() const { return installed_; }
  void setInstalled(ContentFilterPreferences preferences) { installed_ = std::move(preferences); }
  void notifyConfigurationChanged();

  // The next load, save or removal fails with `error` instead of doing its work (in order, one
  // call each). A failed save or removal changes nothing and tells no observer.
  void scriptLoadFailure(ContentFilterError error);
  void scriptSaveFailure(ContentFilterError error);
  void scriptRemoveFailure(ContentFilterError error);

  const std::vector<ConfigurationCall>& configurationCalls() const { return configurationCalls_; }
  // How many calls of one kind were made.
  std::size_t configurationCallCount(ConfigurationCall::Kind kind) const;
  std::size_t observerCount() const { return observers_->size(); }

  UnitRequestID submitEnable(const std::string& identifier, Delegate delegate) override;
  UnitRequestID submitPropertiesRequest(const std::string& identifier, Delegate delegate) override;
  UnitRequestID submitDisable(const std::string& identifier, Delegate delegate) override;
  void loadFilterPreferences(LoadCompletion completion) override;
  void saveFilterPreferences(const ContentFilterPreferences& preferences, ChangeCompletion completion) override;
  void removeFilterPreferences(ChangeCompletion completion) override;
  std::unique_ptr<SystemServicesObservation> observeFilterConfiguration(std::function<void()> changed) override;

 private:
  using Observers = std::map<std::uint64_t, std::function<void()>>;

  UnitRequestID submit(RequestKind kind, const std::string& identifier, Delegate delegate);
  void deliver(const Request& request, Answer answer);
  void notifyObservers();
  // Answers a save or removal later, as the system would, and tells the observers of a change.
  void finishChange(ChangeCompletion completion, std::expected<void, ContentFilterError> outcome);

  SchedulerPtr callbacks_;
  // Posted tasks check this, so none runs after the stand-in is gone.
  std::shared_ptr<bool> alive_;
  UnitRequestID nextID_ = 1;
  std::vector<Request> requests_;
  std::map<RequestKind, std::deque<std::vector<Answer>>> scripts_;
  std::vector<UnitReplacement> replacementActions_;

  ContentFilterPreferences installed_;
  std::deque<ContentFilterError> loadFailures_;
  std::deque<ContentFilterError> saveFailures_;
  std::deque<ContentFilterError> removeFailures_;
  std::vector<ConfigurationCall> configurationCalls_;
  std::shared_ptr<Observers> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace corvane
