#pragma once
// An outgoing connection to a server, as a relay opens it for an intercepted flow. It is started
// on one executor, and every handler and completion then runs on that executor.

#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "corvane/platform/NetworkError.hpp"

namespace corvane {

enum class NetworkConnectionState : std::uint8_t { setup, preparing, waiting, ready, failed, cancelled };

// Whether a send carries bytes of the stream or ends the sending direction (half-close).
enum class SendContext : std::uint8_t { defaultMessage, finalMessage };

class NetworkConnection {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // The state, and the error of `waiting` and `failed`.
  using StateHandler = std::function<void(NetworkConnectionState, std::optional<NetworkError>)>;
  // Bytes (perhaps none), whether the server ended its stream, and an error.
  using ReceiveCompletion = std::function<void(std::optional<Bytes>, bool isComplete, std::optional<NetworkError>)>;
  using SendCompletion = std::function<void(std::optional<NetworkError>)>;

  virtual ~NetworkConnection() = default;

  // Set before start().
  virtual void setStateHandler(StateHandler handler) = 0;
  virtual void start() = 0;
  // Between `minimum` and `maximum` bytes; fewer than `minimum` only together with the end of the
  // stream or an error.
  virtual void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) = 0;
  // `content` with the default context writes bytes; no content with the final context half-closes.
  virtual void send(std::optional<Bytes> content, SendContext context, bool isComplete, SendCompletion completion) = 0;
  // Ends the connection both ways; outstanding completions then report an error.
  virtual void cancel() = 0;
  // The connected socket itself, once ready, when the connection is plain TCP with nothing
  // buffered of its own: a relay that needs not see the bytes moves them in the kernel.
  virtual asio::ip::tcp::socket* socket() { return nullptr; }
};

using NetworkConnectionPtr = std::shared_ptr<NetworkConnection>;

}  // namespace corvane
