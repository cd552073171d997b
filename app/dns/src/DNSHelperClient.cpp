#include "corvane/app/dns/DNSHelperClient.hpp"

#include <QCoreApplication>
#include <QMetaObject>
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
      authorizedAnswerTimeLimit_(setup.authorizedAnswerTimeLimit),
      self_(std::make_shared<QPointer<DNSHelperClient>>(this)),
      core_({setup,
             {serviceName, setup.socketPath, setup.serverPolicy, "corvane.dnshelper", watchdogEvents(self_)},
             postToMain,
             Logger("quillot.corvane", "dnshelper"),
             missingMessage,
             [this] { Q_EMIT stateChanged(); },
             [this] { Q_EMIT isWorkingChanged(); }}) {}

DNSHelperClient::~DNSHelperClient() {
  // Pushed events already posted find the client gone.
  *self_ = nullptr;
}

void DNSHelperClient::refreshStatus(std::function<void()> then) { core_.readState(std::move(then)); }

void DNSHelperClient::registerHelper(std::function<void()> done) {
  core_.switchRegistration(true, State::Kind::enabled, std::move(done));
}

void DNSHelperClient::unregisterHelper(std::function<void()> done) {
  core_.dropConnection();
  core_.switchRegistration(false, State::Kind::notRegistered, std::move(done));
}

void DNSHelperClient::call(const char* method, json::Value args, DataHandler done,
                           std::optional<std::chrono::nanoseconds> timeLimit) {
  core_.call(method, std::move(args), timeLimit.value_or(core_.setup().answerTimeLimit), std::move(done));
}

void DNSHelperClient::perform(const char* method, json::Value args, ReplyHandler done,
                              std::optional<std::chrono::nanoseconds> timeLimit) {
  core_.perform<DNSHelperReply>(method, std::move(args), timeLimit.value_or(core_.setup().answerTimeLimit),
                                {unreadableMessage, notAnsweredMessage, notInstalledMessage}, std::move(done));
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
          authorizedAnswerTimeLimit_);
}

void DNSHelperClient::restoreHostsBackup(const std::string& name, const std::string& expectedDigest,
                                         ReplyHandler done) {
  perform("restoreHostsBackup:expectedDigest:withReply:", json::Value::array({name, expectedDigest}), std::move(done),
          authorizedAnswerTimeLimit_);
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
