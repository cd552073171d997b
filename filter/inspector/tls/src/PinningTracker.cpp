#include "corvane/filter/inspector/tls/PinningTracker.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "corvane/shared/records/HostnameNormalization.hpp"

namespace corvane {
namespace {

// TLS status to the certificate alert it reports.
constexpr std::array<std::pair<std::int32_t, std::uint8_t>, 7> alertTable{{
    {-9825, 42},  // bad_certificate
    {-9826, 43},  // unsupported_certificate
    {-9827, 44},  // certificate_revoked
    {-9828, 45},  // certificate_expired
    {-9829, 46},  // certificate_unknown
    {-9831, 48},  // unknown_ca
    {-9832, 49},  // access_denied
}};

constexpr std::array<std::int32_t, 11> trustFailures{-9807, -9808,  -9812,  -9813,  -9814, -9815,
                                                     -9843, -67602, -67690, -67818, -67843};

// This system's own numbers for a broken pipe and a reset by the peer (32 and 104 here).
constexpr std::int32_t brokenPipe = EPIPE;
constexpr std::int32_t connectionReset = ECONNRESET;

}  // namespace

PinningTracker::Key PinningTracker::Key::of(const AppIdentity& app, std::string_view host) {
  return Key{app.signingIdentifier.value_or(app.path), canonicalHost(host)};
}

std::size_t PinningTracker::KeyHash::operator()(const Key& key) const noexcept {
  std::size_t seed = std::hash<std::string>{}(key.app);
  hashCombine(seed, std::hash<std::string>{}(key.host));
  return seed;
}

bool PinningTracker::isPinned(const AppIdentity& app, std::string_view host, Date now) const {
  auto found = until.find(Key::of(app, host));
  return found != until.end() && found->second > now;
}

bool PinningTracker::record(PinningSignal, const AppIdentity& app, std::string_view host, Date now) {
  Key key = Key::of(app, host);
  if (!until.contains(key) && until.size() >= capacity) {
    std::erase_if(until, [&](const auto& entry) { return !(entry.second > now); });
    if (until.size() >= capacity) {
      auto earliest = std::min_element(until.begin(), until.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
      until.erase(earliest);
    }
  }
  until.insert_or_assign(std::move(key), now + lifetime);
  return true;
}

std::optional<PinningSignal> pinningSignal(std::optional<std::int32_t> tlsStatus, std::optional<std::int32_t> posixCode,
                                           bool closedBeforeHandshake) {
  if (tlsStatus) {
    for (const auto& [status, alert] : alertTable) {
      if (status == *tlsStatus) return PinningSignal::certificateAlert(alert);
    }
    if (*tlsStatus == tlsStatus::closedGraceful || *tlsStatus == tlsStatus::closedAbort ||
        *tlsStatus == tlsStatus::closedNoNotify) {
      return PinningSignal::closedConnection();
    }
    return std::nullopt;
  }
  if (posixCode && (*posixCode == brokenPipe || *posixCode == connectionReset))
    return PinningSignal::closedConnection();
  if (closedBeforeHandshake) return PinningSignal::closedConnection();
  return std::nullopt;
}

bool isCertificateTrustFailure(std::int32_t status) {
  return std::find(trustFailures.begin(), trustFailures.end(), status) != trustFailures.end();
}

std::string upstreamFailureText(const UpstreamFailure& failure) {
  switch (failure.kind) {
    case UpstreamFailure::Case::untrusted:
      return "upstream certificate not trusted (" + std::to_string(failure.status) + ")";
    case UpstreamFailure::Case::tls: return "upstream TLS failed (" + std::to_string(failure.status) + ")";
    case UpstreamFailure::Case::unreachable: return "upstream unreachable: " + failure.description;
    case UpstreamFailure::Case::timedOut: return "upstream timed out";
  }
  return "upstream timed out";
}

}  // namespace corvane
