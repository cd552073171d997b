#include "corvane/throttlehelper/ThrottleHelperServer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/throttlehelper/ThrottleReach.hpp"

namespace corvane {
namespace {

constexpr const char* productTeam = "QJ2HV6TW3Z";

// A reply record as the frame's value; null (the empty reply) when it cannot be written.
template <class T>
json::Value replyValue(const T& record) {
  json::Result<json::Value> value = json::encode([&] { return json::to(record); });
  return value ? *value : json::Value(nullptr);
}

// The one sentence the application shows where the helper's failures go.
std::string othersRefusal(const CheckedIpcService::Refusal& refusal) {
  return refusal.unavailable
             ? "The bandwidth limits were not applied: they slow other users' traffic on this computer too, and the "
               "system could not ask for the owner's authorization."
             : "The bandwidth limits were not applied: they slow other users' traffic on this computer too, and the "
               "change was not authorized.";
}

constexpr const char* planChanged =
    "The bandwidth limits were not applied: the limits in force changed while they waited for authorization. "
    "Send them again.";

}  // namespace

bool isThrottleClient(const CodeIdentity& code) {
  if (code.teamIdentifier != productTeam || !code.signingIdentifier) return false;
  return *code.signingIdentifier == "quillot.corvane" || *code.signingIdentifier == "quillot.corvane.throttle.app";
}

std::shared_ptr<ThrottleHelperServer> ThrottleHelperServer::create(Options options) {
  if (!options.service || !options.strand) {
    throw std::invalid_argument("ThrottleHelperServer needs a service and a work strand.");
  }
  auto server = std::shared_ptr<ThrottleHelperServer>(new ThrottleHelperServer(std::move(options)));
  server->ipc_ =
      CheckedIpcService::createFor(server, server->options_, "quillot.corvane.throttle.ipc", "quillot.corvane.throttle",
                                   isThrottleClient, &ThrottleHelperServer::serve);
  return server;
}

ThrottleHelperServer::ThrottleHelperServer(Options options) : options_(std::move(options)) {}

ThrottleHelperServer::~ThrottleHelperServer() { stop(); }

std::expected<void, IpcError> ThrottleHelperServer::start() { return ipc_->start(); }

void ThrottleHelperServer::stop() {
  if (ipc_) ipc_->stop();
}

void ThrottleHelperServer::serve(const IpcConnectionPtr& connection, const json::Value& frame) {
  // A change waits behind the connection's plan that waits for its authorization, so the last one
  // sent is the one in force; the status is answered meanwhile.
  const ThrottleRequest::Call call = ThrottleRequest::decode(frame).call;
  if (!std::holds_alternative<ThrottleRequest::Apply>(call) && !std::holds_alternative<ThrottleRequest::Clear>(call)) {
    serveInOrder(connection, frame);
    return;
  }
  std::weak_ptr<ThrottleHelperServer> weak = weak_from_this();
  ipc_->inOrder(connection, [weak, connection, frame] {
    if (auto self = weak.lock()) self->serveInOrder(connection, frame);
  });
}

void ThrottleHelperServer::applyJudged(const IpcConnectionPtr& connection, ThrottlePlan plan,
                                       std::function<void(json::Value)> answer) {
  ThrottleHelperService* service = options_.service;
  const ThrottlePlan inForce = service->state().plan;
  const std::optional<std::string> more = shapesMoreThanInForce(inForce, plan);
  if (!more || connection->peer().uid == 0) {
    answer(replyValue(service->apply(plan)));
    ipc_->release(connection);
    return;
  }
  log_.notice("plan slows more than the one in force (" + *more + ")");
  const WorkStrand strand = options_.strand;
  ipc_->authorize(connection, helperWeakeningAction,
                  [log = log_, strand, service, inForce, plan = std::move(plan),
                   answer = std::move(answer)](std::optional<CheckedIpcService::Refusal> refused) {
                    if (refused) {
                      log.notice("plan refused: " + escapedForLog(refused->reason));
                      answer(replyValue(ThrottleHelperReply::failure(othersRefusal(*refused))));
                      return;
                    }
                    strand([service, inForce, plan, answer] {
                      if (!(service->state().plan == inForce)) {
                        answer(replyValue(ThrottleHelperReply::failure(planChanged)));
                        return;
                      }
                      answer(replyValue(service->apply(plan)));
                    });
                  });
}

void ThrottleHelperServer::serveInOrder(const IpcConnectionPtr& connection, const json::Value& frame) {
  ThrottleRequest request = ThrottleRequest::decode(frame);
  if (!request.id) return;
  const std::int64_t id = *request.id;
  auto answer = [connection, id](json::Value reply) { CheckedIpcService::answer(*connection, id, std::move(reply)); };
  ThrottleHelperService* service = options_.service;
  std::visit(
      [&](auto& call) {
        using Call = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<Call, ThrottleRequest::Hello>) {
          answer(1);
        } else if constexpr (std::is_same_v<Call, ThrottleRequest::Apply>) {
          if (!call.plan) {
            // Malformed: the service is not touched, so its status stays as it was.
            answer(replyValue(ThrottleHelperReply::failure(std::string(throttle_messages::malformedPlan))));
            return;
          }
          // Judged on the strand, against the plan in force there; the connection's later requests wait.
          ipc_->hold(connection);
          std::weak_ptr<ThrottleHelperServer> weak = weak_from_this();
          options_.strand([weak, connection, answer, plan = std::move(*call.plan)] {
            if (auto self = weak.lock()) self->applyJudged(connection, plan, answer);
          });
        } else if constexpr (std::is_same_v<Call, ThrottleRequest::Clear>) {
          options_.strand([service, answer] { answer(replyValue(service->clear())); });
        } else if constexpr (std::is_same_v<Call, ThrottleRequest::FetchStatus>) {
          options_.strand([service, answer] { answer(replyValue(service->status())); });
        } else {
          log_.error("unknown request " + escapedForLog(call.method) + " answered with nothing");
          answer(nullptr);
        }
      },
      request.call);
}

}  // namespace corvane
