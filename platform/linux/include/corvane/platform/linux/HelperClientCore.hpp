#pragma once
// What the application's clients of the helper daemons (the DNS helper's, the shaper's) share
// around the helpers' one connection: the unit's registration read on a worker, never on the
// owner's thread (`systemctl show` may take up to 10 s); a call sent only once a reading begun
// after it was asked says the daemon is enabled; registration changes away from the owner's thread
// (pkexec may wait for a password); and every completion handed back on the owner's thread through
// `post`, dropped when the core is gone by then.
//
// Threads: every member from the owner's thread (the application's main thread); `post` runs its
// task there later. Demo mode reads nothing and sends nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/HelperConnection.hpp"
#include "corvane/platform/linux/HelperRegistration.hpp"

namespace corvane {

class HelperClientCore {
 public:
  using Task = std::function<void()>;
  // Data back, or none when nothing came (not enabled, no connection, closed, timed out, demo).
  using DataHandler = std::function<void(std::optional<json::Value>)>;

  struct State {
    using Kind = HelperStateKind;
    Kind kind = Kind::notRegistered;
    // The sentence of unavailable.
    std::string message;
    bool operator==(const State&) const = default;
  };

  struct Options {
    HelperClientSetup setup;
    HelperConnection::Options connection;
    // Runs a task later on the owner's thread.
    std::function<void(Task)> post;
    Logger log{"quillot.corvane", "helper"};
    // The sentence of unavailable (this copy has no daemon, or no unit).
    std::string missingMessage;
    // After each change of the state and of isWorking, on the owner's thread.
    Task stateChanged;
    Task workingChanged;
  };

  explicit HelperClientCore(Options options);
  ~HelperClientCore();
  HelperClientCore(const HelperClientCore&) = delete;
  HelperClientCore& operator=(const HelperClientCore&) = delete;

  const State& state() const { return state_; }
  bool isWorking() const { return isWorking_; }
  bool isDemo() const { return options_.setup.isDemo; }
  bool isConnected() const { return connection_.isConnected(); }
  const HelperClientSetup& setup() const { return options_.setup; }

  // Reads the registration again; `then` runs on the owner's thread once the state holds a reading
  // begun after this call (at once in demo mode and for a copy without the daemon).
  void readState(Task then);
  // Switches the unit on or off away from the owner's thread, then reads the state again; `done`
  // once it holds that reading. A failure is logged; the caller sees the outcome in the state. Demo
  // mode: `demoKind` at once.
  void switchRegistration(bool enable, HelperStateKind demoKind, Task done);
  // Closes the held connection; its pending requests complete as closed.
  void dropConnection() { connection_.drop(); }

  // Sends `method` once a fresh reading says the daemon is enabled; `done` on the owner's thread.
  void call(const char* method, json::Value args, std::chrono::nanoseconds timeLimit, DataHandler done);

  // A call whose answer is a daemon's reply record (one with `failure(sentence)`), isWorking set
  // while it runs: an unreadable answer, none at all and a daemon not enabled each become a
  // failure with its sentence.
  struct ReplyWords {
    const char* unreadable;
    const char* notAnswered;
    const char* notInstalled;
    // Whether the daemon's null (a reply it could not encode) counts as no answer, or as a reply
    // that does not read.
    bool nullIsNoAnswer = false;
  };
  template <typename Reply>
  void perform(const char* method, json::Value args, std::chrono::nanoseconds timeLimit, ReplyWords words,
               std::function<void(Reply)> done) {
    setWorking(true);
    call(method, std::move(args), timeLimit,
         [alive = alive_, words, done = std::move(done)](std::optional<json::Value> data) {
           HelperClientCore* core = *alive;
           Reply reply;
           if (data && !(words.nullIsNoAnswer && data->is_null())) {
             json::Result<Reply> decoded = json::from<Reply>(*data);
             reply = decoded ? std::move(*decoded) : Reply::failure(words.unreadable);
           } else if (core && core->state_.kind == HelperStateKind::enabled) {
             // No data, or the daemon's null (a reply it could not encode).
             reply = Reply::failure(words.notAnswered);
           } else {
             reply = Reply::failure(words.notInstalled);
           }
           if (core) core->setWorking(false);
           done(std::move(reply));
         });
  }

 private:
  void setState(State state);
  void setWorking(bool working);
  void startReading();
  void finishReading(HelperStateKind kind);
  // Runs `step` on the owner's thread later, if the core still exists then.
  void onOwner(std::function<void(HelperClientCore&)> step) const;

  Options options_;
  State state_;
  bool isWorking_ = false;
  // Asked while a reading is under way: served by the next one, which starts when it ends.
  std::vector<Task> waiting_;
  // Served by the reading under way.
  std::vector<Task> reading_;
  bool isReading_ = false;
  // This core while it exists; read and cleared on the owner's thread only.
  std::shared_ptr<HelperClientCore*> alive_;
  HelperConnection connection_;
};

}  // namespace corvane
