#pragma once
// What the request editor shows of a draft, without Qt: the tabs with their titles, the method
// menu's badge, the URL field's placeholder, the save-state badge and the rule that turns a pasted
// curl command into an import.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"

namespace corvane {

enum class EditorTab { params, headers, auth, body, checks, settings };

// "Params 2", "Headers", "Auth Bearer token", "Body JSON" / "Query", "Checks 3", "Settings"; a
// WebSocket or gRPC request has no body or checks tab.
std::vector<std::pair<EditorTab, std::string>> editorTabs(const ComposerRequest& request);

// "GQL", "WS", "GRPC", or the HTTP method as typed ("DEL" for exactly "DELETE").
std::string methodBadgeText(const ComposerRequest& request);

std::string urlPlaceholder(ComposerRequestKind kind);

// "Not saved" for a draft never saved, "Edited" for one that differs from (or lost) its saved
// copy, nothing when it equals it.
std::optional<std::string> saveStateBadge(bool hasSource, bool isSaved);

// The command to import when the URL field's new text, trimmed of white space and line breaks,
// begins with "curl " and holds "://" or " -"; otherwise none.
std::optional<std::string> curlPasteCommand(std::string_view url);

// The labels of the authentication and body kinds as their pickers show them.
std::string_view authKindLabel(ComposerAuthKind kind);
std::string_view bodyKindLabel(ComposerBodyKind kind);
// "==", "!=", "<", "<=", ">", ">=", "contains", "exists".
std::string_view checkOperatorLabel(ComposerCheckOperator op);

}  // namespace corvane
