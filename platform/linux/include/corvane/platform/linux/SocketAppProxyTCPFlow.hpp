#pragma once
// The program's flow over the accepted socket of a redirected connection. The socket lives on the
// executor it was accepted on, which is where every completion runs.

#include <asio/ip/tcp.hpp>
#include <vector>

#include "corvane/platform/AppProxyTCPFlow.hpp"

namespace corvane {

class SocketAppProxyTCPFlow final : public AppProxyTCPFlow, public std::enable_shared_from_this<SocketAppProxyTCPFlow> {
 public:
  // Bytes asked of the socket per read.
  static constexpr std::size_t readLimit = 65536;

  SocketAppProxyTCPFlow(asio::ip::tcp::socket socket, ProxyEndpoint remote, std::optional<std::string> hostname,
                        std::optional<pid_t> pid, std::optional<uid_t> uid = std::nullopt);

  void open(Completion completion) override;
  void readData(ReadCompletion completion) override;
  void write(Bytes bytes, Completion completion) override;
  void closeWrite() override;
  void closeRead() override;
  ProxyEndpoint remoteEndpoint() const override { return remote_; }
  std::optional<std::string> remoteHostname() const override { return hostname_; }
  std::optional<pid_t> sourcePID() const override { return pid_; }
  std::optional<uid_t> sourceUID() const override { return uid_; }
  std::optional<asio::any_io_executor> queue() const override { return queue_; }
  asio::ip::tcp::socket* socket() override { return socket_.is_open() ? &socket_ : nullptr; }

  // Closes the socket both ways; outstanding completions report an error.
  void close();
  // Gives up the socket, for a flow that the host carries itself after the proxy declined it.
  asio::ip::tcp::socket releaseSocket() { return std::move(socket_); }
  // Something kept as long as the flow lives (the host's count of open connections), and given
  // up with the socket when the host carries the flow itself.
  void hold(std::shared_ptr<void> held) { held_ = std::move(held); }
  std::shared_ptr<void> releaseHeld() { return std::move(held_); }

 private:
  asio::ip::tcp::socket socket_;
  asio::any_io_executor queue_;
  ProxyEndpoint remote_;
  std::optional<std::string> hostname_;
  std::optional<pid_t> pid_;
  std::optional<uid_t> uid_;
  std::shared_ptr<void> held_;
  // Where reads land, made once: each read hands on a copy of what came, not a zeroed 64 KiB.
  std::vector<std::uint8_t> scratch_;
  bool reading_ = false;
  // The bytes of the write in flight.
  Bytes outgoing_;
  bool writing_ = false;
};

}  // namespace corvane
