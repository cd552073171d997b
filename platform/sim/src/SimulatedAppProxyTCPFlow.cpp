#include "corvane/platform/sim/SimulatedAppProxyTCPFlow.hpp"

#include <asio/post.hpp>

namespace corvane {

SimulatedAppProxyTCPFlow::SimulatedAppProxyTCPFlow(asio::any_io_executor executor, ProxyEndpoint remote)
    : executor_(std::move(executor)), remote_(std::move(remote)) {}

void SimulatedAppProxyTCPFlow::open(Completion completion) {
  asio::post(executor_, [completion = std::move(completion), error = openError_] { completion(error); });
}

void SimulatedAppProxyTCPFlow::readData(ReadCompletion completion) {
  ++readCalls_;
  reads_.push_back(std::move(completion));
}

void SimulatedAppProxyTCPFlow::write(Bytes bytes, Completion completion) {
  written_.insert(written_.end(), bytes.begin(), bytes.end());
  writes_.push_back(std::move(completion));
  if (writesAtOnce_) completeWrite();
}

bool SimulatedAppProxyTCPFlow::completeRead(std::optional<Bytes> bytes, std::optional<NetworkError> error) {
  if (reads_.empty()) return false;
  auto completion = std::move(reads_.front());
  reads_.pop_front();
  asio::post(executor_, [completion = std::move(completion), bytes = std::move(bytes),
                         error = std::move(error)]() mutable { completion(std::move(bytes), std::move(error)); });
  return true;
}

bool SimulatedAppProxyTCPFlow::completeWrite(std::optional<NetworkError> error) {
  if (writes_.empty()) return false;
  auto completion = std::move(writes_.front());
  writes_.pop_front();
  asio::post(executor_, [completion = std::move(completion), error = std::move(error)] { completion(error); });
  return true;
}

}  // namespace corvane
