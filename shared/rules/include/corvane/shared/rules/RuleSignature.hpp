#pragma once
// What a rule does (program, host, port, transport, action) without its id, dates or enabled state.
// Two rules with equal signatures are duplicates: presets and the import's merge never add one twice.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

struct RuleSignature {
  AppMatcher app;
  std::optional<HostMatcher> host;
  std::optional<std::uint16_t> port;
  std::optional<TransportProtocol> transport;
  Verdict action = Verdict::ask;

  static RuleSignature of(const Rule& rule);

  // Texts compare exactly as stored, case included.
  bool operator==(const RuleSignature&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::RuleSignature> {
  std::size_t operator()(const corvane::RuleSignature& signature) const noexcept;
};

namespace corvane {

using RuleSignatureSet = std::unordered_set<RuleSignature>;

// The signatures of a list; its duplicates count once.
RuleSignatureSet signaturesOf(const std::vector<Rule>& rules);

}  // namespace corvane
