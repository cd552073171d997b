#include "corvane/shared/inspector/InspectorRulePlan.hpp"

#include <algorithm>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/records/HostPattern.hpp"

namespace corvane {
namespace {

// The text's Unicode scalars. An ill-formed byte stands for itself, outside the scalar range, so
// it equals only the same byte and never a character.
std::u32string scalars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      out.push_back(0x110000 + static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
    char32_t c = 0;
    switch (length) {
      case 1: c = byte(0); break;
      case 2: c = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F); break;
      case 3: c = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F); break;
      default: c = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
    out.push_back(c);
    at += length;
  }
  return out;
}

bool fitsEverything(std::string_view pattern) {
  const std::string_view trimmed = trimmingWhitespace(pattern);
  return trimmed.empty() || trimmed == "*";
}

bool programFits(const InspectorRuleMatch& match, const AppIdentity& app) {
  return !match.app || match.app->matches(app);
}

bool methodFits(const InspectorRuleMatch& match, std::string_view method) {
  if (!match.method) return true;
  const std::string_view wanted = trimmingWhitespace(*match.method);
  return wanted.empty() || lowercased(wanted) == lowercased(method);
}

// An unreadable pattern fits no host.
bool hostFits(const InspectorRuleMatch& match, std::string_view host) {
  if (fitsEverything(match.host)) return true;
  const std::optional<HostPattern> pattern = HostPattern::parse(match.host);
  return pattern && pattern->matches(host);
}

bool pathFits(const InspectorRuleMatch& match, std::string_view target) {
  if (fitsEverything(match.path)) return true;
  return wildcardMatch(trimmingWhitespace(match.path), target);
}

bool readsBody(const RewriteOperation::Op& op) {
  return op.as<RewriteOperation::Op::SetJSON>() || op.as<RewriteOperation::Op::ReplaceText>();
}

}  // namespace

bool wildcardMatch(std::string_view patternText, std::string_view targetText) {
  const std::u32string pattern = scalars(patternText);
  const std::u32string target = scalars(targetText);
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> star;
  std::size_t resume = 0;
  while (t < target.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == target[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p;
      resume = t;
      ++p;
    } else if (star) {
      ++resume;
      t = resume;
      p = *star + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool rulesApply(std::span<const InspectorRule> rules, const AppIdentity& app,
                std::span<const std::string> serverNames) {
  for (const InspectorRule& rule : rules) {
    if (!rule.enabled || !programFits(rule.match, app)) continue;
    if (serverNames.empty() || fitsEverything(rule.match.host)) return true;
    const std::optional<HostPattern> pattern = HostPattern::parse(rule.match.host);
    if (!pattern) continue;
    for (const std::string& name : serverNames) {
      if (pattern->matches(name)) return true;
    }
  }
  return false;
}

InspectorRulePlan::InspectorRulePlan(std::span<const InspectorRule> rules, const AppIdentity& app,
                                     std::string_view method, std::string_view host, std::string_view path) {
  for (const InspectorRule& rule : rules) {
    const InspectorRuleMatch& match = rule.match;
    if (!rule.enabled || !programFits(match, app) || !methodFits(match, method) || !hostFits(match, host) ||
        !pathFits(match, path)) {
      continue;
    }
    hits.push_back(rule.id);
    const InspectorRuleAction& action = rule.action;
    if (const auto* options = action.as<BreakpointOptions>()) {
      if (!pause) pause = Pause{rule.id, rule.title, *options};
    } else if (const auto* local = action.as<LocalAnswer>()) {
      answer = *local;
      return;
    } else if (const auto* target = action.as<RemoteTarget>()) {
      if (!remote) remote = *target;
    } else if (const auto* rewrite = action.as<InspectorRuleAction::Rewrite>()) {
      for (const RewriteOperation& operation : rewrite->operations) {
        (operation.side == RewriteSide::request ? requestOps : responseOps).push_back(operation.op);
      }
    } else if (const auto* slow = action.as<SlowProfile>()) {
      const std::int64_t added = std::clamp<std::int64_t>(slow->latencyMs, 0, SlowProfile::maxLatencyMs);
      latencyMs = std::min(SlowProfile::maxLatencyMs, latencyMs + added);
      if (slow->kbitPerSecond > 0) {
        const std::int64_t limit = std::min(slow->kbitPerSecond, SlowProfile::maxKbitPerSecond);
        kbitPerSecond = kbitPerSecond ? std::min(*kbitPerSecond, limit) : limit;
      }
    } else if (const auto* block = action.as<InspectorRuleAction::Block>()) {
      answer = blockAnswer(block->status);
      return;
    }
  }
}

std::set<SessionFlag> InspectorRulePlan::sessionFlags() const {
  std::set<SessionFlag> flags;
  if (pause) flags.insert(SessionFlag::breakpoint);
  const bool acts =
      remote || answer || !requestOps.empty() || !responseOps.empty() || latencyMs >= 1 || kbitPerSecond.has_value();
  if (!hits.empty() && acts) flags.insert(SessionFlag::mapped);
  return flags;
}

bool InspectorRulePlan::readsResponseBody() const {
  if (std::any_of(responseOps.begin(), responseOps.end(), readsBody)) return true;
  return pause && pause->options.pauseResponse;
}

bool InspectorRulePlan::streamable() const {
  if (answer) return false;
  if (pause && pause->options.pauseRequest) return false;
  return std::none_of(requestOps.begin(), requestOps.end(), readsBody);
}

LocalAnswer InspectorRulePlan::blockAnswer(std::int64_t status) {
  return LocalAnswer{status,
                     {RuleHeaderField{"Content-Type", "text/plain; charset=utf-8"}},
                     std::vector<std::uint8_t>(blockText.begin(), blockText.end()),
                     std::nullopt};
}

}  // namespace corvane
