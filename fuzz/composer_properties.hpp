#pragma once
// What every Composer importer promises of the request it makes, checked by the importers' fuzz
// targets: the request reads back equal from its JSON form; no credential an importer knows how to
// take is left among its header rows; it prepares for showing, and prepares for sending or fails
// with a sentence; and the credential handed back apart comes back, unchanged, in the header
// preparation writes (Authorization, or an API key's own). Each failed promise traps.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/inspector/composer/ComposerImport.hpp"
#include "corvane/app/inspector/composer/ComposerRequest.hpp"
#include "corvane/app/inspector/composer/ComposerSecrets.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane::fuzz {

inline void require(bool condition, std::string_view what) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
  __builtin_trap();
}

inline void requireSurvivesJSON(const ComposerRequest& request) {
  const json::Value written = json::to(request, json::DateForm::iso8601);
  const auto read = json::from<ComposerRequest>(written, json::DateForm::iso8601);
  require(read.has_value() && *read == request, "the request reads back equal from its JSON form");
}

inline bool holdsEnabledHeader(const ComposerRequest& request, std::string_view name) {
  for (const ComposerPair& header : request.headers) {
    if (header.enabled && equalsIgnoringASCIICase(header.name, name)) return true;
  }
  return false;
}

// The importers' own preparation checks; `secret` is what the importer handed back apart.
inline void requirePrepares(const ComposerRequest& request, const std::optional<std::string>& secret) {
  FixedSecrets::Table table;
  if (secret) table.emplace(request.auth.secretRef, *secret);
  const FixedSecrets secrets(std::move(table));
  const auto shown = PreparedRequest::prepare(request, VariableResolver{}, secrets, false);
  require(shown.has_value(), "an imported request prepares for showing");

  // Sending reads a multipart body's files; a fuzzed path may name a device or a pipe.
  bool namesFile = false;
  for (const ComposerPart& part : request.body.parts) namesFile = namesFile || part.filePath.has_value();
  if (!namesFile) {
    const auto sent = PreparedRequest::prepare(request, VariableResolver{}, secrets, true);
    require(sent.has_value() || !sent.error().description().empty(),
            "an imported request prepares for sending or fails with a sentence");
  }

  // Without variables every text prepares as written, so the credential must come back as it was,
  // in the header the authentication names unless the request has one of that name already.
  if (request.auth.kind == ComposerAuthKind::none) return;
  const bool apiKey = request.auth.kind == ComposerAuthKind::apiKey;
  const std::string name = !apiKey                           ? "Authorization"
                           : request.auth.headerName.empty() ? "X-API-Key"
                                                             : request.auth.headerName;
  if (holdsEnabledHeader(request, name)) return;
  std::optional<std::string> authorization;
  for (const HTTPHeader& header : shown->headers) {
    if (header.isNamed(name)) authorization = header.value;
  }
  require(authorization.has_value(), "a request with authentication prepares with its header");
  const std::string token = secret.value_or("");
  if (apiKey) {
    require(*authorization == token, "the API key comes back unchanged");
  } else if (request.auth.kind == ComposerAuthKind::bearer) {
    require(*authorization == "Bearer " + token, "the bearer token comes back unchanged");
  } else {
    require(authorization->starts_with("Basic "), "a Basic request's header says Basic");
    const auto decoded = base64Decode(std::string_view(*authorization).substr(6));
    require(decoded && std::string(decoded->begin(), decoded->end()) == request.auth.username + ":" + token,
            "the Basic name and password come back unchanged");
  }
}

// No header row is one that `parseAuthorization` would take: importers take them all.
inline void requireNoCredentialRows(const ComposerRequest& request) {
  for (const ComposerPair& header : request.headers) {
    ComposerAuth scratch;
    std::optional<std::string> secret;
    require(!parseAuthorization(header, scratch, secret), "no Authorization row an importer takes is left");
  }
}

}  // namespace corvane::fuzz
