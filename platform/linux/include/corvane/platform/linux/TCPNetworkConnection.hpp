#pragma once
// An upstream TCP connection on Asio. Its socket carries a packet mark, so the proxy's own
// redirect passes it by instead of taking it back to the relay.

#include <asio/ip/tcp.hpp>
#include <string>
#include <vector>

#include "corvane/platform/NetworkConnection.hpp"

namespace corvane {

class TCPNetworkConnection final : public NetworkConnection, public std::enable_shared_from_this<TCPNetworkConnection> {
 public:
  // `host` is a numeric address or a name to resolve; `mark` 0 leaves the socket unmarked.
  TCPNetworkConnection(asio::any_io_executor executor, std::string host, std::uint16_t port, std::uint32_t mark);

  void setStateHandler(StateHandler handler) override { stateHandler_ = std::move(handler); }
  void start() override;
  void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) override;
  void send(std::optional<Bytes> content, SendContext context, bool isComplete, SendCompletion completion) override;
  void cancel() override;
  asio::ip::tcp::socket* socket() override {
    return state_ == NetworkConnectionState::ready && socket_.is_open() ? &socket_ : nullptr;
  }

 private:
  void report(NetworkConnectionState state, std::optional<NetworkError> error = std::nullopt);
  void connect(asio::ip::tcp::resolver::results_type endpoints);
  void attempt(asio::ip::tcp::resolver::results_type::const_iterator at);

  asio::any_io_executor executor_;
  std::string host_;
  std::uint16_t port_;
  std::uint32_t mark_;
  asio::ip::tcp::resolver resolver_;
  asio::ip::tcp::resolver::results_type endpoints_;
  asio::ip::tcp::socket socket_;
  StateHandler stateHandler_;
  NetworkConnectionState state_ = NetworkConnectionState::setup;
  bool finalSent_ = false;
  // Where receives land, made once: each hands on a copy of what came, not a zeroed buffer.
  std::vector<std::uint8_t> scratch_;
  bool receiving_ = false;
  // The bytes of the send in flight.
  Bytes outgoing_;
  bool sending_ = false;
};

}  // namespace corvane
