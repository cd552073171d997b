#pragma once
// A stand-in for the filter's service in a test's own run folder: it accepts the client's
// connections, records every frame, answers requests from a table the test sets (or keeps them
// unanswered, to answer later or never) and pushes events.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/IpcConnection.hpp"
#include "corvane/platform/IpcListener.hpp"
#include "corvane/platform/IpcLoop.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Paths.hpp"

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

  explicit FakeFilterServer(std::string service) : service_(std::move(service)) {}
  ~FakeFilterServer() { stop(); }

  bool listen() {
    std::lock_guard lock(mutex_);
    auto listener = IpcListener::listen(loop_, service_, [this](IpcConnectionPtr connection) { accept(connection); });
    if (!listener) {
      ADD_FAILURE() << listener.error().message;
      return false;
    }
    listener_ = std::move(*listener);
    return true;
  }
  // Stops listening and closes every connection, as a filter that went away.
  void stop() {
    std::unique_ptr<IpcListener> listener;
    std::vector<IpcConnectionPtr> connections;
    {
      std::lock_guard lock(mutex_);
      listener = std::move(listener_);
      connections = connections_;
    }
    listener.reset();
    for (auto& connection : connections) connection->close();
  }
  // Closes the accepted connections but keeps listening.
  void dropConnections() {
    std::vector<IpcConnectionPtr> connections;
    {
      std::lock_guard lock(mutex_);
      connections = connections_;
    }
    for (auto& connection : connections) connection->close();
  }

  void answer(const std::string& method, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[method] = std::move(answer);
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
      std::lock_guard lock(mutex_);
      connection = connections_.at(held.connection - 1);
    }
    json::Value frame = json::Value::object();
    frame["id"] = held.id;
    frame["reply"] = std::move(value);
    connection->send(frame);
  }

  // Pushes an event to the latest connection.
  void push(const std::string& event, json::Value data) {
    IpcConnectionPtr connection;
    {
      std::lock_guard lock(mutex_);
      if (connections_.empty()) return;
      connection = connections_.back();
    }
    json::Value frame = json::Value::object();
    frame["event"] = event;
    frame["args"] = json::Value::array({std::move(data)});
    connection->send(frame);
  }

  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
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
  // The arguments of the last frame with that method.
  std::optional<json::Value> lastArgs(const std::string& method) const {
    std::optional<json::Value> found;
    for (const Received& item : received()) {
      if (item.frame.value("method", std::string()) == method) found = item.frame["args"];
    }
    return found;
  }
  std::vector<Held> held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }
  std::optional<Held> heldRequest(const std::string& method) const {
    for (const Held& item : held()) {
      if (item.method == method) return item;
    }
    return std::nullopt;
  }
  std::size_t connections() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

 private:
  void accept(const IpcConnectionPtr& connection) {
    std::size_t number;
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
      number = connections_.size();
    }
    std::weak_ptr<IpcConnection> weak = connection;
    connection->start(IpcConnection::Handlers{
        [this, number, weak](IpcMessage message) {
          const std::string method = message.body.value("method", std::string());
          Answer answer;
          {
            std::lock_guard lock(mutex_);
            received_.push_back(Received{number, message.body, message.files.size()});
            if (!message.body.contains("id")) return;
            auto found = answers_.find(method);
            if (found != answers_.end()) answer = found->second;
          }
          const std::int64_t id = message.body["id"].get<std::int64_t>();
          // Called without the lock: an answer may change the table.
          std::optional<json::Value> reply = answer ? answer(message.body["args"]) : defaultReply(method);
          if (!reply) {
            std::lock_guard lock(mutex_);
            held_.push_back(Held{number, id, method});
            return;
          }
          json::Value frame = json::Value::object();
          frame["id"] = id;
          frame["reply"] = *reply;
          if (auto connection = weak.lock()) connection->send(frame);
        },
        [](IpcCloseReason) {}});
  }

  static std::optional<json::Value> defaultReply(const std::string& method) {
    if (method == "registerWithReply:") return json::Value(true);
    if (method == "fetchRulesWithReply:") return json::Value::array();
    if (method == "fetchFilterVersionWithReply:") return json::Value("7");
    return json::Value(true);
  }

  std::string service_;
  IpcLoop loop_{"test.filter"};
  mutable std::mutex mutex_;
  std::unique_ptr<IpcListener> listener_;
  std::vector<IpcConnectionPtr> connections_;
  std::map<std::string, Answer> answers_;
  std::vector<Received> received_;
  std::vector<Held> held_;
};

}  // namespace corvane::testing
