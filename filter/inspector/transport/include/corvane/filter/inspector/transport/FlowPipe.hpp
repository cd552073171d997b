#pragma once
// The program's end of a relay, over its intercepted flow. A relay that read ahead (to sniff the
// first bytes) hands those bytes back here, so the pumps see the stream from its first byte.

#include <asio/any_io_executor.hpp>

#include "corvane/filter/inspector/transport/RelayPipe.hpp"
#include "corvane/platform/AppProxyTCPFlow.hpp"

namespace corvane {

class FlowPipe final : public RelayPipe {
 public:
  FlowPipe(AppProxyTCPFlowPtr flow, asio::any_io_executor queue);

  void read(ReadCompletion completion) override;
  void write(Bytes bytes, WriteCompletion completion) override;
  void closeWrite() override;
  asio::ip::tcp::socket* socket() override;

  const AppProxyTCPFlowPtr& flow() const { return flow_; }

  // Bytes the relay already read from the flow, given back before the pumps start.
  Bytes pushedBack;
  // The relay already saw the end of the program's stream.
  bool pushedBackEOF = false;

 private:
  const AppProxyTCPFlowPtr flow_;
  asio::any_io_executor queue_;
  // Whether the flow's completions already run on `queue_` (and never inside the call): they are
  // then passed on as they are, a hop through the loop fewer per read and per write.
  bool flowOnQueue_ = false;
};

}  // namespace corvane
