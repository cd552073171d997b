#include "corvane/platform/linux/HelperConnection.hpp"

#include <thread>
#include <utility>

#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {

void HelperClientSetup::runInBackground(std::function<void()> work) const {
  if (background) {
    background(std::move(work));
    return;
  }
  std::thread(std::move(work)).detach();
}

std::string HelperConnection::Outcome::why() const {
  switch (kind) {
    case Kind::replied: return "it answered";
    case Kind::closed: return "the connection closed";
    case Kind::timedOut: return "no answer in time";
    case Kind::notSent: return "the message could not be sent";
    case Kind::notConnected: return failure.empty() ? "no connection" : failure;
  }
  return "no connection";
}

bool HelperConnection::Held::forget(const std::shared_ptr<IpcRequester>& which) {
  std::shared_ptr<IpcRequester> dropped;
  {
    std::lock_guard lock(mutex);
    if (!requester || requester != which) return false;
    dropped = std::move(requester);
    requester.reset();
  }
  dropped->connection()->close();
  return true;
}

HelperConnection::HelperConnection(Options options) : options_(std::move(options)) {}

HelperConnection::~HelperConnection() {
  // Pending requests complete as closed on the loop while it stops.
  drop();
  loop_.reset();
  timers_.reset();
}

bool HelperConnection::isConnected() const {
  std::lock_guard lock(held_->mutex);
  return held_->requester != nullptr;
}

void HelperConnection::drop() {
  std::shared_ptr<IpcRequester> current;
  {
    std::lock_guard lock(held_->mutex);
    current = held_->requester;
  }
  if (current) held_->forget(current);
}

std::shared_ptr<IpcRequester> HelperConnection::connection(std::string& failure) {
  {
    std::lock_guard lock(held_->mutex);
    if (held_->requester) return held_->requester;
  }
  if (!loop_) loop_ = std::make_unique<IpcLoop>(options_.threadName);
  if (!timers_) timers_ = std::make_shared<ThreadScheduler>(options_.threadName + ".timers");
  IpcClient ipc(*loop_, options_.serverPolicy);
  auto connected = options_.socketPath ? ipc.connectAt(*options_.socketPath) : ipc.connect(options_.serviceName);
  if (!connected) {
    failure = connected.error().message;
    return nullptr;
  }
  // Filled once the requester exists, so the closing knows which connection it was.
  auto made = std::make_shared<std::weak_ptr<IpcRequester>>();
  IpcConnection::Handlers others;
  others.message = options_.onEvent ? options_.onEvent : [](IpcMessage) {};
  others.closed = [held = std::weak_ptr<Held>(held_), made](IpcCloseReason) {
    // Only the connection that closed is forgotten; a newer one stays.
    if (const std::shared_ptr<Held> h = held.lock()) h->forget(made->lock());
  };
  std::shared_ptr<IpcRequester> requester = IpcRequester::start(std::move(*connected), timers_, std::move(others));
  *made = requester;
  std::lock_guard lock(held_->mutex);
  held_->requester = requester;
  return requester;
}

void HelperConnection::request(const std::string& method, json::Value args, std::chrono::nanoseconds timeLimit,
                               Completion done) {
  std::string failure;
  std::shared_ptr<IpcRequester> requester = connection(failure);
  if (!requester) {
    done({Outcome::Kind::notConnected, std::nullopt, std::move(failure)});
    return;
  }
  std::weak_ptr<IpcRequester> used = requester;
  requester->request(method, std::move(args), timeLimit, nullptr,
                     [held = std::weak_ptr<Held>(held_), used, done = std::move(done)](IpcRequester::Outcome outcome) {
                       using From = IpcRequester::Outcome::Kind;
                       switch (outcome.kind) {
                         case From::replied: done({Outcome::Kind::replied, std::move(outcome.reply), {}}); return;
                         case From::closed: done({Outcome::Kind::closed, std::nullopt, {}}); return;
                         case From::notSent: done({Outcome::Kind::notSent, std::nullopt, {}}); return;
                         case From::timedOut: break;
                       }
                       // A daemon that stopped answering gets a fresh connection with the next request.
                       if (const std::shared_ptr<Held> h = held.lock()) h->forget(used.lock());
                       done({Outcome::Kind::timedOut, std::nullopt, {}});
                     });
}

}  // namespace corvane
