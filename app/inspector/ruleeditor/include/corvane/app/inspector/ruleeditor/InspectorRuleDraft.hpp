#pragma once
// What the rule editor edits: a rule as text, every kind's fields at once, so switching the kind
// loses nothing and a half-typed number is allowed; the target that says whether a rule is made or
// changed; and the checks that turn a draft into a rule or into one sentence for the user.
//
// The checks also keep out what the filter could never put on the wire: a method or a header name
// that is no HTTP token, a header value holding CR, LF or NUL. Such a rule is refused here, so it
// is never sent.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/app/inspector/data/RuleRecordQueries.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {

// What the editor sheet edits: a rule still to be made, or one that exists.
struct InspectorRuleEditorTarget {
  struct New {
    bool operator==(const New&) const = default;
  };
  struct Edit {
    InspectorRule rule;
    bool operator==(const Edit&) const = default;
  };

  std::variant<New, Edit> value;

  static InspectorRuleEditorTarget newRule() { return {New{}}; }
  static InspectorRuleEditorTarget edit(InspectorRule rule) { return {Edit{std::move(rule)}}; }

  // The rule being changed; none for a new one.
  const InspectorRule* editedRule() const;
  // "new", or the edited rule's id as text: the sheet is shown once per identity.
  std::string identity() const;

  bool operator==(const InspectorRuleEditorTarget&) const = default;
};

struct InspectorRuleDraft {
  // The largest local answer body, in bytes.
  static constexpr std::size_t maxBodyBytes = 2 * 1024 * 1024;

  // Raw values are the case names; the cases follow RewriteOperation::Op's.
  enum class OperationType : std::uint8_t { setHeader, removeHeader, setJSON, replaceText };
  static constexpr std::array<OperationType, 4> allOperationTypes{OperationType::setHeader, OperationType::removeHeader,
                                                                  OperationType::setJSON, OperationType::replaceText};

  // One rewrite change as typed.
  struct Operation {
    Uuid id = Uuid::random();
    RewriteSide side = RewriteSide::request;
    OperationType type = OperationType::setHeader;
    // Header name, dotted JSON path, or the text to find.
    std::string first;
    // Header value, JSON value, or the replacement; unused when removing a header.
    std::string second;

    bool operator==(const Operation&) const = default;
  };

  // Why a draft cannot become a rule: one sentence for the user.
  struct Problem {
    std::string message;
    bool operator==(const Problem&) const = default;
  };

  std::string title;
  InspectorRuleKind kind = InspectorRuleKind::breakpoint;
  // Every watched program when none.
  std::optional<AppMatcher> app;
  // Any method when empty.
  std::string method;
  std::string host;
  std::string path;
  bool pauseRequest = true;
  bool pauseResponse = false;
  std::string status = "200";
  std::string headersText = "Content-Type: application/json";
  std::string bodyText;
  // A chosen file's content and name, set and cleared together; the body comes from it when set.
  std::optional<std::vector<std::uint8_t>> fileData;
  std::optional<std::string> fileName;
  std::string remote;
  std::vector<Operation> operations;
  std::string kbps = "750";
  std::string latency = "300";
  std::string blockStatus = "403";

  InspectorRuleDraft() = default;
  // The draft of an existing rule; fields of other kinds keep their defaults.
  explicit InspectorRuleDraft(const InspectorRule& rule);

  // The rule this draft stands for with the given id and enabled flag, or the first check that
  // fails. Only the fields of `kind` are looked at.
  std::expected<InspectorRule, Problem> rule(const Uuid& id, bool enabled) const;

  bool operator==(const InspectorRuleDraft&) const = default;
};

// "setHeader", "removeHeader", "setJSON", "replaceText".
std::string_view text(InspectorRuleDraft::OperationType type);
// The type whose raw value is exactly `raw`; nothing for any other text.
std::optional<InspectorRuleDraft::OperationType> operationType(std::string_view raw);

}  // namespace corvane
