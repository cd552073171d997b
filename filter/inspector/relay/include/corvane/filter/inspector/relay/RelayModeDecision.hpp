#pragma once
// How a relay treats its connection once the first bytes are classified: tunnel it unchanged
// (sealed with a reason, or inspected), read it as plain HTTP/1, or terminate its TLS with a leaf
// of the Inspector CA. A plain function over copies of what the relay reads, so that the order of
// the pass-through tests is decided in one place and can be checked without any network.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/filter/inspector/relay/InterceptPolicy.hpp"
#include "corvane/filter/inspector/tls/PinningTracker.hpp"
#include "corvane/filter/inspector/transport/StreamSniffer.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

struct ProxyRelayMode {
  enum class Case : std::uint8_t { tunnel, decrypt, sniffing, http };
  Case kind = Case::sniffing;
  // What the recorded session reports; meaningful for `tunnel` only.
  SessionDisposition disposition;
  // The name the leaf was issued for, and the leaf itself; meaningful for `decrypt` only.
  std::string serverName;
  std::optional<TLSIdentity> identity;
};

struct RelayModeInputs {
  AppIdentity app;
  RemoteEndpoint remote;
  const InterceptPolicy* policy = nullptr;
  // A copy taken under the Inspector service's lock.
  PinningTracker pinning;
  CAStatus::State caState = CAStatus::State::missing;
  Date now;
  // The leaf for a server name, or the reason it cannot be had. Asked only when every other test
  // lets the connection be decrypted, since issuing may mean signing.
  std::function<std::expected<TLSIdentity, std::string>(const std::string& serverName)> leafIdentity;
  // Whether the live Inspector rules apply to the program and one of these host candidates.
  std::function<bool(const std::vector<std::string>& hosts)> rulesApply;
};

struct RelayModeDecision {
  ProxyRelayMode mode;
  // The connection's TLS server name as the relay records it.
  std::optional<std::string> serverName;
  // The exchange runs through the rule relay.
  bool rulesMode = false;
  // An unrecognised stream on a raw port: capture it raw.
  bool rawCapture = false;
  // Connect upstream with TLS for `mode.serverName` (decrypt mode without rules).
  bool upstreamTLS = false;
  // An error line for the relay's log, when the leaf could not be had.
  std::optional<std::string> logLine;
};

// Decides for a sniffer answer; `needMore` is decided like `other` (nothing recognisable in time
// or within the sniffing limit).
RelayModeDecision decideRelayMode(const SniffResult& sniffed, const RelayModeInputs& inputs);

}  // namespace corvane
