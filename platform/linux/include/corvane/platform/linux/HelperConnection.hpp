#pragma once
// The one way a client reaches a helper daemon's socket: a connection made on the first request
// and again after it drops, each request bounded by a time limit, and a daemon that leaves a
// request unanswered past it dropped so the next request starts afresh. Every request completes
// exactly once, with the reply or with no data, so a silent daemon never leaves a caller waiting.
//
// Threads: request() and drop() from the owner's thread (the application's main thread);
// completions and other frames run on the connection's loop thread or its timer thread, and the
// owner moves them where it needs them. The held connection is guarded, so a closing seen on the
// loop thread and a request on the owner's thread never race.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/linux/HelperRegistration.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"

namespace corvane {

class IpcLoop;
class IpcRequester;
class ThreadScheduler;

// What the application's client of a helper daemon is set up with.
struct HelperClientSetup {
  bool isDemo = false;
  // None: this copy has no daemon (unavailable).
  HelperRegistrationPtr registration;
  // The daemon's socket; none: the service's socket in the run folder.
  std::optional<std::filesystem::path> socketPath;
  // Who may answer: root running the installed daemon, unless a test widens it to its own user.
  IpcPeerPolicy serverPolicy;
  std::chrono::nanoseconds answerTimeLimit = std::chrono::seconds(30);
  // Runs registration changes (which may wait for a password) away from the main thread; none:
  // a thread of their own.
  std::function<void(std::function<void()>)> background;

  // Runs `work` as `background` says.
  void runInBackground(std::function<void()> work) const;
};

class HelperConnection {
 public:
  struct Options {
    // The service whose socket is in the run folder ("quillot.corvane.throttle").
    std::string serviceName;
    // A test's own socket in place of the service's.
    std::optional<std::filesystem::path> socketPath;
    // Who may answer: root running the installed helper, unless a test widens it.
    IpcPeerPolicy serverPolicy;
    // Names the loop and timer threads.
    std::string threadName;
    // Every frame that is not a reply (a pushed event); on the loop thread.
    std::function<void(IpcMessage)> onEvent;
  };

  struct Outcome {
    enum class Kind { replied, closed, timedOut, notSent, notConnected };
    Kind kind;
    // The reply when it came.
    std::optional<json::Value> reply;
    // notConnected: the connection's error sentence.
    std::string failure;
    // Why no reply came, for the log: "no answer in time", "the connection closed"...
    std::string why() const;
  };
  using Completion = std::function<void(Outcome)>;

  explicit HelperConnection(Options options);
  ~HelperConnection();
  HelperConnection(const HelperConnection&) = delete;
  HelperConnection& operator=(const HelperConnection&) = delete;

  // Sends `method` with `args`, connecting first when no connection is held. `done` runs once on
  // the loop or timer thread (never inside this call, except with notConnected, which runs here).
  void request(const std::string& method, json::Value args, std::chrono::nanoseconds timeLimit, Completion done);
  // Closes the held connection; its pending requests complete as closed.
  void drop();
  bool isConnected() const;

 private:
  // The held connection, shared with the loop's callbacks, which may outlive this object.
  struct Held {
    std::mutex mutex;
    std::shared_ptr<IpcRequester> requester;
    // Forgets `which` if it is still the one held; true when it was.
    bool forget(const std::shared_ptr<IpcRequester>& which);
  };

  // The held connection, or a new one; none with the reason in `failure`.
  std::shared_ptr<IpcRequester> connection(std::string& failure);

  Options options_;
  std::unique_ptr<IpcLoop> loop_;
  std::shared_ptr<ThreadScheduler> timers_;
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace corvane
