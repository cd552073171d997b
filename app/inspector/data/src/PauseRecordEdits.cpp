#include "corvane/app/inspector/data/PauseRecordEdits.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/RuleJSON.hpp"

namespace corvane {

std::vector<std::string> headerValues(std::span<const HTTPHeader> headers, std::string_view name) {
  const std::string wanted = lowercased(name);
  std::vector<std::string> values;
  for (const HTTPHeader& header : headers) {
    if (lowercased(header.name) == wanted) values.push_back(header.value);
  }
  return values;
}

namespace {

std::vector<RewriteOperation> bodyOperations(RewriteSide side, std::span<const std::uint8_t> held,
                                             std::span<const std::uint8_t> edited) {
  const std::optional<RuleJSON> before = RuleJSON::parse(held);
  const std::optional<RuleJSON> after = RuleJSON::parse(edited);
  if (before && after) {
    const auto changes = RuleJSON::changes(*before, *after);
    const bool wholeBody =
        std::any_of(changes.begin(), changes.end(), [](const auto& change) { return change.first.empty(); });
    if (!changes.empty() && !wholeBody) {
      std::vector<RewriteOperation> operations;
      for (const auto& [path, value] : changes) {
        // The value as JSON text, so a string keeps its quotation marks and stays a string.
        operations.push_back({side, RewriteOperation::Op::setJSON(path, RuleJSON::serialize(value))});
      }
      return operations;
    }
  }
  if (held.empty() || !isWellFormedUtf8(held) || !isWellFormedUtf8(edited)) return {};
  return {{side, RewriteOperation::Op::replaceText(std::string(held.begin(), held.end()),
                                                   std::string(edited.begin(), edited.end()))}};
}

}  // namespace

std::vector<RewriteOperation> rewriteOperationsFromEdits(RewriteSide side, std::span<const HTTPHeader> heldHeaders,
                                                         std::span<const std::uint8_t> heldBody, bool bodyEditable,
                                                         std::span<const HTTPHeader> editedHeaders,
                                                         std::span<const std::uint8_t> editedBody) {
  std::vector<RewriteOperation> operations;

  std::set<std::string> seen;
  for (const HTTPHeader& header : editedHeaders) {
    if (!seen.insert(lowercased(header.name)).second) continue;
    const std::vector<std::string> edited = headerValues(editedHeaders, header.name);
    if (headerValues(heldHeaders, header.name) == edited) continue;
    operations.push_back({side, RewriteOperation::Op::setHeader(header.name, edited.back())});
  }

  std::set<std::string> removed;
  for (const HTTPHeader& header : heldHeaders) {
    const std::string name = lowercased(header.name);
    if (seen.contains(name) || !removed.insert(name).second) continue;
    operations.push_back({side, RewriteOperation::Op::removeHeader(header.name)});
  }

  const bool bodyChanged = !std::ranges::equal(heldBody, editedBody);
  if (bodyEditable && bodyChanged) {
    std::vector<RewriteOperation> body = bodyOperations(side, heldBody, editedBody);
    operations.insert(operations.end(), body.begin(), body.end());
  }
  return operations;
}

std::vector<RewriteOperation> rewriteOperationsFromEdits(const EditableRequest& held, const EditableRequest& edited) {
  return rewriteOperationsFromEdits(RewriteSide::request, held.headers, held.body, held.bodyEditable, edited.headers,
                                    edited.body);
}

std::vector<RewriteOperation> rewriteOperationsFromEdits(const EditableResponse& held, const EditableResponse& edited) {
  return rewriteOperationsFromEdits(RewriteSide::response, held.headers, held.body, held.bodyEditable, edited.headers,
                                    edited.body);
}

}  // namespace corvane
