#include "corvane/platform/linux/HelperClientCore.hpp"

#include <utility>

namespace corvane {

HelperClientCore::HelperClientCore(Options options)
    : options_(std::move(options)),
      alive_(std::make_shared<HelperClientCore*>(this)),
      connection_(options_.connection) {}

HelperClientCore::~HelperClientCore() {
  // Completions already posted find the core gone; pending requests complete as the connection
  // ends, and their hops are dropped the same way.
  *alive_ = nullptr;
}

void HelperClientCore::onOwner(std::function<void(HelperClientCore&)> step) const {
  if (!options_.post) return;
  options_.post([alive = alive_, step = std::move(step)] {
    if (HelperClientCore* core = *alive) step(*core);
  });
}

void HelperClientCore::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  if (options_.stateChanged) options_.stateChanged();
}

void HelperClientCore::setWorking(bool working) {
  if (working == isWorking_) return;
  isWorking_ = working;
  if (options_.workingChanged) options_.workingChanged();
}

void HelperClientCore::readState(Task then) {
  if (options_.setup.isDemo || !options_.setup.registration) {
    if (!options_.setup.isDemo) setState({HelperStateKind::unavailable, options_.missingMessage});
    if (then) then();
    return;
  }
  waiting_.push_back(std::move(then));
  if (!isReading_) startReading();
}

void HelperClientCore::startReading() {
  isReading_ = true;
  reading_ = std::move(waiting_);
  waiting_.clear();
  const HelperRegistrationPtr registration = options_.setup.registration;
  const std::function<void(Task)> post = options_.post;
  options_.setup.runInBackground([registration, post, alive = alive_] {
    const HelperStateKind kind = readHelperState(registration.get());
    if (!post) return;
    post([alive, kind] {
      if (HelperClientCore* core = *alive) core->finishReading(kind);
    });
  });
}

void HelperClientCore::finishReading(HelperStateKind kind) {
  isReading_ = false;
  setState(kind == HelperStateKind::unavailable ? State{kind, options_.missingMessage} : State{kind, {}});
  std::vector<Task> served = std::move(reading_);
  reading_.clear();
  if (!waiting_.empty()) startReading();
  for (Task& then : served) {
    if (then) then();
  }
}

void HelperClientCore::switchRegistration(bool enable, HelperStateKind demoKind, Task done) {
  if (options_.setup.isDemo) {
    setState({demoKind, {}});
    if (done) done();
    return;
  }
  if (!options_.setup.registration) {
    readState(std::move(done));
    return;
  }
  const HelperRegistrationPtr registration = options_.setup.registration;
  const std::function<void(Task)> post = options_.post;
  options_.setup.runInBackground([registration, post, alive = alive_, enable, done = std::move(done)]() mutable {
    auto switched = enable ? registration->enable() : registration->disable();
    if (!post) return;
    post([alive, enable, done = std::move(done), switched = std::move(switched)]() mutable {
      HelperClientCore* core = *alive;
      if (!core) {
        if (done) done();
        return;
      }
      if (!switched) {
        core->options_.log.error(std::string(enable ? "helper register" : "helper unregister") +
                                 " failed: " + switched.error());
      }
      // The caller sees the outcome in the state: done comes once it holds the reading.
      core->readState(std::move(done));
    });
  });
}

void HelperClientCore::call(const char* method, json::Value args, std::chrono::nanoseconds timeLimit,
                            DataHandler done) {
  if (options_.setup.isDemo) {
    done(std::nullopt);
    return;
  }
  // Read again before sending: the package may have been removed or the unit disabled meanwhile.
  readState([alive = alive_, method, args = std::move(args), timeLimit, done = std::move(done)]() mutable {
    HelperClientCore* core = *alive;
    if (!core) return;
    if (core->state_.kind != HelperStateKind::enabled) {
      done(std::nullopt);
      return;
    }
    const std::function<void(Task)> post = core->options_.post;
    core->connection_.request(method, std::move(args), timeLimit,
                              [alive, post, done = std::move(done)](HelperConnection::Outcome outcome) mutable {
                                // On the connection's thread: only the owner's thread reads `alive`.
                                if (!post) return;
                                post([alive, done = std::move(done), outcome = std::move(outcome)]() mutable {
                                  HelperClientCore* core = *alive;
                                  if (!core) return;
                                  if (outcome.reply) {
                                    done(std::move(outcome.reply));
                                    return;
                                  }
                                  core->options_.log.error("helper call failed: " + outcome.why());
                                  done(std::nullopt);
                                });
                              });
  });
}

}  // namespace corvane
