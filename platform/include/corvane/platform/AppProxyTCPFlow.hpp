#pragma once
// One TCP flow of a program that the transparent proxy took: the program's end of a relayed
// conversation. Every completion runs on the flow's own executor, never inside the call that
// asked for it.

#include <sys/types.h>

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/NetworkError.hpp"

namespace corvane {

// Where the program meant to connect to (the original destination of the redirected connection).
struct ProxyEndpoint {
  std::string address;  // numeric text, IPv4 or IPv6
  std::uint16_t port = 0;

  bool operator==(const ProxyEndpoint&) const = default;
};

class AppProxyTCPFlow {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Bytes, or an error; no bytes or empty bytes with no error is the end of the program's stream.
  using ReadCompletion = std::function<void(std::optional<Bytes>, std::optional<NetworkError>)>;
  using Completion = std::function<void(std::optional<NetworkError>)>;

  virtual ~AppProxyTCPFlow() = default;

  // Accepts the flow for relaying; nothing is read or written before the completion.
  virtual void open(Completion completion) = 0;
  // The next bytes the program sent, as many as are there.
  virtual void readData(ReadCompletion completion) = 0;
  // Writes all of `bytes` to the program; the completion runs once they are handed to the system.
  virtual void write(Bytes bytes, Completion completion) = 0;
  // Half-closes: the program reads end of stream (write) or its further bytes are dropped (read).
  virtual void closeWrite() = 0;
  virtual void closeRead() = 0;

  virtual ProxyEndpoint remoteEndpoint() const = 0;
  // The host name the program asked for, when the system knows it.
  virtual std::optional<std::string> remoteHostname() const = 0;
  // The process that opened the connection, when it could be found.
  virtual std::optional<pid_t> sourcePID() const = 0;
  // The uid of the program's socket (the uid the kernel names it by), when it could be found.
  virtual std::optional<uid_t> sourceUID() const { return std::nullopt; }
  // The serial queue this flow's completions run on, when it has one of its own: a relay over the
  // flow runs there too. None: the relay's owner picks the queue.
  virtual std::optional<asio::any_io_executor> queue() const { return std::nullopt; }
  // The connected socket itself, when the flow is one on `queue()` with nothing buffered of its
  // own: a relay that needs not see the bytes moves them in the kernel.
  virtual asio::ip::tcp::socket* socket() { return nullptr; }
};

using AppProxyTCPFlowPtr = std::shared_ptr<AppProxyTCPFlow>;

}  // namespace corvane
