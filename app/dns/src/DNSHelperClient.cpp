#include "corvane/app/dns/DNSHelperClient.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>
#include <utility>

#include "corvane/platform/linux/PkexecPrivilegedCommand.hpp"

namespace corvane {
namespace {

constexpr const char* watchdogChangedEvent = "watchdogChanged:";

// Runs `task` on the main thread; from any thread.
void postToMain(std::function<void()> task) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

}  // namespace

SystemdHelperRegistration::Options DNSHelperClient::registrationOptions(PrivilegedCommandPtr privileged) {
  SystemdHelperRegistration::Options options;
  options.unit = "quillot.corvane.dnshelper.service";
  options.helperName = "The DNS helper";
  options.privileged = privileged ? std::move(privileged) : std::make_shared<PkexecPrivilegedCommand>();
  return options;
}

DNSHelperClient::Setup DNSHelperClient::installedSetup(PrivilegedCommandPtr privileged) {
  Setup setup;
  setup.registration = std::make_shared<SystemdHelperRegistration>(registrationOptions(std::move(privileged)));
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANE_APP_TRUST_UID"))
    setup.serverPolicy = *ownUser;
  return setup;
}

namespace {

// Pushed watchdog states, decoded on the loop thread and handed to the main thread.
std::function<void(IpcMessage)> watchdogEvents(std::shared_ptr<QPointer<DNSHelperClient>> self) {
  return [self](IpcMessage message) {
    const json::Value& body = message.body;
    const auto event = body.find("event");
    if (event == body.end() || !event->is_string() || event->get<std::string>() != watchdogChangedEvent) return;
    const auto args = body.find("args");
    if (args == body.end() || !args->is_array() || args->size() != 1) return;
    json::Result<WatchdogStatus> status = json::from<WatchdogStatus>((*args)[0]);
    if (!status) return;
    postToMain([self, status = std::move(*status)] {
      DNSHelperClient* client = self->data();
      if (client && client->onWatchdogChange) client->onWatchdogChange(status);
    });
  };
}

}  // namespace

DNSHelperClient::DNSHelperClient(Setup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      self_(std::make_shared<QPointer<DNSHelperClient>>(this)),
      connection_({serviceName, setup_.socketPath, setup_.serverPolicy, "corvane.dnshelper", watchdogEvents(self_)}) {}

DNSHelperClient::~DNSHelperClient() {
  // Completions already posted find the client gone; pending requests complete on the loop as it
  // stops (the connection's end), and their hops are dropped the same way.
  *self_ = nullptr;
}

void DNSHelperClient::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  Q_EMIT stateChanged();
}

void DNSHelperClient::setWorking(bool working) {
  if (working == isWorking_) return;
  isWorking_ = working;
  Q_EMIT isWorkingChanged();
}

void DNSHelperClient::onMain(std::function<void(DNSHelperClient&)> step) {
  postToMain([self = self_, step = std::move(step)] {
    if (DNSHelperClient* client = self->data()) step(*client);
  });
}

void DNSHelperClient::runInBackground(std::function<void()> work) { setup_.runInBackground(std::move(work)); }

void DNSHelperClient::refreshStatus() {
  if (setup_.isDemo) return;
  const State::Kind kind = readHelperState(setup_.registration.get());
  setState(kind == State::Kind::unavailable ? State::unavailable() : State{kind, {}});
}

void DNSHelperClient::registerHelper(std::function<void()> done) {
  switchRegistration(true, {State::Kind::enabled, {}}, std::move(done));
}

void DNSHelperClient::unregisterHelper(std::function<void()> done) {
  connection_.drop();
  switchRegistration(false, {State::Kind::notRegistered, {}}, std::move(done));
}

void DNSHelperClient::switchRegistration(bool enable, State demoState, std::function<void()> done) {
  if (setup_.isDemo) {
    setState(std::move(demoState));
    if (done) done();
    return;
  }
  if (!setup_.registration) {
    refreshStatus();
    if (done) done();
    return;
  }
  runInBackground([registration = setup_.registration, self = self_, enable, done = std::move(done)]() mutable {
    auto switched = enable ? registration->enable() : registration->disable();
    postToMain([self, enable, done = std::move(done), switched = std::move(switched)] {
      if (DNSHelperClient* client = self->data()) {
        if (!switched) {
          client->log_.error(std::string(enable ? "helper register" : "helper unregister") +
                             " failed: " + switched.error());
        }
        client->refreshStatus();
      }
      if (done) done();
    });
  });
}

void DNSHelperClient::call(const char* method, json::Value args, DataHandler done,
                           std::optional<std::chrono::nanoseconds> timeLimit) {
  if (setup_.isDemo) {
    done(std::nullopt);
    return;
  }
  refreshStatus();
  if (state_.kind != State::Kind::enabled) {
    done(std::nullopt);
    return;
  }
  connection_.request(method, std::move(args), timeLimit.value_or(setup_.answerTimeLimit),
                      [self = self_, done = std::move(done)](HelperConnection::Outcome outcome) mutable {
                        postToMain([self, done = std::move(done), outcome = std::move(outcome)]() mutable {
                          DNSHelperClient* client = self->data();
                          if (!client) return;
                          if (outcome.reply) {
                            done(std::move(outcome.reply));
                            return;
                          }
                          client->log_.error("helper call failed: " + outcome.why());
                          done(std::nullopt);
                        });
                      });
}

void DNSHelperClient::perform(const char* method, json::Value args, ReplyHandler done,
                              std::optional<std::chrono::nanoseconds> timeLimit) {
  setWorking(true);
  call(
      method, std::move(args),
      [self = self_, done = std::move(done)](std::optional<json::Value> data) {
        DNSHelperClient* client = self->data();
        DNSHelperReply reply;
        if (data) {
          json::Result<DNSHelperReply> decoded = json::from<DNSHelperReply>(*data);
          reply = decoded ? std::move(*decoded) : DNSHelperReply::failure(unreadableMessage);
        } else if (client && client->state_.kind == State::Kind::enabled) {
          reply = DNSHelperReply::failure(notAnsweredMessage);
        } else {
          reply = DNSHelperReply::failure(notInstalledMessage);
        }
        if (client) client->setWorking(false);
        done(std::move(reply));
      },
      timeLimit);
}

void DNSHelperClient::applyResolver(const DNSApplyRequest& request, ReplyHandler done) {
  json::Result<json::Value> encoded = json::encode([&] { return json::to(request); });
  if (!encoded) {
    done(DNSHelperReply::failure(unencodableMessage));
    return;
  }
  perform("applyResolver:withReply:", json::Value::array({std::move(*encoded)}), std::move(done));
}

void DNSHelperClient::applyHosts(const HostsChangeRequest& request, ReplyHandler done) {
  json::Result<json::Value> encoded = json::encode([&] { return json::to(request); });
  if (!encoded) {
    done(DNSHelperReply::failure(unencodableMessage));
    return;
  }
  perform("applyHosts:withReply:", json::Value::array({std::move(*encoded)}), std::move(done),
          setup_.authorizedAnswerTimeLimit);
}

void DNSHelperClient::restoreHostsBackup(const std::string& name, const std::string& expectedDigest,
                                         ReplyHandler done) {
  perform("restoreHostsBackup:expectedDigest:withReply:", json::Value::array({name, expectedDigest}), std::move(done),
          setup_.authorizedAnswerTimeLimit);
}

void DNSHelperClient::restoreOriginalDNS(ReplyHandler done) {
  perform("restoreOriginalDNSWithReply:", json::Value::array(), std::move(done));
}

void DNSHelperClient::listHostsBackups(std::function<void(std::vector<HostsBackupInfo>)> done) {
  call("listHostsBackupsWithReply:", json::Value::array(), [done = std::move(done)](std::optional<json::Value> data) {
    if (!data) return done({});
    json::Result<std::vector<HostsBackupInfo>> backups = json::listFrom<HostsBackupInfo>(*data);
    done(backups ? std::move(*backups) : std::vector<HostsBackupInfo>{});
  });
}

void DNSHelperClient::fetchWatchdogStatus(std::function<void(std::optional<WatchdogStatus>)> done) {
  call("fetchWatchdogStatusWithReply:", json::Value::array(),
       [done = std::move(done)](std::optional<json::Value> data) {
         if (!data) return done(std::nullopt);
         json::Result<WatchdogStatus> status = json::from<WatchdogStatus>(*data);
         done(status ? std::optional<WatchdogStatus>(std::move(*status)) : std::nullopt);
       });
}

}  // namespace corvane
