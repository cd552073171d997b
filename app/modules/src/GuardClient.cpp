#include "corvane/app/modules/GuardClient.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {
namespace {

constexpr const char* eventsPush = "guardEvents:";
constexpr const char* statusPush = "guardStatus:";

void postToMain(std::function<void()> task) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

std::optional<json::Value> encoded(const GuardConfig& config) {
  json::Result<json::Value> value = json::encode([&] { return json::to(config); });
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace

GuardClient::Setup GuardClient::installedSetup() {
  Setup setup;
  if (auto ownUser = IpcPeerPolicy::ownUserServerFromEnvironment("CORVANE_APP_TRUST_UID")) {
    setup.serverPolicy = *ownUser;
  }
  return setup;
}

GuardClient::GuardClient(ProcessGuardCenter* center, Setup setup, QObject* parent)
    : QObject(parent), center_(center), setup_(std::move(setup)), self_(std::make_shared<QPointer<GuardClient>>(this)) {
  retry_.setSingleShot(true);
  retry_.setInterval(setup_.reconnectInterval);
  connect(&retry_, &QTimer::timeout, this, &GuardClient::follow);
  if (!center_) return;
  connect(center_, &ModuleActivity::activeChanged, this, &GuardClient::follow);
  connect(center_, &ProcessGuardCenter::releaseRequested, this, &GuardClient::release);
  // Every edit goes to the guard as it is made.
  connect(center_, &ProcessGuardCenter::configChanged, this, &GuardClient::sendConfig);
  follow();
}

GuardClient::~GuardClient() {
  *self_ = nullptr;
  disconnect();
  loop_.reset();
  timers_.reset();
}

void GuardClient::onMain(std::function<void(GuardClient&)> step) {
  postToMain([self = self_, step = std::move(step)] {
    if (GuardClient* client = self->data()) step(*client);
  });
}

void GuardClient::follow() {
  if (!center_ || center_->isDemo() || releasing_) return;
  if (!center_->isActive()) {
    retry_.stop();
    disconnect();
    center_->setConnected(false);
    return;
  }
  if (!requester_) connectNow();
}

void GuardClient::release() {
  retry_.stop();
  if (!center_ || center_->isDemo() || releasing_) return;
  std::optional<json::Value> off = encoded(center_->configForGuard());
  if (!registered_ || !off) {
    released();
    return;
  }
  releasing_ = true;
  call("updateConfig:withReply:", json::Value::array({std::move(*off)}), setup_.authorizedAnswerTimeLimit,
       [this](std::optional<json::Value> data) {
         if (data && *data == json::Value(true)) {
           log_.info("the guard took mode off");
         } else {
           log_.notice("the guard did not take mode off; its unit is stopped all the same");
         }
         releasing_ = false;
         released();
       });
}

void GuardClient::released() {
  disconnect();
  if (!center_) return;
  center_->setConnected(false);
  center_->guardReleased();
  // Switched on again while the guard was told Off: linked again.
  follow();
}

void GuardClient::connectNow() {
  if (!loop_) loop_ = std::make_unique<IpcLoop>("corvane.guard");
  if (!timers_) timers_ = std::make_shared<ThreadScheduler>("corvane.guard.timers");
  IpcClient ipc(*loop_, setup_.serverPolicy);
  auto connection = setup_.socketPath ? ipc.connectAt(*setup_.socketPath) : ipc.connect(serviceName);
  if (!connection) {
    log_.error("the guard could not be reached: " + connection.error().message);
    retry_.start();
    return;
  }
  auto holder = std::make_shared<std::weak_ptr<IpcRequester>>();
  IpcConnection::Handlers others;
  others.message = [self = self_](IpcMessage message) {
    const json::Value& body = message.body;
    const auto event = body.find("event");
    const auto args = body.find("args");
    if (event == body.end() || !event->is_string() || args == body.end() || !args->is_array() || args->size() != 1) {
      return;
    }
    const std::string name = event->get<std::string>();
    if (name == eventsPush) {
      json::Result<std::vector<GuardEvent>> batch = json::listFrom<GuardEvent>((*args)[0]);
      if (!batch) return;
      postToMain([self, batch = std::move(*batch)] {
        GuardClient* client = self->data();
        if (client && client->registered_ && client->center_) client->center_->receiveEvents(batch);
      });
    } else if (name == statusPush) {
      json::Result<GuardStatus> status = json::from<GuardStatus>((*args)[0]);
      if (!status) return;
      postToMain([self, status = std::move(*status)] {
        GuardClient* client = self->data();
        if (client && client->registered_ && client->center_) client->center_->receiveStatus(status);
      });
    }
  };
  others.closed = [self = self_, holder](IpcCloseReason) {
    postToMain([self, holder] {
      GuardClient* client = self->data();
      // Only the connection that closed counts; a newer one stays.
      if (client && client->requester_ && client->requester_ == holder->lock()) client->linkLost();
    });
  };
  requester_ = IpcRequester::start(std::move(*connection), timers_, std::move(others));
  *holder = requester_;

  call("registerWithReply:", json::Value::array(), setup_.answerTimeLimit, [this](std::optional<json::Value> data) {
    if (!data || *data != json::Value(true)) {
      log_.error("the guard did not take the registration");
      linkLost();
      return;
    }
    registered_ = true;
    if (center_) center_->setConnected(true);
    call("fetchStatusWithReply:", json::Value::array(), setup_.answerTimeLimit,
         [this](std::optional<json::Value> data) {
           if (!data || !center_) return;
           if (json::Result<GuardStatus> status = json::from<GuardStatus>(*data)) center_->receiveStatus(*status);
         });
    call("fetchRecentEventsWithReply:", json::Value::array(), setup_.answerTimeLimit,
         [this](std::optional<json::Value> data) {
           if (!data || !center_) return;
           if (auto events = json::listFrom<GuardEvent>(*data)) center_->applyFetchedEvents(*events);
         });
    call("fetchConfigWithReply:", json::Value::array(), setup_.answerTimeLimit,
         [this](std::optional<json::Value> data) {
           if (!data) return;
           if (json::Result<GuardConfig> config = json::from<GuardConfig>(*data)) inForce_ = std::move(*config);
           // Switching on sends the user's configuration.
           sendConfig();
         });
  });
}

void GuardClient::call(const char* method, json::Value args, std::chrono::nanoseconds timeLimit, DataHandler done) {
  if (!requester_) {
    done(std::nullopt);
    return;
  }
  requester_->request(
      method, std::move(args), timeLimit, nullptr,
      [self = self_, done = std::move(done)](IpcRequester::Outcome outcome) mutable {
        postToMain([self, done = std::move(done), kind = outcome.kind, reply = std::move(outcome.reply)]() mutable {
          if (!self->data()) return;
          if (kind == IpcRequester::Outcome::Kind::replied) {
            done(std::move(reply));
          } else {
            done(std::nullopt);
          }
        });
      });
}

void GuardClient::sendConfig() {
  if (!registered_ || !center_ || releasing_) return;
  const GuardConfig config = center_->config();
  if (inForce_ && *inForce_ == config) return;
  std::optional<json::Value> value = encoded(config);
  if (!value) return;
  call("updateConfig:withReply:", json::Value::array({std::move(*value)}), setup_.authorizedAnswerTimeLimit,
       [this, config](std::optional<json::Value> data) {
         const bool taken = data && *data == json::Value(true);
         if (taken) {
           inForce_ = config;
         } else if (data) {
           ++refusals_;
           log_.notice("the guard kept its configuration");
           // The centre shows what is in force, not an edit the guard never took.
           call("fetchConfigWithReply:", json::Value::array(), setup_.answerTimeLimit,
                [this](std::optional<json::Value> data) {
                  if (!data || !center_) return;
                  json::Result<GuardConfig> config = json::from<GuardConfig>(*data);
                  if (!config) return;
                  inForce_ = *config;
                  center_->takeGuardConfig(*config);
                });
         }
         Q_EMIT configAnswered(taken);
       });
}

void GuardClient::linkLost() {
  // A release in flight hears of the loss through its own answer.
  if (releasing_) return;
  const bool was = registered_ || requester_;
  disconnect();
  if (was && center_) center_->setConnected(false);
  if (center_ && center_->isActive() && !center_->isDemo()) retry_.start();
}

void GuardClient::disconnect() {
  registered_ = false;
  inForce_.reset();
  if (!requester_) return;
  std::shared_ptr<IpcRequester> dropped = std::move(requester_);
  requester_.reset();
  dropped->connection()->close();
}

}  // namespace corvane
