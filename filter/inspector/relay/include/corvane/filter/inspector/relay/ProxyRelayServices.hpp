#pragma once
// What a connection relay uses of the Inspector service, the filter's live settings and the
// platform, beyond what a raw relay does (sessions, the proxied-flow registry). The Inspector
// service is the filter's one implementation.

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/filter/inspector/authority/CertificateError.hpp"
#include "corvane/filter/inspector/capture/InspectorCaptureBudget.hpp"
#include "corvane/filter/inspector/relay/RawRelay.hpp"
#include "corvane/filter/inspector/rules/RuleRelayHandOff.hpp"
#include "corvane/filter/inspector/tls/PinningTracker.hpp"
#include "corvane/platform/NetworkConnection.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class ProxyRelayServices : public RawRelayServices {
 public:
  using RawRelayServices::record;
  // Upserts the sessions in order, in one call under the service's lock; they are moved into the
  // log, so the lock is never held for a copy of them.
  virtual void record(std::vector<InspectorSession> sessions) = 0;
  // A connection to the server, marked as the program's and not yet started, whose completions
  // run on `queue`: TLS for `serverName` (always verified, "http/1.1" only, TLS 1.2 at least)
  // when one is given, else plain TCP.
  virtual NetworkConnectionPtr upstreamConnection(asio::any_io_executor queue, const std::string& host,
                                                  std::uint16_t port, const std::optional<std::string>& serverName) = 0;
  // The leaf identity the program is shown for `host`.
  virtual std::expected<TLSIdentity, CertificateError> leafIdentity(std::string_view host) = 0;
  // Records that the program refused the leaf for `host` (under the service's lock) and logs it.
  virtual void notePinning(PinningSignal signal, const AppIdentity& app, std::string_view host) = 0;
  // A copy of the pinning tracker, taken under the service's lock.
  virtual PinningTracker pinningTracker() const = 0;
  // The Inspector CA's state at `now`.
  virtual CAStatus caStatus(Date now) const = 0;
  // A copy of the live Inspector rules (the filter settings', read under the gate's lock).
  virtual std::vector<InspectorRule> inspectorRules() = 0;
  // The extension-wide bound on captured bytes.
  virtual InspectorCaptureBudget& captureBudget() = 0;
  // The rule relay, or none: then rules never apply.
  virtual RuleRelayHandOffPtr ruleRelays() = 0;
  // Where the relay times its stages (leaf, upstream, the program's handshake); none: nowhere.
  virtual FlowStageTimes* stageTimes() { return nullptr; }
};

}  // namespace corvane
