#include "corvane/platform/linux/IpcRequester.hpp"

#include <utility>

namespace corvane {

IpcRequester::IpcRequester(IpcConnectionPtr connection, SchedulerPtr timers)
    : connection_(std::move(connection)), timers_(std::move(timers)) {}

std::shared_ptr<IpcRequester> IpcRequester::create(IpcConnectionPtr connection, SchedulerPtr timers) {
  return std::shared_ptr<IpcRequester>(new IpcRequester(std::move(connection), std::move(timers)));
}

std::shared_ptr<IpcRequester> IpcRequester::start(IpcConnectionPtr connection, SchedulerPtr timers,
                                                  IpcConnection::Handlers others) {
  auto requester = create(connection, std::move(timers));
  // The handlers hold the requester until the connection has closed and let them go.
  connection->start(IpcConnection::Handlers{[requester, message = std::move(others.message)](IpcMessage frame) {
                                              if (requester->handleMessage(frame)) return;
                                              if (message) message(std::move(frame));
                                            },
                                            [requester, closed = std::move(others.closed)](IpcCloseReason reason) {
                                              requester->connectionClosed();
                                              if (closed) closed(reason);
                                            }});
  return requester;
}

void IpcRequester::request(std::string_view method, json::Value args, std::chrono::nanoseconds timeout,
                           json::Value neutral, Completion done, std::span<const int> files) {
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      completeLater(Outcome::Kind::closed, std::move(neutral), std::move(done));
      return;
    }
    id = nextId_++;
    pending_.emplace(id, Pending{neutral, std::move(done), 0});
  }
  // The timer is set before sending, so a reply can never find its request without one; and the
  // request is listed before sending, so a fast reply finds it.
  const Scheduler::TimerId timer = timers_->scheduleAfter(timeout, [weak = weak_from_this(), id] {
    if (auto self = weak.lock()) self->complete(id, Outcome::Kind::timedOut, nullptr, {});
  });
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it != pending_.end()) it->second.timer = timer;
  }
  json::Value frame = json::Value::object();
  frame["id"] = id;
  frame["method"] = std::string(method);
  frame["args"] = std::move(args);
  const IpcSendStatus sent = connection_->send(frame, files);
  if (sent == IpcSendStatus::queued) return;

  Pending failed;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;  // completed meanwhile (the connection closed)
    failed = std::move(it->second);
    pending_.erase(it);
  }
  timers_->cancel(failed.timer);
  completeLater(sent == IpcSendStatus::closed ? Outcome::Kind::closed : Outcome::Kind::notSent,
                std::move(failed.neutral), std::move(failed.done));
}

bool IpcRequester::handleMessage(IpcMessage& message) {
  const json::Value& body = message.body;
  auto reply = body.find("reply");
  if (reply == body.end()) return false;
  auto id = body.find("id");
  if (id == body.end() || !id->is_number_unsigned()) return true;  // no request of ours: ignored
  complete(id->get<std::uint64_t>(), Outcome::Kind::replied, std::move(*reply), std::move(message.files));
  return true;
}

void IpcRequester::connectionClosed() {
  std::map<std::uint64_t, Pending> ended;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ended.swap(pending_);
  }
  for (auto& [id, pending] : ended) {
    timers_->cancel(pending.timer);
    if (pending.done) pending.done(Outcome{Outcome::Kind::closed, std::move(pending.neutral), {}});
  }
}

std::size_t IpcRequester::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void IpcRequester::complete(std::uint64_t id, Outcome::Kind kind, json::Value reply, std::vector<IpcFileHandle> files) {
  Pending found;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    found = std::move(it->second);
    pending_.erase(it);
  }
  if (kind != Outcome::Kind::timedOut) timers_->cancel(found.timer);
  if (kind != Outcome::Kind::replied) reply = std::move(found.neutral);
  if (found.done) found.done(Outcome{kind, std::move(reply), std::move(files)});
}

void IpcRequester::completeLater(Outcome::Kind kind, json::Value neutral, Completion done) {
  timers_->post([kind, neutral = std::move(neutral), done = std::move(done)]() mutable {
    if (done) done(Outcome{kind, std::move(neutral), {}});
  });
}

}  // namespace corvane
