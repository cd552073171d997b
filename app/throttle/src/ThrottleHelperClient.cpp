#include "corvane/app/throttle/ThrottleHelperClient.hpp"

#include <QCoreApplication>
#include <QMetaObject>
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
      core_({setup,
             {serviceName, setup.socketPath, setup.serverPolicy, "corvane.throttlehelper", {}},
             onMainThread,
             Logger("quillot.corvane", "throttlehelper"),
             missingMessage,
             [this] { Q_EMIT stateChanged(); },
             [this] { Q_EMIT isWorkingChanged(); }}) {}

ThrottleHelperClient::~ThrottleHelperClient() = default;

void ThrottleHelperClient::refresh() { core_.readState({}); }

void ThrottleHelperClient::readState(std::function<void()> then) { core_.readState(std::move(then)); }

void ThrottleHelperClient::registerHelper(std::function<void()> done) {
  core_.switchRegistration(true, State::Kind::enabled, std::move(done));
}

void ThrottleHelperClient::perform(const char* method, json::Value args, ReplyHandler done) {
  core_.perform<ThrottleHelperReply>(method, std::move(args), core_.setup().answerTimeLimit,
                                     {unreadableMessage, notAnsweredMessage, notInstalledMessage, true},
                                     std::move(done));
}

void ThrottleHelperClient::fetchStatus(std::function<void(std::optional<ThrottleHelperStatus>)> done) {
  core_.call("fetchStatusWithReply:", json::Value::array(), core_.setup().answerTimeLimit,
             [done = std::move(done)](std::optional<json::Value> data) {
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
