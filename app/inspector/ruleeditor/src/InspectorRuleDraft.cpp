#include "corvane/app/inspector/ruleeditor/InspectorRuleDraft.hpp"

#include <algorithm>

#include "corvane/app/inspector/ruleeditor/InspectorRuleSummaries.hpp"
#include "corvane/app/inspector/ruleeditor/RuleHeaderLines.hpp"
#include "corvane/app/inspector/ruleeditor/StatusCheck.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"
#include "corvane/shared/records/HostPattern.hpp"

namespace corvane {
namespace {

using Problem = InspectorRuleDraft::Problem;
using Op = RewriteOperation::Op;

constexpr std::string_view tokenCharacters = "letters, digits and !#$%&'*+-.^_`|~ only";

std::string upperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

std::optional<Problem> headerNameProblem(std::string_view name) {
  if (!name.empty() && isHTTPToken(name)) return std::nullopt;
  return Problem{"The header name \"" + std::string(name) + "\" can hold " + std::string(tokenCharacters) + "."};
}

// CR and LF would start another header line, NUL ends the value for many readers.
std::optional<Problem> headerValueProblem(std::string_view name, std::string_view value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) return std::nullopt;
  return Problem{"The value of the header \"" + std::string(name) + "\" holds a line break or a NUL character."};
}

std::expected<InspectorRuleAction, Problem> breakpointAction(const InspectorRuleDraft& draft) {
  if (draft.pauseRequest) return InspectorRuleAction::breakpoint({true, draft.pauseResponse});
  if (draft.pauseResponse) return InspectorRuleAction::breakpoint({false, true});
  return std::unexpected(Problem{"Pause the request, the response, or both."});
}

std::expected<InspectorRuleAction, Problem> mapLocalAction(const InspectorRuleDraft& draft) {
  const std::optional<std::int64_t> status = statusCode(draft.status);
  if (!status) return std::unexpected(Problem{"The status must be a number from 100 to 599."});
  std::vector<std::uint8_t> body =
      draft.fileData ? *draft.fileData : std::vector<std::uint8_t>(draft.bodyText.begin(), draft.bodyText.end());
  if (body.size() > InspectorRuleDraft::maxBodyBytes) return std::unexpected(Problem{"The body is larger than 2 MB."});
  std::vector<RuleHeaderField> headers = headerFields(draft.headersText);
  for (const RuleHeaderField& field : headers) {
    if (auto problem = headerNameProblem(field.name)) return std::unexpected(*problem);
    if (auto problem = headerValueProblem(field.name, field.value)) return std::unexpected(*problem);
  }
  return InspectorRuleAction::mapLocal(
      LocalAnswer{*status, std::move(headers), std::move(body), draft.fileData ? draft.fileName : std::nullopt});
}

std::expected<InspectorRuleAction, Problem> mapRemoteAction(const InspectorRuleDraft& draft) {
  std::optional<RemoteTarget> target = remoteTargetFromText(draft.remote);
  if (!target) return std::unexpected(Problem{"Enter a server like https://staging.example.com."});
  return InspectorRuleAction::mapRemote(std::move(*target));
}

std::expected<InspectorRuleAction, Problem> rewriteAction(const InspectorRuleDraft& draft) {
  using Type = InspectorRuleDraft::OperationType;
  std::vector<RewriteOperation> operations;
  for (const InspectorRuleDraft::Operation& edit : draft.operations) {
    const std::string first(trimmingSpacesAndTabs(edit.first));
    if (first.empty()) continue;
    switch (edit.type) {
      case Type::setHeader:
        if (auto problem = headerNameProblem(first)) return std::unexpected(*problem);
        if (auto problem = headerValueProblem(first, edit.second)) return std::unexpected(*problem);
        operations.push_back({edit.side, Op::setHeader(first, edit.second)});
        break;
      case Type::removeHeader:
        if (auto problem = headerNameProblem(first)) return std::unexpected(*problem);
        operations.push_back({edit.side, Op::removeHeader(first)});
        break;
      case Type::setJSON: operations.push_back({edit.side, Op::setJSON(first, edit.second)}); break;
      // The find text is matched as typed, blanks and all.
      case Type::replaceText: operations.push_back({edit.side, Op::replaceText(edit.first, edit.second)}); break;
    }
  }
  if (operations.empty()) return std::unexpected(Problem{"Add at least one change."});
  return InspectorRuleAction::rewrite(std::move(operations));
}

std::expected<InspectorRuleAction, Problem> slowAction(const InspectorRuleDraft& draft) {
  const std::optional<std::int64_t> kbps = wholeNumber(draft.kbps);
  const std::optional<std::int64_t> latency = wholeNumber(draft.latency);
  if (!kbps || !latency || *kbps < 0 || *latency < 0 || *latency > 60000) {
    return std::unexpected(Problem{"Bandwidth and latency must be whole numbers, latency at most 60000 ms."});
  }
  if (*kbps == 0 && *latency == 0) return std::unexpected(Problem{"Set a bandwidth, a latency, or both."});
  return InspectorRuleAction::slow(SlowProfile{*latency, *kbps});
}

std::expected<InspectorRuleAction, Problem> blockAction(const InspectorRuleDraft& draft) {
  const std::optional<std::int64_t> status = statusCode(draft.blockStatus);
  if (!status) return std::unexpected(Problem{"The status must be a number from 100 to 599."});
  return InspectorRuleAction::block(*status);
}

}  // namespace

const InspectorRule* InspectorRuleEditorTarget::editedRule() const {
  const auto* edit = std::get_if<Edit>(&value);
  return edit ? &edit->rule : nullptr;
}

std::string InspectorRuleEditorTarget::identity() const {
  const InspectorRule* rule = editedRule();
  return rule ? rule->id.text() : std::string("new");
}

std::string_view text(InspectorRuleDraft::OperationType type) {
  using Type = InspectorRuleDraft::OperationType;
  switch (type) {
    case Type::setHeader: return "setHeader";
    case Type::removeHeader: return "removeHeader";
    case Type::setJSON: return "setJSON";
    case Type::replaceText: return "replaceText";
  }
  return "replaceText";
}

std::optional<InspectorRuleDraft::OperationType> operationType(std::string_view raw) {
  for (const InspectorRuleDraft::OperationType type : InspectorRuleDraft::allOperationTypes) {
    if (text(type) == raw) return type;
  }
  return std::nullopt;
}

InspectorRuleDraft::InspectorRuleDraft(const InspectorRule& rule) {
  title = rule.title;
  app = rule.match.app;
  method = rule.match.method ? upperAscii(*rule.match.method) : std::string();
  host = rule.match.host;
  path = rule.match.path;
  kind = kindOf(rule.action);
  if (const auto* pause = rule.action.as<BreakpointOptions>()) {
    pauseRequest = pause->pauseRequest;
    pauseResponse = pause->pauseResponse;
  } else if (const auto* answer = rule.action.as<LocalAnswer>()) {
    status = std::to_string(answer->status);
    headersText = headerFieldsText(answer->headers);
    if (answer->fileName) {
      fileData = answer->body;
      fileName = answer->fileName;
    } else {
      bodyText = utf8Repaired(std::span<const std::uint8_t>(answer->body));
    }
  } else if (const auto* target = rule.action.as<RemoteTarget>()) {
    remote = text(*target);
  } else if (const auto* rewrite = rule.action.as<InspectorRuleAction::Rewrite>()) {
    for (const RewriteOperation& operation : rewrite->operations) {
      Operation edit;
      edit.side = operation.side;
      if (const auto* set = operation.op.as<Op::SetHeader>()) {
        edit.type = OperationType::setHeader, edit.first = set->name, edit.second = set->value;
      } else if (const auto* remove = operation.op.as<Op::RemoveHeader>()) {
        edit.type = OperationType::removeHeader, edit.first = remove->name;
      } else if (const auto* json = operation.op.as<Op::SetJSON>()) {
        edit.type = OperationType::setJSON, edit.first = json->path, edit.second = json->value;
      } else if (const auto* replace = operation.op.as<Op::ReplaceText>()) {
        edit.type = OperationType::replaceText, edit.first = replace->find, edit.second = replace->replace;
      }
      operations.push_back(std::move(edit));
    }
  } else if (const auto* slow = rule.action.as<SlowProfile>()) {
    kbps = std::to_string(slow->kbitPerSecond);
    latency = std::to_string(slow->latencyMs);
  } else if (const auto* block = rule.action.as<InspectorRuleAction::Block>()) {
    blockStatus = std::to_string(block->status);
  }
}

std::expected<InspectorRule, InspectorRuleDraft::Problem> InspectorRuleDraft::rule(const Uuid& id, bool enabled) const {
  const std::string trimmedHost(trimmingSpacesAndTabs(host));
  if (!trimmedHost.empty() && trimmedHost != "*" && !HostPattern::parse(trimmedHost)) {
    return std::unexpected(Problem{"The host is not a server name pattern."});
  }
  if (!method.empty() && !isHTTPToken(method)) {
    return std::unexpected(Problem{"The method can hold " + std::string(tokenCharacters) + "."});
  }
  InspectorRuleMatch match{app, method.empty() ? std::nullopt : std::optional<std::string>(method), trimmedHost,
                           std::string(trimmingSpacesAndTabs(path))};

  std::expected<InspectorRuleAction, Problem> action = [&] {
    switch (kind) {
      case InspectorRuleKind::breakpoint: return breakpointAction(*this);
      case InspectorRuleKind::mapLocal: return mapLocalAction(*this);
      case InspectorRuleKind::mapRemote: return mapRemoteAction(*this);
      case InspectorRuleKind::rewrite: return rewriteAction(*this);
      case InspectorRuleKind::slow: return slowAction(*this);
      case InspectorRuleKind::block: return blockAction(*this);
    }
    return blockAction(*this);
  }();
  if (!action) return std::unexpected(action.error());

  const std::string_view trimmedTitle = trimmingSpacesAndTabs(title);
  InspectorRule rule;
  rule.version = 1;
  rule.id = id;
  rule.title = trimmedTitle.empty() ? std::string(label(kind)) : std::string(trimmedTitle);
  rule.enabled = enabled;
  rule.match = std::move(match);
  rule.action = std::move(*action);
  return rule;
}

}  // namespace corvane
