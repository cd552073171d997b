#include "corvane/filter/inspector/transport/FlowPipe.hpp"

#include <asio/post.hpp>

namespace corvane {

FlowPipe::FlowPipe(AppProxyTCPFlowPtr flow, asio::any_io_executor queue) : flow_(std::move(flow)), queue_(queue) {}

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
  flow_->readData([queue = queue_, completion = std::move(completion)](std::optional<Bytes> bytes,
                                                                       std::optional<NetworkError> error) mutable {
    asio::post(queue, [completion = std::move(completion), bytes = std::move(bytes), error = std::move(error)]() mutable {
      if (error) return completion(std::nullopt, std::move(error));
      if (!bytes || bytes->empty()) return completion(std::nullopt, std::nullopt);
      completion(std::move(bytes), std::nullopt);
    });
  });
}

void FlowPipe::write(Bytes bytes, WriteCompletion completion) {
  flow_->write(std::move(bytes), [queue = queue_, completion = std::move(completion)](std::optional<NetworkError> error) {
    asio::post(queue, [completion, error = std::move(error)] { completion(error); });
  });
}

void FlowPipe::closeWrite() { flow_->closeWrite(); }

}  // namespace corvane
