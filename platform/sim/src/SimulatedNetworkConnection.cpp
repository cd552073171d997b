#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"

#include <asio/post.hpp>

namespace corvane {

SimulatedNetworkConnection::SimulatedNetworkConnection(asio::any_io_executor executor)
    : executor_(std::move(executor)) {}

// Held until the posted work has run, as a real connection keeps itself until its handlers have:
// the work reaches into this connection, which its owner may let go of in the meantime.
void SimulatedNetworkConnection::post(std::function<void()> work) {
  asio::post(executor_, [held = weak_from_this().lock(), work = std::move(work)] { work(); });
}

void SimulatedNetworkConnection::start() {
  started_ = true;
  post([this] {
    if (!stateHandler_ || cancelled_) return;
    stateHandler_(NetworkConnectionState::preparing, std::nullopt);
    if (neverReady_) return;
    if (startError_) {
      stateHandler_(NetworkConnectionState::failed, startError_);
    } else {
      stateHandler_(NetworkConnectionState::ready, std::nullopt);
    }
  });
}

void SimulatedNetworkConnection::receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) {
  receives_.push_back({minimum, maximum});
  receiveCompletions_.push_back(std::move(completion));
}

void SimulatedNetworkConnection::send(std::optional<Bytes> content, SendContext context, bool isComplete,
                                      SendCompletion completion) {
  sends_.push_back({std::move(content), context, isComplete});
  sendCompletions_.push_back(std::move(completion));
  if (sendsAtOnce_) completeSend();
}

void SimulatedNetworkConnection::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  post([this] {
    if (stateHandler_) stateHandler_(NetworkConnectionState::cancelled, std::nullopt);
  });
}

bool SimulatedNetworkConnection::completeReceive(std::optional<Bytes> bytes, bool isComplete,
                                                 std::optional<NetworkError> error) {
  if (receiveCompletions_.empty()) return false;
  auto completion = std::move(receiveCompletions_.front());
  receiveCompletions_.pop_front();
  post([completion = std::move(completion), bytes = std::move(bytes), isComplete, error = std::move(error)]() mutable {
    completion(std::move(bytes), isComplete, std::move(error));
  });
  return true;
}

bool SimulatedNetworkConnection::completeSend(std::optional<NetworkError> error) {
  if (sendCompletions_.empty()) return false;
  auto completion = std::move(sendCompletions_.front());
  sendCompletions_.pop_front();
  post([completion = std::move(completion), error = std::move(error)] {
    if (completion) completion(error);
  });
  return true;
}

}  // namespace corvane
