#pragma once
// Whose DNS lookup a flow carries, and whether its answers may name addresses for every program
// (the system's DNS daemon), for the program that asked (a program talking to a configured system
// resolver) or for nobody (a program that bypasses the system's resolvers).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

struct DNSAttribution {
  enum class Kind : std::uint8_t { app, global, none };

  Kind kind = Kind::none;
  std::string appKey;  // the names key (namesKey) of the program and user; empty unless kind is app

  static DNSAttribution app(std::string appKey) { return {Kind::app, std::move(appKey)}; }
  static DNSAttribution global() { return {Kind::global, {}}; }
  static DNSAttribution none() { return {Kind::none, {}}; }

  // The key under which the hostname cache records this flow's answers: the program's and user's
  // key for app, nothing (every program) for global. Not meaningful for none, whose answers are not recorded.
  std::optional<std::string_view> cacheScope() const {
    if (kind == Kind::app) return std::string_view(appKey);
    return std::nullopt;
  }

  bool operator==(const DNSAttribution& other) const {
    return kind == other.kind && (kind != Kind::app || appKey == other.appKey);
  }
};

// The system's DNS daemon as the filter recognises it: systemd-resolved as the code identity
// source names a file of its Debian package. A machine whose daemon is another program, or lives
// elsewhere, passes that program's identity (the filter's entry works it out at start).
struct DNSResponderIdentity {
  std::string signingIdentifier = "deb.systemd-resolved.systemd-resolved";
  std::string path = "/usr/lib/systemd/systemd-resolved";
};

// "signed:<signing identifier>|<team identifier or nothing>" for a signed program, else
// "path:<path>".
std::string appKey(const AppIdentity& app);

// Scopes the names a program's own lookups give in the hostname cache: "uid:<uid> " (or "uid:- "
// where the flow's user is unknown) and the program's key. Another user's lookups of the same
// program, which that user's code could have answered any way, never name this user's flows.
std::string namesKey(const AppIdentity& app, std::optional<std::uint32_t> uid);

// The daemon's signing identifier, no team identifier, and the daemon's path once redundant "/"
// and "." components are removed.
bool isSystemDNSResponder(const AppIdentity& app, const DNSResponderIdentity& responder = {});

// An outbound tcp or udp flow to port 53: the only flows the DNS sniffer follows.
bool isDNSFlow(const FlowEvent& event);

// The path with repeated and trailing "/" and "." components removed. ".." is kept as it is:
// resolving it needs the file system, and a path that holds one never names the daemon.
std::string standardizedPath(std::string_view path);

// What a set of system resolver addresses must offer: membership of an address's canonical text.
template <class Set>
concept ResolverAddressSet = requires(const Set& set, const std::string& address) {
  { set.contains(address) } -> std::convertible_to<bool>;
};

// The attribution of a DNS flow of `app` run by `uid` to a resolver that is not a loopback
// address. `systemResolvers` holds the canonical texts (unmapped, IPAddress::description) of the
// system's resolvers as read now.
template <ResolverAddressSet Set>
DNSAttribution dnsAttribution(const AppIdentity& app, std::optional<std::uint32_t> uid, std::string_view resolver,
                              const Set& systemResolvers, const DNSResponderIdentity& responder = {}) {
  if (isSystemDNSResponder(app, responder)) return DNSAttribution::global();
  std::optional<std::string> address = IPAddress::canonicalText(resolver);
  if (!address) return DNSAttribution::none();
  return systemResolvers.contains(*address) ? DNSAttribution::app(namesKey(app, uid)) : DNSAttribution::none();
}

// The attribution of a DNS flow to a loopback resolver (127.0.0.0/8 or ::1), or nothing when the
// flow is not to be followed: one is followed only while its address is a system resolver.
template <ResolverAddressSet Set>
std::optional<DNSAttribution> dnsAttributionForLoopback(const AppIdentity& app, std::optional<std::uint32_t> uid,
                                                        std::string_view resolver, const Set& systemResolvers,
                                                        const DNSResponderIdentity& responder = {}) {
  std::optional<IPAddress> address = IPAddress::parse(resolver);
  if (!address || !address->isLoopback()) return std::nullopt;
  if (!systemResolvers.contains(address->unmapped().description())) return std::nullopt;
  if (isSystemDNSResponder(app, responder)) return DNSAttribution::global();
  return DNSAttribution::app(namesKey(app, uid));
}

}  // namespace corvane
