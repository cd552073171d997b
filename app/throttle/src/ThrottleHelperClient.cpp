#include "corvane/app/throttle/ThrottleHelperClient.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>
#include <utility>

#include "corvane/platform/linux/PkexecPrivilegedCommand.hpp"

namespace corvane {
namespace {

// Runs `task` on the main thread; from any thread.
void onMainThread(std::function<void()> task) {
  if (QCoreApplication* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

}  // namespace

SystemdHelperRegistration::Options ThrottleHelperClient::registrationOptions(PrivilegedCommandPtr privileged) {
  SystemdHelperRegistration::Options options;
  options.unit = unit;
  options.helperName = "The shaper daemon";
  options.privileged = privileged ? std::move(privileged) : std::make_shared<PkexecPrivilegedCommand>();
  options.enableCommand = std::vector<std::string>{installedExecutable, throttleEnableUnitArgument};
  return options;
}

ThrottleHelperClient::Setup ThrottleHelperClient::installedSetup(PrivilegedCommandPtr privileged) {
  Setup setup;
  setup.registration = std::make_shared<SystemdHelperRegistration>(registrationOptions(std::move(privileged)));
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANE_APP_TRUST_UID"))
    setup.serverPolicy = *ownUser;
  return setup;
}

ThrottleHelperClient::ThrottleHelperClient(Setup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      self_(std::make_shared<QPointer<ThrottleHelperClient>>(this)),
      connection_({serviceName, setup_.socketPath, setup_.serverPolicy, "corvane.throttlehelper", {}}) {}

ThrottleHelperClient::~ThrottleHelperClient() {
  // Completions already posted find the client gone; pending requests complete as the connection
  // ends, and their hops are dropped the same way.
  *self_ = nullptr;
}

void ThrottleHelperClient::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  Q_EMIT stateChanged();
}

void ThrottleHelperClient::setWorking(bool working) {
  if (working == isWorking_) return;
  isWorking_ = working;
  Q_EMIT isWorkingChanged();
}

void ThrottleHelperClient::refresh() { readState({}); }

void ThrottleHelperClient::readState(std::function<void()> then) {
  if (setup_.isDemo || !setup_.registration) {
    if (!setup_.isDemo) setState(State::unavailable());
    if (then) then();
    return;
  }
  waiting_.push_back(std::move(then));
  if (!isReading_) startReading();
}

void ThrottleHelperClient::startReading() {
  isReading_ = true;
  reading_ = std::move(waiting_);
  waiting_.clear();
  setup_.runInBackground([registration = setup_.registration, self = self_] {
    const HelperStateKind kind = readHelperState(registration.get());
    onMainThread([self, kind] {
      if (ThrottleHelperClient* client = self->data()) client->finishReading(kind);
    });
  });
}

void ThrottleHelperClient::finishReading(HelperStateKind kind) {
  isReading_ = false;
  setState(kind == State::Kind::unavailable ? State::unavailable() : State{kind, {}});
  std::vector<std::function<void()>> served = std::move(reading_);
  reading_.clear();
  if (!waiting_.empty()) startReading();
  for (std::function<void()>& then : served) {
    if (then) then();
  }
}

void ThrottleHelperClient::registerHelper(std::function<void()> done) {
  if (setup_.isDemo) {
    setState({State::Kind::enabled, {}});
    if (done) done();
    return;
  }
  if (!setup_.registration) {
    readState(std::move(done));
    return;
  }
  auto work = [registration = setup_.registration, self = self_, done = std::move(done)]() mutable {
    auto enabled = registration->enable();
    onMainThread([self, done = std::move(done), enabled = std::move(enabled)]() mutable {
      if (ThrottleHelperClient* client = self->data()) {
        if (!enabled) client->log_.error("throttle helper register failed: " + enabled.error());
        // The caller sees the outcome in state: done comes once it holds the reading.
        client->readState(std::move(done));
        return;
      }
      if (done) done();
    });
  };
  setup_.runInBackground(std::move(work));
}

void ThrottleHelperClient::call(const char* method, json::Value args, DataHandler done) {
  if (setup_.isDemo) {
    done(std::nullopt);
    return;
  }
  // Read again before sending: the package may have been removed or the unit disabled meanwhile.
  readState([self = self_, method, args = std::move(args), done = std::move(done)]() mutable {
    ThrottleHelperClient* client = self->data();
    if (!client) return;
    if (client->state_.kind != State::Kind::enabled) {
      done(std::nullopt);
      return;
    }
    client->connection_.request(method, std::move(args), client->setup_.answerTimeLimit,
                                [self, done = std::move(done)](HelperConnection::Outcome outcome) mutable {
                                  onMainThread([self, done = std::move(done), outcome = std::move(outcome)]() mutable {
                                    ThrottleHelperClient* client = self->data();
                                    if (!client) return;
                                    if (outcome.reply) {
                                      done(std::move(outcome.reply));
                                      return;
                                    }
                                    client->log_.error("throttle helper call failed: " + outcome.why());
                                    done(std::nullopt);
                                  });
                                });
  });
}

void ThrottleHelperClient::perform(const char* method, json::Value args, ReplyHandler done) {
  setWorking(true);
  call(method, std::move(args), [self = self_, done = std::move(done)](std::optional<json::Value> data) {
    ThrottleHelperClient* client = self->data();
    ThrottleHelperReply reply;
    if (data && !data->is_null()) {
      json::Result<ThrottleHelperReply> decoded = json::from<ThrottleHelperReply>(*data);
      reply = decoded ? std::move(*decoded) : ThrottleHelperReply::failure(unreadableMessage);
    } else if (client && client->state_.kind == State::Kind::enabled) {
      // No data, or the daemon's "none" (a reply it could not encode).
      reply = ThrottleHelperReply::failure(notAnsweredMessage);
    } else {
      reply = ThrottleHelperReply::failure(notInstalledMessage);
    }
    if (client) client->setWorking(false);
    done(std::move(reply));
  });
}

void ThrottleHelperClient::fetchStatus(std::function<void(std::optional<ThrottleHelperStatus>)> done) {
  call("fetchStatusWithReply:", json::Value::array(), [done = std::move(done)](std::optional<json::Value> data) {
    if (!data || data->is_null()) return done(std::nullopt);
    json::Result<ThrottleHelperStatus> status = json::from<ThrottleHelperStatus>(*data);
    done(status ? std::optional<ThrottleHelperStatus>(std::move(*status)) : std::nullopt);
  });
}

void ThrottleHelperClient::apply(const ThrottlePlan& plan, ReplyHandler done) {
  json::Result<json::Value> encoded = json::encode([&] { return json::to(plan); });
  if (!encoded) {
    done(ThrottleHelperReply::failure(unencodableMessage));
    return;
  }
  perform("applyPlan:withReply:", json::Value::array({std::move(*encoded)}), std::move(done));
}

void ThrottleHelperClient::clear(ReplyHandler done) {
  perform("clearWithReply:", json::Value::array(), std::move(done));
}

}  // namespace corvane
