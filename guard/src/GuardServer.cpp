#include "corvane/guard/GuardServer.hpp"

#include <stdexcept>
#include <utility>

#include "corvane/guard/GuardConfigChange.hpp"

namespace corvane {
namespace {

json::Value recordValue(const auto& record) {
  json::Result<json::Value> value = json::encode([&] { return json::to(record); });
  return value ? *value : json::Value(nullptr);
}

json::Value eventsValue(const std::vector<GuardEvent>& events) {
  json::Result<json::Value> value =
      json::encode([&] { return json::writeRecords(events, json::DateForm::referenceSeconds); });
  return value ? *value : json::Value::array();
}

}  // namespace

bool isGuardClient(const CodeIdentity& code) {
  if (code.teamIdentifier != guardOwnTeamID || !code.signingIdentifier) return false;
  return *code.signingIdentifier == "quillot.corvane" || *code.signingIdentifier == "corvanectl";
}

std::shared_ptr<GuardServer> GuardServer::create(Options options) {
  if (!options.status || !options.config || !options.apply || !options.recentEvents) {
    throw std::invalid_argument("GuardServer needs its status, configuration and events.");
  }
  auto server = std::shared_ptr<GuardServer>(new GuardServer(std::move(options)));
  server->ipc_ = CheckedIpcService::createFor(server, server->options_, "quillot.corvane.guard.ipc",
                                              "quillot.corvane.guard", isGuardClient, &GuardServer::serve);
  return server;
}

GuardServer::GuardServer(Options options) : options_(std::move(options)) {}

GuardServer::~GuardServer() { stop(); }

std::expected<void, IpcError> GuardServer::start() { return ipc_->start(); }

void GuardServer::stop() {
  if (ipc_) ipc_->stop();
}

void GuardServer::serve(const IpcConnectionPtr& connection, const json::Value& frame) {
  if (!frame.is_object()) return;
  const auto idField = frame.find("id");
  const auto methodField = frame.find("method");
  if (idField == frame.end() || !idField->is_number_integer() || methodField == frame.end() ||
      !methodField->is_string()) {
    return;
  }
  const std::int64_t id = idField->get<std::int64_t>();
  const std::string method = methodField->get<std::string>();
  const json::Value args = frame.contains("args") ? frame["args"] : json::Value::array();
  std::weak_ptr<GuardServer> weak = weak_from_this();
  // In the order sent, behind a change that waits for its authorization.
  ipc_->inOrder(connection, [weak, connection, id, method, args] {
    auto self = weak.lock();
    if (!self) return;
    auto answer = [&](json::Value reply) { CheckedIpcService::answer(*connection, id, std::move(reply)); };
    if (method == "registerWithReply:") {
      {
        std::lock_guard lock(self->clientsLock_);
        std::erase_if(self->clients_, [](const std::weak_ptr<IpcConnection>& c) { return c.expired(); });
        self->clients_.push_back(connection);
      }
      self->log_.info("client registered, pid " + std::to_string(connection->peer().pid));
      answer(connection->isOpen());
    } else if (method == "fetchStatusWithReply:") {
      answer(recordValue(self->options_.status()));
    } else if (method == "fetchConfigWithReply:") {
      answer(recordValue(self->options_.config()));
    } else if (method == "fetchRecentEventsWithReply:") {
      answer(eventsValue(self->options_.recentEvents()));
    } else if (method == "updateConfig:withReply:") {
      self->update(connection, id, args);
    } else {
      self->log_.error("unknown request " + escapedForLog(method) + " answered with nothing");
      answer(nullptr);
    }
  });
}

void GuardServer::update(const IpcConnectionPtr& connection, std::int64_t id, const json::Value& args) {
  auto answer = [connection, id](bool ok) { CheckedIpcService::answer(*connection, id, ok); };
  if (!args.is_array() || args.size() != 1) {
    answer(false);
    return;
  }
  json::Result<GuardConfig> next = json::from<GuardConfig>(args[0]);
  if (!next) {
    log_.notice("configuration refused: " + escapedForLog(next.error().message));
    answer(false);
    return;
  }
  const GuardConfig inForce = options_.config();
  auto take = [weak = weak_from_this(), answer, inForce](const GuardConfig& config) {
    auto self = weak.lock();
    if (!self) return;
    const bool modeChanged = config.mode != self->options_.config().mode;
    answer(self->options_.apply(config));
    if (modeChanged) self->pushStatus();
  };
  const std::optional<std::string> weaker = weakeningIn(inForce, *next);
  if (!weaker || connection->peer().uid == 0) {
    take(*next);
    return;
  }
  log_.notice("configuration lets more through (" + escapedForLog(*weaker) + ")");
  ipc_->authorize(connection, helperWeakeningAction,
                  [log = log_, answer, take, config = std::move(*next)](std::optional<CheckedIpcService::Refusal> no) {
                    if (no) {
                      log.notice("configuration refused: " + escapedForLog(no->reason));
                      answer(false);
                      return;
                    }
                    take(config);
                  });
}

void GuardServer::sendToClients(const json::Value& frame) {
  std::vector<IpcConnectionPtr> alive;
  {
    std::lock_guard lock(clientsLock_);
    std::erase_if(clients_, [](const std::weak_ptr<IpcConnection>& c) { return c.expired(); });
    for (const auto& client : clients_) {
      if (IpcConnectionPtr connection = client.lock()) alive.push_back(std::move(connection));
    }
  }
  for (const IpcConnectionPtr& connection : alive) connection->send(frame);
}

void GuardServer::pushEvents(const std::vector<GuardEvent>& batch) {
  if (batch.empty()) return;
  sendToClients(json::Value{{"event", "guardEvents:"}, {"args", json::Value::array({eventsValue(batch)})}});
  pushStatus();
}

void GuardServer::pushStatus() {
  sendToClients(json::Value{{"event", "guardStatus:"}, {"args", json::Value::array({recordValue(options_.status())})}});
}

}  // namespace corvane
