#include "corvane/filter/inspector/transport/FlowPipe.hpp"

#include <asio/post.hpp>

namespace corvane {

FlowPipe::FlowPipe(AppProxyTCPFlowPtr flow, asio::any_io_executor queue) : flow_(std::move(flow)), queue_(queue) {
  const std::optional<asio::any_io_executor> own = flow_ ? flow_->queue() : std::nullopt;
  flowOnQueue_ = own && *own == queue_;
}

void FlowPipe::read(ReadCompletion completion) {
  if (!pushedBack.empty()) {
    Bytes bytes = std::move(pushedBack);
    pushedBack.clear();
    asio::post(queue_, [completion = std::move(completion), bytes = std::move(bytes)]() mutable {
      completion(std::move(bytes), std::nullopt);
    });
    return;
  }
  if (pushedBackEOF) {
    asio::post(queue_, [completion = std::move(completion)] { completion(std::nullopt, std::nullopt); });
    return;
  }
  const auto deliver = [](ReadCompletion& completion, std::optional<Bytes> bytes, std::optional<NetworkError> error) {
    if (error) return completion(std::nullopt, std::move(error));
    if (!bytes || bytes->empty()) return completion(std::nullopt, std::nullopt);
    completion(std::move(bytes), std::nullopt);
  };
  if (flowOnQueue_) {
    flow_->readData([deliver, completion = std::move(completion)](std::optional<Bytes> bytes,
                                                                  std::optional<NetworkError> error) mutable {
      deliver(completion, std::move(bytes), std::move(error));
    });
    return;
  }
  flow_->readData([deliver, queue = queue_, completion = std::move(completion)](
                      std::optional<Bytes> bytes, std::optional<NetworkError> error) mutable {
    asio::post(queue,
               [deliver, completion = std::move(completion), bytes = std::move(bytes),
                error = std::move(error)]() mutable { deliver(completion, std::move(bytes), std::move(error)); });
  });
}

void FlowPipe::write(Bytes bytes, WriteCompletion completion) {
  if (flowOnQueue_) return flow_->write(std::move(bytes), std::move(completion));
  flow_->write(std::move(bytes),
               [queue = queue_, completion = std::move(completion)](std::optional<NetworkError> error) {
                 asio::post(queue, [completion, error = std::move(error)] { completion(error); });
               });
}

void FlowPipe::closeWrite() { flow_->closeWrite(); }

asio::ip::tcp::socket* FlowPipe::socket() {
  // Bytes read ahead, or an end already seen, are the pipe's own to give first; and the socket is
  // only the pump's to use on the queue its completions run on.
  if (!pushedBack.empty() || pushedBackEOF || !flowOnQueue_) return nullptr;
  return flow_->socket();
}

}  // namespace corvane
