#pragma once
// An upstream connection that a test plays: receives and sends wait until the test answers them,
// and every answer runs on the connection's executor.

#include <asio/any_io_executor.hpp>
#include <deque>
#include <memory>

#include "corvane/platform/NetworkConnection.hpp"

namespace corvane {

class SimulatedNetworkConnection final : public NetworkConnection,
                                         public std::enable_shared_from_this<SimulatedNetworkConnection> {
 public:
  struct Receive {
    std::size_t minimum = 0;
    std::size_t maximum = 0;
  };
  struct Send {
    std::optional<Bytes> content;
    SendContext context = SendContext::defaultMessage;
    bool isComplete = false;
  };

  explicit SimulatedNetworkConnection(asio::any_io_executor executor);

  void setStateHandler(StateHandler handler) override { stateHandler_ = std::move(handler); }
  // Reports preparing, then ready (or the state set by failWith()).
  void start() override;
  void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) override;
  void send(std::optional<Bytes> content, SendContext context, bool isComplete, SendCompletion completion) override;
  void cancel() override;

  void failWith(NetworkError error) { startError_ = std::move(error); }
  // The server never answers the handshake: start() reports preparing and nothing more.
  void neverReady() { neverReady_ = true; }
  void setSendsCompleteAtOnce(bool atOnce) { sendsAtOnce_ = atOnce; }

  // Answers the oldest waiting receive or send; false when none waits.
  bool completeReceive(std::optional<Bytes> bytes, bool isComplete, std::optional<NetworkError> error = std::nullopt);
  bool completeSend(std::optional<NetworkError> error = std::nullopt);

  // Every receive asked for, in order (answered or not).
  const std::vector<Receive>& receives() const { return receives_; }
  std::size_t waitingReceives() const { return receiveCompletions_.size(); }
  const std::vector<Send>& sends() const { return sends_; }
  bool cancelled() const { return cancelled_; }
  bool started() const { return started_; }

 private:
  void post(std::function<void()> work);

  asio::any_io_executor executor_;
  StateHandler stateHandler_;
  std::optional<NetworkError> startError_;
  bool neverReady_ = false;
  bool sendsAtOnce_ = true;
  std::vector<Receive> receives_;
  std::deque<ReceiveCompletion> receiveCompletions_;
  std::vector<Send> sends_;
  std::deque<SendCompletion> sendCompletions_;
  bool cancelled_ = false;
  bool started_ = false;
};

}  // namespace corvane
