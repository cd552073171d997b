#pragma once
// Requests with replies over one IPC connection: {"id": n, "method": m, "args": [...]} out,
// {"id": n, "reply": v} back. Every request completes exactly once: with its reply, or with the
// neutral value its caller gave when the connection closes, the time-out passes or it cannot be
// sent. Replies to unknown ids (timed out, or meant for an earlier connection) are ignored.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"

namespace corvane {

class IpcRequester : public std::enable_shared_from_this<IpcRequester> {
 public:
  struct Outcome {
    enum class Kind { replied, closed, timedOut, notSent };
    Kind kind;
    // The reply, or the request's neutral value.
    json::Value reply;
    // Handles that came with the reply.
    std::vector<IpcFileHandle> files;
  };
  // Runs on the loop's thread for replies and closing, on the scheduler for time-outs and for
  // requests that could not be sent (never inside request()).
  using Completion = std::function<void(Outcome)>;

  // Time-outs run on `timers`. The owner routes the connection's frames and its closing here.
  static std::shared_ptr<IpcRequester> create(IpcConnectionPtr connection, SchedulerPtr timers);
  // Starts `connection` with replies routed to a new requester and every other frame, and the
  // closing (after the pending requests completed), passed on to `others`.
  static std::shared_ptr<IpcRequester> start(IpcConnectionPtr connection, SchedulerPtr timers,
                                             IpcConnection::Handlers others);

  void request(std::string_view method, json::Value args, std::chrono::nanoseconds timeout, json::Value neutral,
               Completion done, std::span<const int> files = {});

  // A reply frame ({"reply": ...}) is taken, true; any other frame is left to the caller, false.
  bool handleMessage(IpcMessage& message);
  // Completes every pending request as closed; requests made later complete the same way.
  void connectionClosed();

  std::size_t pendingCount() const;
  const IpcConnectionPtr& connection() const { return connection_; }

 private:
  struct Pending {
    json::Value neutral;
    Completion done;
    Scheduler::TimerId timer = 0;
  };

  IpcRequester(IpcConnectionPtr connection, SchedulerPtr timers);
  void complete(std::uint64_t id, Outcome::Kind kind, json::Value reply, std::vector<IpcFileHandle> files);
  void completeLater(Outcome::Kind kind, json::Value neutral, Completion done);

  IpcConnectionPtr connection_;
  SchedulerPtr timers_;
  mutable std::mutex mutex_;
  std::uint64_t nextId_ = 1;
  bool closed_ = false;
  std::map<std::uint64_t, Pending> pending_;
};

}  // namespace corvane
