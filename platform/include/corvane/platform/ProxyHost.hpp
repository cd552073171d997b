#pragma once
// The transparent proxy as the system runs it for the filter: once started it hands the filter
// every new TCP flow to the ports of its network settings. A flow the delegate declines is
// carried to its destination by the host itself, unseen by the proxy.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/AppProxyTCPFlow.hpp"

namespace corvane {

// TCP to `address`/`prefix` on `port`: "0.0.0.0" with prefix 0 is every IPv4 address, "::" every
// IPv6 one.
struct ProxyNetworkRule {
  std::string address;
  std::uint16_t port = 0;
  int prefix = 0;

  bool operator==(const ProxyNetworkRule&) const = default;
};

struct ProxyNetworkSettings {
  std::string tunnelRemoteAddress = "127.0.0.1";
  // Flows that match one of these reach the delegate; nothing else does.
  std::vector<ProxyNetworkRule> includedRules;
  // Only flows of sockets of this uid are taken, whatever the rules; none: no flow is taken.
  std::optional<std::uint32_t> interceptedUID;

  // The distinct ports of the included rules, ascending.
  std::vector<std::uint16_t> includedPorts() const;

  bool operator==(const ProxyNetworkSettings&) const = default;
};

class ProxyHostDelegate {
 public:
  virtual ~ProxyHostDelegate() = default;
  // True: the delegate owns the flow (opens, relays and closes it). False: the host carries it.
  // Runs on the host's executor.
  virtual bool handleNewFlow(const AppProxyTCPFlowPtr& flow) = 0;
};

class ProxyHost {
 public:
  virtual ~ProxyHost() = default;

  // Starts taking flows for `delegate` (which outlives the host's run); the error is a sentence.
  virtual std::expected<void, std::string> start(ProxyHostDelegate& delegate) = 0;
  // Replaces the ports whose flows are taken; the completion gets an error sentence or nothing.
  virtual void setTunnelNetworkSettings(ProxyNetworkSettings settings,
                                        std::function<void(std::optional<std::string>)> completion) = 0;
  // Takes no more flows; flows already handed out stay with their owners.
  virtual void stop() = 0;
  // The SO_MARK that the relays' upstream connections carry, so they are never taken again.
  virtual std::uint32_t upstreamMark() const = 0;
};

using ProxyHostPtr = std::shared_ptr<ProxyHost>;

}  // namespace corvane
