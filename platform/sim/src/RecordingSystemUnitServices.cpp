#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

#include <algorithm>

namespace corvane {
namespace {

class RecordedObservation final : public SystemServicesObservation {
 public:
  RecordedObservation(std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> observers, std::uint64_t id)
      : observers_(std::move(observers)), id_(id) {}
  ~RecordedObservation() override {
    if (auto observers = observers_.lock()) observers->erase(id_);
  }

 private:
  std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> observers_;
  std::uint64_t id_;
};

}  // namespace

RecordingSystemUnitServices::RecordingSystemUnitServices(SchedulerPtr callbacks)
    : callbacks_(std::move(callbacks)),
      alive_(std::make_shared<bool>(true)),
      observers_(std::make_shared<Observers>()) {}

RecordingSystemUnitServices::~RecordingSystemUnitServices() { *alive_ = false; }

void RecordingSystemUnitServices::script(RequestKind kind, std::vector<Answer> answers) {
  scripts_[kind].push_back(std::move(answers));
}

std::vector<RecordingSystemUnitServices::Request> RecordingSystemUnitServices::requests(RequestKind kind) const {
  std::vector<Request> result;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(result),
               [&](const Request& request) { return request.kind == kind; });
  return result;
}

UnitRequestID RecordingSystemUnitServices::submit(RequestKind kind, const std::string& identifier, Delegate delegate) {
  Request request{nextID_++, kind, identifier, std::move(delegate)};
  requests_.push_back(request);
  auto& scripts = scripts_[kind];
  if (!scripts.empty()) {
    std::vector<Answer> answers = std::move(scripts.front());
    scripts.pop_front();
    for (Answer& step : answers) deliver(request, std::move(step));
  }
  return request.id;
}

void RecordingSystemUnitServices::answer(UnitRequestID id, Answer step) {
  const auto found = std::find_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.id == id; });
  if (found == requests_.end()) return;
  deliver(*found, std::move(step));
}

void RecordingSystemUnitServices::deliver(const Request& request, Answer step) {
  callbacks_->post([this, alive = std::weak_ptr<bool>(alive_), request, step = std::move(step)] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    const auto delegate = request.delegate.lock();
    if (!delegate) return;
    if (const auto* replacement = std::get_if<Replacement>(&step)) {
      replacementActions_.push_back(
          delegate->actionForReplacing(request.id, replacement->existing, replacement->offered));
    } else if (std::holds_alternative<NeedsApproval>(step)) {
      delegate->needsPassword(request.id);
    } else if (const auto* found = std::get_if<FoundProperties>(&step)) {
      delegate->foundProperties(request.id, *found);
    } else if (const auto* result = std::get_if<UnitChangeResult>(&step)) {
      delegate->didFinish(request.id, *result);
    } else if (const auto* error = std::get_if<UnitRequestError>(&step)) {
      delegate->didFail(request.id, *error);
    }
  });
}

UnitRequestID RecordingSystemUnitServices::submitEnable(const std::string& identifier, Delegate delegate) {
  return submit(RequestKind::activation, identifier, std::move(delegate));
}

UnitRequestID RecordingSystemUnitServices::submitPropertiesRequest(const std::string& identifier, Delegate delegate) {
  return submit(RequestKind::properties, identifier, std::move(delegate));
}

UnitRequestID RecordingSystemUnitServices::submitDisable(const std::string& identifier, Delegate delegate) {
  return submit(RequestKind::deactivation, identifier, std::move(delegate));
}

std::size_t RecordingSystemUnitServices::configurationCallCount(ConfigurationCall::Kind kind) const {
  return static_cast<std::size_t>(std::count_if(configurationCalls_.begin(), configurationCalls_.end(),
                                                [&](const ConfigurationCall& call) { return call.kind == kind; }));
}

void RecordingSystemUnitServices::loadFilterPreferences(LoadCompletion completion) {
  configurationCalls_.push_back({ConfigurationCall::Kind::load, std::nullopt});
  std::expected<ContentFilterPreferences, ContentFilterError> outcome = installed_;
  if (!loadFailures_.empty()) {
    outcome = std::unexpected(loadFailures_.front());
    loadFailures_.pop_front();
  }
  callbacks_->post([alive = std::weak_ptr<bool>(alive_), completion = std::move(completion), outcome] {
    const auto living = alive.lock();
    if (living && *living && completion) completion(outcome);
  });
}

void RecordingSystemUnitServices::saveFilterPreferences(const ContentFilterPreferences& preferences,
                                                        ChangeCompletion completion) {
  configurationCalls_.push_back({ConfigurationCall::Kind::save, preferences});
  std::expected<void, ContentFilterError> outcome;
  if (!saveFailures_.empty()) {
    outcome = std::unexpected(saveFailures_.front());
    saveFailures_.pop_front();
  } else if (!preferences.providerConfiguration) {
    outcome =
        std::unexpected(ContentFilterError{ContentFilterError::filterDomain, ContentFilterError::configurationInvalid,
                                           "The filter configuration has no provider configuration."});
  } else {
    installed_ = preferences;
  }
  finishChange(std::move(completion), outcome);
}

void RecordingSystemUnitServices::removeFilterPreferences(ChangeCompletion completion) {
  configurationCalls_.push_back({ConfigurationCall::Kind::remove, std::nullopt});
  std::expected<void, ContentFilterError> outcome;
  if (!removeFailures_.empty()) {
    outcome = std::unexpected(removeFailures_.front());
    removeFailures_.pop_front();
  } else {
    installed_ = ContentFilterPreferences{};
  }
  finishChange(std::move(completion), outcome);
}

void RecordingSystemUnitServices::finishChange(ChangeCompletion completion,
                                               std::expected<void, ContentFilterError> outcome) {
  const bool changed = outcome.has_value();
  callbacks_->post([this, alive = std::weak_ptr<bool>(alive_), completion = std::move(completion), outcome, changed] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    if (completion) completion(outcome);
    if (changed) notifyObservers();
  });
}

void RecordingSystemUnitServices::scriptLoadFailure(ContentFilterError error) {
  loadFailures_.push_back(std::move(error));
}
void RecordingSystemUnitServices::scriptSaveFailure(ContentFilterError error) {
  saveFailures_.push_back(std::move(error));
}
void RecordingSystemUnitServices::scriptRemoveFailure(ContentFilterError error) {
  removeFailures_.push_back(std::move(error));
}

void RecordingSystemUnitServices::notifyConfigurationChanged() {
  callbacks_->post([this, alive = std::weak_ptr<bool>(alive_)] {
    const auto living = alive.lock();
    if (living && *living) notifyObservers();
  });
}

void RecordingSystemUnitServices::notifyObservers() {
  // Copied first: an observer may end its own registration.
  const Observers current = *observers_;
  for (const auto& [id, changed] : current) {
    if (observers_->contains(id) && changed) changed();
  }
}

std::unique_ptr<SystemServicesObservation> RecordingSystemUnitServices::observeFilterConfiguration(
    std::function<void()> changed) {
  const std::uint64_t id = nextObserver_++;
  observers_->emplace(id, std::move(changed));
  return std::make_unique<RecordedObservation>(observers_, id);
}

}  // namespace corvane
