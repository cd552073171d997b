#pragma once
// The filter's chains and sets by name, and the rules of each chain in the order they must be met.

#include "NftRuleset.hpp"

#include "NftRuleBuilder.hpp"

#include <cstdint>
#include <vector>

namespace corvane::nft {

constexpr const char* verdictChain = "verdicts";
constexpr const char* connectionStepChain = "tcp_steps";
constexpr const char* resetChain = "tcp_reset";
constexpr const char* finChain = "tcp_fin";
// The conntrack events a quiet connection tells: its start and its removal; and once it closes,
// its state changes too.
constexpr std::uint32_t quietEvents = (1u << IPCT_NEW) | (1u << IPCT_RELATED) | (1u << IPCT_DESTROY);
constexpr std::uint32_t quietClosingEvents = quietEvents | (1u << IPCT_PROTOINFO);
// Each local uid's bucket of new connections (a meter).
constexpr const char* uidRateSet = "new_flows_per_uid";
constexpr std::uint32_t uidRateSetId = 1;
constexpr std::uint32_t uidRateSetSize = 65536;
constexpr std::uint32_t inboundBlockSetId = 2;
// Two 32-bit words: the transport in the first byte, the port (network order) in the next two.
constexpr std::uint32_t inboundKeyLength = 8;
constexpr std::uint32_t fastPathLeaseSetId = 3;
// nft's type number of a mark, so that `nft list` reads the lease set.
constexpr std::uint32_t markKeyType = 19;
// nft's type numbers of inet_proto . inet_service, so that `nft list` reads the set.
constexpr std::uint32_t inboundKeyType = (12u << 6) | 13u;
// Refused attempts told to the filter at most this often, so a flood is refused unheard.
constexpr std::uint32_t inboundLogPerSecond = 20;
constexpr std::uint32_t inboundLogBurst = 40;

// The first rule of a hook chain: an allowed connection's TCP packet that opens, finishes and
// resets nothing (the rules of connection steps see those first).
Rule allowedDataRule(std::uint16_t family, const RulesetOptions& options, const char* chain);

// The head of the input chain: a new connection that does not come over loopback to a blocked
// transport and port is refused before the queue ever sees it, TCP with a reset and anything else
// with port unreachable; some of them are told to the log group first.
std::vector<Rule> inboundBlockRules(std::uint16_t family, const RulesetOptions& options);

// Verdicts finished by the rules, on the packet that a verdict marked and sent back.
std::vector<Rule> verdictRules(std::uint16_t family, const RulesetOptions& options);

// The rules only TCP packets that open, finish or reset a connection reach, and the rules of a
// reset and of a FIN they go on to.
std::vector<Rule> connectionStepRules(std::uint16_t family, const RulesetOptions& options);
std::vector<Rule> resetRules(std::uint16_t family, const RulesetOptions& options);
std::vector<Rule> finRules(std::uint16_t family, const RulesetOptions& options);

// The rules of one hook's chain, in the order they must be met.
std::vector<Rule> chainRules(std::uint16_t family, const RulesetOptions& options, const char* chain, bool input);

}  // namespace corvane::nft
