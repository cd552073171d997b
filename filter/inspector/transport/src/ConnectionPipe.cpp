#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"

#include <asio/post.hpp>

namespace corvane {

ConnectionPipe::ConnectionPipe(NetworkConnectionPtr connection, asio::any_io_executor queue)
    : connection_(std::move(connection)), queue_(queue) {}

void ConnectionPipe::read(ReadCompletion completion) {
  if (endOfStream) {
    asio::post(queue_, [completion = std::move(completion)] { completion(std::nullopt, std::nullopt); });
    return;
  }
  receive(std::move(completion));
}

void ConnectionPipe::receive(ReadCompletion completion) {
  connection_->receive(1, receiveLimit,
                       // Weakly: the connection keeps this until it answers, and the pipe holds the connection.
                       [weak = weak_from_this(), completion = std::move(completion)](
                           std::optional<Bytes> bytes, bool isComplete, std::optional<NetworkError> error) mutable {
                         const std::shared_ptr<ConnectionPipe> self = weak.lock();
                         if (!self) return;
                         if (bytes && !bytes->empty()) {
                           // The bytes go first; an end or error that came with them is the next read's end of stream.
                           if (isComplete || error) self->endOfStream = true;
                           return completion(std::move(bytes), std::nullopt);
                         }
                         if (error) return completion(std::nullopt, std::move(error));
                         if (isComplete) return completion(std::nullopt, std::nullopt);
                         self->receive(std::move(completion));
                       });
}

void ConnectionPipe::write(Bytes bytes, WriteCompletion completion) {
  connection_->send(std::move(bytes), SendContext::defaultMessage, true,
                    [completion = std::move(completion)](std::optional<NetworkError> error) { completion(error); });
}

void ConnectionPipe::closeWrite() {
  connection_->send(std::nullopt, SendContext::finalMessage, true, [](std::optional<NetworkError>) {});
}

}  // namespace corvane
