#pragma once
// Explains what the user's rules do to one made-up connection: which rule wins, which lose and why,
// which miss and on what, which do not count, and the verdict after Network Lock and Travel Mode.
//
// The winner is always the rule engine's own choice. Organisation rules, the update lock, the kill
// switch, tracker blocking and the passes for system programs and the product's own components are
// outside the test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct ConnectionTest {
  ConnectionTest() = delete;

  struct Probe {
    AppIdentity app;
    std::string host;  // a host name or an address, as typed
    std::uint16_t port = 0;
    TransportProtocol transport = TransportProtocol::tcp;

    // The remote endpoint the filter would see: an address in canonical text (IPv4-mapped made
    // IPv4) and no name, or an empty address and the normalised (else lower-cased) host name.
    RemoteEndpoint endpoint() const;

    bool operator==(const Probe&) const = default;
  };

  struct Candidate {
    enum class Outcome : std::uint8_t { wins, loses, misses, inactive };

    Rule rule;
    Outcome outcome = Outcome::misses;
    std::string reason;

    bool operator==(const Candidate&) const = default;
  };

  enum class Override : std::uint8_t { networkLock, travelMode };

  struct Result {
    RemoteEndpoint remote;
    Verdict engineVerdict = Verdict::ask;  // what the rules decide, or the default verdict
    Verdict verdict = Verdict::ask;        // after Network Lock and Travel Mode
    std::optional<Rule> matched;
    std::optional<Override> override;  // the restriction that fixed or changed the verdict
    // The winner, then the losers, the misses and the inactive rules, each group in precedence order.
    // Rules for other programs are not listed.
    std::vector<Candidate> candidates;

    // The one-sentence explanation.
    std::string summary() const;

    bool operator==(const Result&) const = default;
  };

  // Reads networkLock, travelMode, defaultVerdict and preferExactHost of `settings`. Builds a new
  // engine (compiling the rules) on every call.
  static Result run(const Probe& probe, const std::vector<Rule>& rules, const RuleEngineSettings& settings, Date now);
};

}  // namespace corvane
