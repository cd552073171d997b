#pragma once
// A stand-in for the filter's service in a test's own run folder: it accepts the client's
// connections, records every frame, answers requests from a table the test sets (or keeps them
// unanswered, to answer later or never), and pushes events to the connections it registered.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/Frame.hpp"

namespace corvane::testing {

class FakeFilterServer {
 public:
  // Gives the reply for a request's arguments, or nothing to keep the request unanswered.
  using Answer = std::function<std::optional<json::Value>(const json::Value& args)>;

  struct Received {
    std::size_t connection;  // 1 for the first accepted connection
    json::Value frame;
    std::size_t files = 0;
  };
  struct Held {
    std::size_t connection;
    std::int64_t id;
    std::string method;
  };

  // Listens at once on `<runDirectory>/<service>.sock`; registrations are answered `accept`.
  explicit FakeFilterServer(const std::filesystem::path& runDirectory,
                            std::string service = std::string(filterServiceName), bool accept = true)
      : FakeFilterServer(runDirectory / (service + ".sock"), accept) {
    listen();
  }
  // Listens on the socket of `service` in the run folder (CORVANE_RUN_DIR) once listen() is called.
  explicit FakeFilterServer(const char* service) : FakeFilterServer(paths::serviceSocket(service), true) {}

  ~FakeFilterServer() {
    stop();
    loop_.reset();
  }
  FakeFilterServer(const FakeFilterServer&) = delete;
  FakeFilterServer& operator=(const FakeFilterServer&) = delete;

  bool listen() {
    std::weak_ptr<State> weak = state_;
    auto listener = IpcListener::listenAt(*loop_, socket_, [weak](IpcConnectionPtr connection) {
      if (auto state = weak.lock()) state->accept(connection);
    });
    if (!listener) {
      ADD_FAILURE() << listener.error().message;
      return false;
    }
    std::lock_guard lock(state_->mutex);
    listener_ = std::move(*listener);
    return true;
  }
  // Stops listening and closes every connection, as a filter that went away: its socket goes.
  void stop() {
    std::unique_ptr<IpcListener> listener;
    {
      std::lock_guard lock(state_->mutex);
      listener = std::move(listener_);
    }
    listener.reset();
    dropConnections();
  }
  // Closes the accepted connections but keeps listening.
  void dropConnections() {
    std::vector<IpcConnectionPtr> connections;
    {
      std::lock_guard lock(state_->mutex);
      connections = state_->connections;
      state_->registered.clear();
    }
    for (auto& connection : connections) connection->close();
  }

  void answer(const std::string& method, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->answers[method] = std::move(answer);
  }
  void answer(const std::string& method, json::Value reply) {
    answer(method, [reply](const json::Value&) -> std::optional<json::Value> { return reply; });
  }
  void silence(const std::string& method) {
    answer(method, [](const json::Value&) -> std::optional<json::Value> { return std::nullopt; });
  }

  // Answers a request that was kept unanswered.
  void reply(const Held& held, json::Value value) {
    IpcConnectionPtr connection;
    {
      std::lock_guard lock(state_->mutex);
      connection = state_->connections.at(held.connection - 1);
    }
    connection->send(json::to(Frame::reply(held.id, std::move(value))));
  }

  // Sends an event to every connection whose registration was accepted.
  void push(std::string_view event, const json::Value& data) {
    const json::Value frame = json::to(Frame::event(std::string(event), {data}));
    std::vector<IpcConnectionPtr> clients;
    {
      std::lock_guard lock(state_->mutex);
      clients = state_->registered;
    }
    for (const auto& client : clients) client->send(frame);
  }

  std::vector<Received> received() const {
    std::lock_guard lock(state_->mutex);
    return state_->frames;
  }
  // The methods received, in order (requests and one-way messages).
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const Received& item : received()) out.push_back(item.frame.value("method", std::string()));
    return out;
  }
  std::size_t count(const std::string& method) const {
    std::size_t n = 0;
    for (const std::string& name : methods()) n += name == method ? 1 : 0;
    return n;
  }
  int registrations() const {
    return static_cast<int>(count(std::string(schema(FilterRequest::registerWithReply).selector)));
  }
  // The arguments of the last frame with that method.
  std::optional<json::Value> lastArgs(const std::string& method) const {
    std::optional<json::Value> found;
    for (const Received& item : received()) {
      if (item.frame.value("method", std::string()) == method) found = item.frame["args"];
    }
    return found;
  }
  // The one-way messages, in order.
  std::vector<Frame::Message> messages() const {
    std::vector<Frame::Message> out;
    for (const Received& item : received()) {
      json::Result<Frame> frame = json::from<Frame>(item.frame);
      if (frame && frame->as<Frame::Message>()) out.push_back(*frame->as<Frame::Message>());
    }
    return out;
  }
  std::vector<Held> held() const {
    std::lock_guard lock(state_->mutex);
    return state_->held;
  }
  std::optional<Held> heldRequest(const std::string& method) const {
    for (const Held& item : held()) {
      if (item.method == method) return item;
    }
    return std::nullopt;
  }
  std::size_t connections() const {
    std::lock_guard lock(state_->mutex);
    return state_->connections.size();
  }

  // Waits (at most `limit`, so a broken client fails instead of hanging) until `done` holds.
  bool waitFor(const std::function<bool(const FakeFilterServer&)>& done,
               std::chrono::seconds limit = std::chrono::seconds(20)) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] {
      lock.unlock();
      const bool result = done(*this);
      lock.lock();
      return result;
    });
  }

 private:
  struct State {
    void accept(const IpcConnectionPtr& connection) {
      std::size_t number;
      {
        std::lock_guard lock(mutex);
        connections.push_back(connection);
        number = connections.size();
      }
      std::weak_ptr<IpcConnection> weakConnection = connection;
      connection->start(IpcConnection::Handlers{[this, number, weakConnection](IpcMessage message) {
                                                  if (auto open = weakConnection.lock())
                                                    received(number, open, message);
                                                },
                                                [](IpcCloseReason) {}});
    }

    void received(std::size_t number, const IpcConnectionPtr& connection, IpcMessage& message) {
      const std::string method = message.body.value("method", std::string());
      Answer answer;
      {
        std::lock_guard lock(mutex);
        frames.push_back(Received{number, message.body, message.files.size()});
        if (message.body.contains("id")) {
          auto found = answers.find(method);
          if (found != answers.end()) answer = found->second;
        }
      }
      if (message.body.contains("id")) {
        const std::int64_t id = message.body["id"].get<std::int64_t>();
        // Called without the lock: an answer may change the table.
        std::optional<json::Value> reply = answer ? answer(message.body["args"]) : defaultReply(method);
        std::lock_guard lock(mutex);
        if (!reply) {
          held.push_back(Held{number, id, method});
        } else {
          if (method == schema(FilterRequest::registerWithReply).selector && *reply == json::Value(true)) {
            registered.push_back(connection);
          }
          connection->send(json::to(Frame::reply(id, *reply)));
        }
      }
      changed.notify_all();
    }

    static std::optional<json::Value> defaultReply(const std::string& method) {
      if (method == "fetchRulesWithReply:") return json::Value::array();
      if (method == "fetchFilterVersionWithReply:") return json::Value("7");
      return json::Value(true);
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Answer> answers;
    std::vector<IpcConnectionPtr> connections;
    std::vector<IpcConnectionPtr> registered;
    std::vector<Received> frames;
    std::vector<Held> held;
  };

  FakeFilterServer(std::filesystem::path socket, bool accept)
      : socket_(std::move(socket)),
        state_(std::make_shared<State>()),
        loop_(std::make_unique<IpcLoop>("test.fakefilter")) {
    if (!accept) answer(std::string(schema(FilterRequest::registerWithReply).selector), json::Value(false));
  }

  std::filesystem::path socket_;
  std::shared_ptr<State> state_;
  std::unique_ptr<IpcLoop> loop_;
  std::unique_ptr<IpcListener> listener_;
};

// Runs a manual scheduler's hand-overs (which the connection's thread posts) until `done`
// holds; the limit only stops a broken test.
inline bool pumpUntil(ManualScheduler& scheduler, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    scheduler.runPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace corvane::testing
