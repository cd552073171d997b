#pragma once
// A stand-in for the filter's service in a test's own run folder: answers registerWithReply:,
// records the one-way messages it is sent and pushes events to the registered clients.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/Frame.hpp"
#include "corvane/platform/IpcConnection.hpp"
#include "corvane/platform/IpcListener.hpp"
#include "corvane/platform/IpcLoop.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane::testing {

class FakeFilterServer {
 public:
  // Listens on `<runDirectory>/<service>.sock`; answers registrations with `accept`.
  FakeFilterServer(const std::filesystem::path& runDirectory, std::string service = std::string(filterServiceName),
                   bool accept = true)
      : state_(std::make_shared<State>()), loop_(std::make_unique<IpcLoop>("test.fakefilter")) {
    state_->accept = accept;
    std::weak_ptr<State> weak = state_;
    auto listener = IpcListener::listenAt(*loop_, runDirectory / (service + ".sock"), [weak](IpcConnectionPtr connection) {
      auto state = weak.lock();
      if (!state) return;
      IpcConnection::Handlers handlers;
      handlers.message = [weak, connection = std::weak_ptr<IpcConnection>(connection)](IpcMessage message) {
        auto self = weak.lock();
        auto open = connection.lock();
        if (self && open) self->received(open, message);
      };
      handlers.closed = [](IpcCloseReason) {};
      {
        std::lock_guard guard(state->mutex);
        state->connections.push_back(connection);
      }
      connection->start(std::move(handlers));
    });
    if (!listener) ADD_FAILURE() << listener.error().message;
    listener_ = std::move(*listener);
  }

  ~FakeFilterServer() { stop(); }

  // Like a filter that died: the socket goes and every client connection closes.
  void stop() {
    listener_.reset();
    std::vector<IpcConnectionPtr> connections;
    {
      std::lock_guard guard(state_->mutex);
      connections.swap(state_->connections);
      state_->registered.clear();
    }
    for (const auto& connection : connections) connection->close();
    loop_.reset();
  }

  // Sends an event to every registered client.
  void push(std::string_view selector, const json::Value& data) {
    json::Value frame = json::to(Frame::event(std::string(selector), {data}));
    std::vector<IpcConnectionPtr> clients;
    {
      std::lock_guard guard(state_->mutex);
      clients = state_->registered;
    }
    for (const auto& client : clients) client->send(frame);
  }

  int registrations() const {
    std::lock_guard guard(state_->mutex);
    return state_->registrations;
  }
  std::vector<Frame::Message> messages() const {
    std::lock_guard guard(state_->mutex);
    return state_->messages;
  }

  // Waits (at most `limit`, so a broken link fails instead of hanging) until `done` holds.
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
    void received(const IpcConnectionPtr& connection, IpcMessage& message) {
      json::Result<Frame> frame = json::from<Frame>(message.body);
      if (!frame) return;
      if (const auto* request = frame->as<Frame::Request>()) {
        if (request->method == schema(FilterRequest::registerWithReply).selector) {
          connection->send(json::to(Frame::reply(request->id, json::Value(accept))));
          std::lock_guard guard(mutex);
          ++registrations;
          if (accept) registered.push_back(connection);
        } else {
          connection->send(json::to(Frame::reply(request->id, json::Value())));
        }
      } else if (const auto* oneWay = frame->as<Frame::Message>()) {
        std::lock_guard guard(mutex);
        messages.push_back(*oneWay);
      }
      changed.notify_all();
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool accept = true;
    int registrations = 0;
    std::vector<IpcConnectionPtr> connections;
    std::vector<IpcConnectionPtr> registered;
    std::vector<Frame::Message> messages;
  };

  std::shared_ptr<State> state_;
  std::unique_ptr<IpcLoop> loop_;
  std::unique_ptr<IpcListener> listener_;
};

// Polls `done` every few milliseconds for at most `limit`; for state the server does not see.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace corvane::testing
