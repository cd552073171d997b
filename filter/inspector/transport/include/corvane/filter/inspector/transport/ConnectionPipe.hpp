#pragma once
// The server's end of a relay, over the upstream connection the relay started on its executor.

#include <asio/any_io_executor.hpp>

#include "corvane/filter/inspector/transport/RelayPipe.hpp"
#include "corvane/platform/NetworkConnection.hpp"

namespace corvane {

class ConnectionPipe final : public RelayPipe, public std::enable_shared_from_this<ConnectionPipe> {
 public:
  // Bytes asked of the connection per receive, at most.
  static constexpr std::size_t receiveLimit = 65536;

  ConnectionPipe(NetworkConnectionPtr connection, asio::any_io_executor queue);

  void read(ReadCompletion completion) override;
  void write(Bytes bytes, WriteCompletion completion) override;
  void closeWrite() override;
  asio::ip::tcp::socket* socket() override { return endOfStream ? nullptr : connection_->socket(); }

  const NetworkConnectionPtr& connection() const { return connection_; }

  // The connection already reported its end (or an error) together with the last bytes.
  bool endOfStream = false;

 private:
  void receive(ReadCompletion completion);

  const NetworkConnectionPtr connection_;
  asio::any_io_executor queue_;
};

}  // namespace corvane
