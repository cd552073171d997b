#include "corvane/app/dns/DNSHelperClient.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>
#include <utility>

#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/PkexecPrivilegedCommand.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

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

DNSHelperClient::Setup DNSHelperClient::installedSetup(PrivilegedCommandPtr privileged) {
  Setup setup;
  SystemdDNSHelperRegistration::Options options;
  options.privileged = privileged ? std::move(privileged) : std::make_shared<PkexecPrivilegedCommand>();
  setup.registration = std::make_shared<SystemdDNSHelperRegistration>(std::move(options));
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANE_APP_TRUST_UID"))
    setup.serverPolicy = *ownUser;
  return setup;
}

DNSHelperClient::DNSHelperClient(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), self_(std::make_shared<QPointer<DNSHelperClient>>(this)) {}

DNSHelperClient::~DNSHelperClient() {
  // Completions already posted find the client gone; pending requests complete on the loop as it
  // stops, and their hops are dropped the same way.
  *self_ = nullptr;
  dropConnection();
  loop_.reset();
  timers_.reset();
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

void DNSHelperClient::runInBackground(std::function<void()> work) {
  if (setup_.background) {
    setup_.background(std::move(work));
    return;
  }
  std::thread(std::move(work)).detach();
}

void DNSHelperClient::refreshStatus() {
  if (setup_.isDemo) return;
  if (!setup_.registration) {
    setState(State::unavailable());
    return;
  }
  switch (setup_.registration->status()) {
    case DNSHelperRegistration::Status::notFound: setState(State::unavailable()); break;
    case DNSHelperRegistration::Status::disabled: setState({State::Kind::notRegistered, {}}); break;
    case DNSHelperRegistration::Status::enabled: setState({State::Kind::enabled, {}}); break;
  }
}

void DNSHelperClient::registerHelper(std::function<void()> done) {
  switchRegistration(true, {State::Kind::enabled, {}}, std::move(done));
}

void DNSHelperClient::unregisterHelper(std::function<void()> done) {
  dropConnection();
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

std::shared_ptr<IpcRequester> DNSHelperClient::makeConnection() {
  if (requester_) return requester_;
  if (!loop_) loop_ = std::make_unique<IpcLoop>("corvane.dnshelper");
  if (!timers_) timers_ = std::make_shared<ThreadScheduler>("corvane.dnshelper.timers");
  IpcClient ipc(*loop_, setup_.serverPolicy);
  auto connection = setup_.socketPath ? ipc.connectAt(*setup_.socketPath) : ipc.connect(serviceName);
  if (!connection) {
    log_.error("helper call failed: " + connection.error().message);
    return nullptr;
  }
  // Filled once the requester exists, so the closing knows which connection it was.
  auto holder = std::make_shared<std::weak_ptr<IpcRequester>>();
  IpcConnection::Handlers others;
  others.message = [self = self_](IpcMessage message) {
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
  others.closed = [self = self_, holder](IpcCloseReason) {
    postToMain([self, holder] {
      DNSHelperClient* client = self->data();
      if (!client) return;
      // Only the connection that closed is dropped; a newer one stays.
      if (client->requester_ && client->requester_ == holder->lock()) client->dropConnection();
    });
  };
  requester_ = IpcRequester::start(std::move(*connection), timers_, std::move(others));
  *holder = requester_;
  return requester_;
}

void DNSHelperClient::dropConnection() {
  if (!requester_) return;
  std::shared_ptr<IpcRequester> dropped = std::move(requester_);
  requester_.reset();
  dropped->connection()->close();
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
  std::shared_ptr<IpcRequester> requester = makeConnection();
  if (!requester) {
    done(std::nullopt);
    return;
  }
  std::weak_ptr<IpcRequester> used = requester;
  requester->request(method, std::move(args), timeLimit.value_or(setup_.answerTimeLimit), nullptr,
                     [self = self_, used, done = std::move(done)](IpcRequester::Outcome outcome) mutable {
                       // Handles are never part of these replies; only the kind and the value cross over.
                       postToMain([self, used, done = std::move(done), kind = outcome.kind,
                                   reply = std::move(outcome.reply)]() mutable {
                         DNSHelperClient* client = self->data();
                         if (!client) return;
                         if (kind == IpcRequester::Outcome::Kind::replied) {
                           done(std::move(reply));
                           return;
                         }
                         const char* why = kind == IpcRequester::Outcome::Kind::timedOut ? "no answer in time"
                                           : kind == IpcRequester::Outcome::Kind::closed
                                               ? "the connection closed"
                                               : "the message could not be sent";
                         client->log_.error(std::string("helper call failed: ") + why);
                         // A daemon that stopped answering gets a fresh connection with the next message.
                         if (kind == IpcRequester::Outcome::Kind::timedOut && client->requester_ &&
                             client->requester_ == used.lock()) {
                           client->dropConnection();
                         }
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
