#pragma once
// A helper daemon's stand-in on a socket of the test's own: each method answered with its scripted
// value, or held until one is scripted (or for ever), every method received recorded, events
// pushed and connections closed on demand.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane::testing {

// Answers each method with its scripted value; a method without one is answered once it is
// scripted, or never.
class ScriptedHelper {
 public:
  explicit ScriptedHelper(std::filesystem::path socket) {
    listener =
        IpcListener::listenAt(loop, std::move(socket), [this](IpcConnectionPtr connection) {
          ++accepted;
          std::weak_ptr<IpcConnection> weak = connection;
          {
            std::lock_guard lock(mutex);
            connections.push_back(connection);
          }
          connection->start({[this, weak](IpcMessage message) {
                               const auto connection = weak.lock();
                               const std::string method = message.body.value("method", "");
                               std::lock_guard lock(mutex);
                               received.push_back(method);
                               if (auto reply = replies.find(method); reply != replies.end() && connection)
                                 connection->send(json::Value{{"id", message.body["id"]}, {"reply", reply->second}});
                               else
                                 waiting.push_back({weak, method, message.body["id"]});
                             },
                             [](IpcCloseReason) {}});
        }).value();
  }

  void reply(const std::string& method, json::Value value) {
    std::lock_guard lock(mutex);
    std::erase_if(waiting, [&](const Waiting& request) {
      if (request.method != method) return false;
      if (const IpcConnectionPtr connection = request.connection.lock())
        connection->send(json::Value{{"id", request.id}, {"reply", value}});
      return true;
    });
    replies[method] = std::move(value);
  }
  void push(const json::Value& event) {
    std::lock_guard lock(mutex);
    for (const IpcConnectionPtr& connection : connections) connection->send(event);
  }
  void closeAll() {
    std::lock_guard lock(mutex);
    for (const IpcConnectionPtr& connection : connections) connection->close();
    connections.clear();
  }
  std::vector<std::string> methods() {
    std::lock_guard lock(mutex);
    return received;
  }

  IpcLoop loop{"test.helper"};
  std::unique_ptr<IpcListener> listener;
  std::atomic<int> accepted{0};
  std::mutex mutex;
  std::map<std::string, json::Value> replies;
  std::vector<std::string> received;
  std::vector<IpcConnectionPtr> connections;
  struct Waiting {
    std::weak_ptr<IpcConnection> connection;
    std::string method;
    json::Value id;
  };
  std::vector<Waiting> waiting;
};

}  // namespace corvane::testing
