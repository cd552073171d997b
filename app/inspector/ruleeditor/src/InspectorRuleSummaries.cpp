#include "corvane/app/inspector/ruleeditor/InspectorRuleSummaries.hpp"

#include <QLocale>
#include <algorithm>
#include <iterator>

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

std::string_view sideWord(RewriteSide side) { return side == RewriteSide::request ? "request" : "response"; }

// At most the first 40 code points, never cutting one in half.
std::string firstCharacters(std::string_view text) {
  constexpr std::size_t limit = 40;
  std::size_t count = 0;
  std::size_t end = 0;
  while (end < text.size() && count < limit) {
    const auto lead = static_cast<unsigned char>(text[end]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    length = std::min(length, text.size() - end);
    end += length;
    ++count;
  }
  return std::string(text.substr(0, end));
}

std::string bodyDescription(const LocalAnswer& answer) {
  if (answer.fileName) return *answer.fileName;
  if (answer.body.empty()) return "an empty body";
  return "an inline body (" + ruleByteCountText(answer.body.size()) + ")";
}

}  // namespace

std::string_view label(InspectorRuleKind kind) {
  switch (kind) {
    case InspectorRuleKind::breakpoint: return "Breakpoint";
    case InspectorRuleKind::mapLocal: return "Map local";
    case InspectorRuleKind::mapRemote: return "Map remote";
    case InspectorRuleKind::rewrite: return "Rewrite";
    case InspectorRuleKind::slow: return "Slow";
    case InspectorRuleKind::block: return "Block";
  }
  return "Block";
}

InspectorRuleKindChip kindChip(InspectorRuleKind kind) {
  InspectorRuleKindChip chip{std::string(label(kind)), {}, {}, 0};
  switch (kind) {
    case InspectorRuleKind::breakpoint:
      chip.ink = Tone::Amber, chip.tint = Tone::AmberMark, chip.tintOpacity = 0.16;
      break;
    case InspectorRuleKind::mapLocal:
    case InspectorRuleKind::mapRemote:
      chip.ink = Tone::Accent, chip.tint = Tone::Accent, chip.tintOpacity = 0.14;
      break;
    case InspectorRuleKind::rewrite:
    case InspectorRuleKind::slow: chip.ink = Tone::Primary, chip.tint = Tone::Secondary, chip.tintOpacity = 0.14; break;
    case InspectorRuleKind::block: chip.ink = Tone::Red, chip.tint = Tone::Red, chip.tintOpacity = 0.12; break;
  }
  return chip;
}

std::string summary(const InspectorRuleMatch& match, const std::function<std::string(const AppMatcher&)>& appName) {
  std::string text;
  if (match.method) {
    const std::string_view method = trimmingSpacesAndTabs(*match.method);
    if (!method.empty()) {
      std::string upper(method);
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
      text = upper + " ";
    }
  }
  std::string host = matchesAnyHost(match) ? std::string("any host") : std::string(trimmingSpacesAndTabs(match.host));
  const std::string_view path = trimmingSpacesAndTabs(match.path);
  if (!path.empty() && path != "*") host += " " + std::string(path);
  text += host;
  if (!match.app) return text;
  return (appName ? appName(*match.app) : std::string()) + ", " + text;
}

std::string summary(const RewriteOperation& operation) {
  const std::string side(sideWord(operation.side));
  if (const auto* set = operation.op.as<RewriteOperation::Op::SetHeader>()) {
    return "Set " + side + " header " + set->name + ": " + set->value;
  }
  if (const auto* remove = operation.op.as<RewriteOperation::Op::RemoveHeader>()) {
    return "Remove " + side + " header " + remove->name;
  }
  if (const auto* json = operation.op.as<RewriteOperation::Op::SetJSON>()) {
    return "Set " + side + " body." + json->path + " to " + json->value;
  }
  const auto* replace = operation.op.as<RewriteOperation::Op::ReplaceText>();
  return "Replace \"" + firstCharacters(replace->find) + "\" with \"" + firstCharacters(replace->replace) +
         "\" in the " + side + " body";
}

std::string summary(const InspectorRuleAction& action) {
  if (const auto* pause = action.as<BreakpointOptions>()) {
    if (pause->pauseResponse && pause->pauseRequest) return "Pause the request and the response";
    if (pause->pauseResponse) return "Pause the response";
    return "Pause the request, edit it, or answer it yourself";
  }
  if (const auto* answer = action.as<LocalAnswer>()) {
    return "Answer with " + bodyDescription(*answer) + ", status " + std::to_string(answer->status);
  }
  if (const auto* target = action.as<RemoteTarget>()) return "Send to " + text(*target) + ", keep the path";
  if (const auto* rewrite = action.as<InspectorRuleAction::Rewrite>()) {
    if (rewrite->operations.empty()) return "No changes yet";
    std::string joined;
    for (const RewriteOperation& operation : rewrite->operations) {
      if (!joined.empty()) joined += "; ";
      joined += summary(operation);
    }
    return joined;
  }
  if (const auto* slow = action.as<SlowProfile>()) {
    std::string pieces;
    if (slow->kbitPerSecond >= 1) pieces = std::to_string(slow->kbitPerSecond) + " kbit/s";
    if (slow->latencyMs >= 1) {
      if (!pieces.empty()) pieces += ", ";
      pieces += std::to_string(slow->latencyMs) + " ms latency";
    }
    return pieces.empty() ? std::string("No limit set") : pieces;
  }
  const auto* block = action.as<InspectorRuleAction::Block>();
  return "Return " + std::to_string(block->status) + ", never leaves this computer";
}

std::string ruleByteCountText(std::size_t bytes) {
  // A full stop, as every other figure of the views, whatever the user's locale.
  return QLocale::c().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat).toStdString();
}

std::string hitCountText(std::int64_t count) {
  if (count == 1) return "1 hit";
  return QLocale().toString(static_cast<qlonglong>(count)).toStdString() + " hits";
}

std::vector<InspectorRule> movingRules(std::vector<InspectorRule> rules, const std::set<std::size_t>& offsets,
                                       std::size_t destination) {
  std::vector<InspectorRule> moved;
  std::size_t below = 0;
  for (const std::size_t offset : offsets) {
    if (offset >= rules.size()) continue;
    moved.push_back(rules[offset]);
    if (offset < destination) ++below;
  }
  if (moved.empty()) return rules;
  for (auto offset = offsets.rbegin(); offset != offsets.rend(); ++offset) {
    if (*offset < rules.size()) rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(*offset));
  }
  const std::size_t at = destination >= below ? std::min(destination - below, rules.size()) : 0;
  rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(moved.begin()),
               std::make_move_iterator(moved.end()));
  return rules;
}

}  // namespace corvane
