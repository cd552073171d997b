#include "corvane/app/inspector/composereditor/RequestEditorRules.hpp"

#include <algorithm>

namespace corvane {
namespace {

std::string withCount(std::string title, std::size_t count) {
  if (count >= 1) title += " " + std::to_string(count);
  return title;
}

std::size_t enabledCount(const std::vector<ComposerPair>& pairs) {
  return static_cast<std::size_t>(
      std::count_if(pairs.begin(), pairs.end(), [](const ComposerPair& p) { return p.enabled; }));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string_view authKindLabel(ComposerAuthKind kind) {
  switch (kind) {
    case ComposerAuthKind::none: return "None";
    case ComposerAuthKind::bearer: return "Bearer token";
    case ComposerAuthKind::basic: return "Basic";
    case ComposerAuthKind::apiKey: return "API key header";
  }
  return {};
}

std::string_view bodyKindLabel(ComposerBodyKind kind) {
  switch (kind) {
    case ComposerBodyKind::none: return "None";
    case ComposerBodyKind::json: return "JSON";
    case ComposerBodyKind::form: return "Form URL encoded";
    case ComposerBodyKind::multipart: return "Multipart";
    case ComposerBodyKind::raw: return "Raw";
    case ComposerBodyKind::graphql: return "GraphQL";
  }
  return {};
}

std::string_view checkOperatorLabel(ComposerCheckOperator op) { return rawValue(op); }

std::vector<std::pair<EditorTab, std::string>> editorTabs(const ComposerRequest& request) {
  std::vector<std::pair<EditorTab, std::string>> tabs;
  tabs.emplace_back(EditorTab::params, withCount("Params", enabledCount(request.params)));
  tabs.emplace_back(EditorTab::headers, withCount("Headers", enabledCount(request.headers)));
  std::string auth = "Auth";
  if (request.auth.kind != ComposerAuthKind::none) auth += " " + std::string(authKindLabel(request.auth.kind));
  tabs.emplace_back(EditorTab::auth, auth);
  const bool hasBody = request.kind == ComposerRequestKind::http || request.kind == ComposerRequestKind::graphql;
  if (hasBody) {
    std::string body = "Query";
    if (request.kind == ComposerRequestKind::http) {
      body = "Body";
      if (request.body.kind != ComposerBodyKind::none) body += " " + std::string(bodyKindLabel(request.body.kind));
    }
    tabs.emplace_back(EditorTab::body, body);
    tabs.emplace_back(EditorTab::checks, withCount("Checks", request.checks.size() + request.extractions.size()));
  }
  tabs.emplace_back(EditorTab::settings, "Settings");
  return tabs;
}

std::string methodBadgeText(const ComposerRequest& request) {
  switch (request.kind) {
    case ComposerRequestKind::graphql: return "GQL";
    case ComposerRequestKind::websocket: return "WS";
    case ComposerRequestKind::grpc: return "GRPC";
    case ComposerRequestKind::http: break;
  }
  return request.method == "DELETE" ? "DEL" : request.method;
}

std::string urlPlaceholder(ComposerRequestKind kind) {
  return kind == ComposerRequestKind::websocket ? "wss://host/path" : "{{baseUrl}}/path, or paste a curl command";
}

std::optional<std::string> saveStateBadge(bool hasSource, bool isSaved) {
  if (isSaved) return std::nullopt;
  return hasSource ? "Edited" : "Not saved";
}

std::optional<std::string> curlPasteCommand(std::string_view url) {
  while (!url.empty() && isBlank(url.front())) url.remove_prefix(1);
  while (!url.empty() && isBlank(url.back())) url.remove_suffix(1);
  if (!url.starts_with("curl ")) return std::nullopt;
  if (url.find("://") == std::string_view::npos && url.find(" -") == std::string_view::npos) return std::nullopt;
  return std::string(url);
}

}  // namespace corvane
