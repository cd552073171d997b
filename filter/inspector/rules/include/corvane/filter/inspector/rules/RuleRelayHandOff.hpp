#pragma once
// Where the connection relay hands an HTTP exchange to the rule relay when Inspector rules apply
// (rulesApply of the rule plans decides): the rule relay of one connection. A build without a
// rule relay gives the connection relay none, and then rules never apply.

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/filter/inspector/transport/RelayPipe.hpp"
#include "corvane/platform/AppProxyTCPFlow.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

class RuleRelayHandOff {
 public:
  // Who the connection is for and where it goes.
  struct Origin {
    AppIdentity app;
    std::int32_t pid = 0;
    std::string address;
    std::optional<std::string> hostname;
    std::uint16_t port = 0;
    // The TLS server name of a decrypted connection; none for plain HTTP.
    std::optional<std::string> serverName;
  };

  // What the rule relay reports back; each runs on the connection relay's queue.
  struct Hooks {
    // Each chunk from the program, and from the server, as the rule relay carries it.
    std::function<void(const RelayPipe::Bytes&)> client;
    std::function<void(const RelayPipe::Bytes&)> server;
    // The flags the rules produced so far.
    std::function<void(const std::set<SessionFlag>&)> flags;
    // The rule relay ended, with a failure text or none.
    std::function<void(std::optional<std::string>)> finished;
  };

  // The rule relay of one connection.
  class Relay {
   public:
    virtual ~Relay() = default;
    // Starts reading the program's first request.
    virtual void readRequest() = 0;
    // Whether it has ended or was torn down.
    virtual bool finished() const = 0;
    // Tears it down: marks it finished first, so no hook runs any more, then releases its
    // capture share and any waiting breakpoint and closes its upstream.
    virtual void finish(std::optional<std::string> failure) = 0;
  };
  using RelayPtr = std::shared_ptr<Relay>;

  virtual ~RuleRelayHandOff() = default;

  // A rule relay over `app` (the program's side: its flow, or the decrypted stream), not started.
  virtual RelayPtr makeRelay(RelayPipePtr app, AppProxyTCPFlowPtr flow, Origin origin, asio::any_io_executor queue,
                             Hooks hooks) = 0;
};

using RuleRelayHandOffPtr = std::shared_ptr<RuleRelayHandOff>;

}  // namespace corvane
