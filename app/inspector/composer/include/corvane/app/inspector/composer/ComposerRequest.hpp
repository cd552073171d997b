#pragma once
// One Composer request and what it holds: its name/value rows, authentication, body, checks,
// extractions and send options, with the one JSON form every Composer file, exported collection
// and exported flow uses. A request and a row read leniently (a missing or null key takes the
// default of a fresh record); every record inside them reads strictly. No record holds a secret:
// `ComposerAuth::secretRef` names where the secret store keeps it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

enum class ComposerRequestKind { http, graphql, websocket, grpc };
enum class ComposerAuthKind { none, bearer, basic, apiKey };
enum class ComposerBodyKind { none, json, form, multipart, raw, graphql };
enum class ComposerCheckOperator { equals, notEquals, less, lessOrEqual, greater, greaterOrEqual, contains, exists };

// The stored text of each case ("http", "apiKey", "==", ...), matched exactly when read.
std::string_view rawValue(ComposerRequestKind kind);
std::string_view rawValue(ComposerAuthKind kind);
std::string_view rawValue(ComposerBodyKind kind);
std::string_view rawValue(ComposerCheckOperator op);

// Every case in declared order.
template <class E>
std::span<const E> allCases();

// The case whose stored text is exactly `text`.
template <class E>
std::optional<E> caseWithRawValue(std::string_view text) {
  for (const E value : allCases<E>()) {
    if (rawValue(value) == text) return value;
  }
  return std::nullopt;
}

// One name/value row: a parameter, header, form field, variable or value saved from a response.
struct ComposerPair {
  Uuid id = Uuid::random();
  std::string name;
  std::string value;
  bool enabled = true;
  bool operator==(const ComposerPair&) const = default;
};

struct ComposerAuth {
  ComposerAuthKind kind = ComposerAuthKind::none;
  std::string username;
  std::string headerName = "X-API-Key";
  // Every new auth has a reference of its own, so two requests never share a secret by accident.
  std::string secretRef = Uuid::random().text();
  bool operator==(const ComposerAuth&) const = default;
};

struct ComposerPart {
  Uuid id = Uuid::random();
  std::string name;
  std::string value;
  // With a path the part carries that file's bytes instead of `value`.
  std::optional<std::string> filePath;
  std::optional<std::string> contentType;
  bool enabled = true;
  bool operator==(const ComposerPart&) const = default;
};

struct ComposerBody {
  ComposerBodyKind kind = ComposerBodyKind::none;
  std::string text;
  std::string rawContentType = "text/plain";
  std::vector<ComposerPair> form;
  std::vector<ComposerPart> parts;
  std::string graphQLQuery;
  std::string graphQLVariables;
  bool operator==(const ComposerBody&) const = default;
};

struct ComposerCheck {
  Uuid id = Uuid::random();
  std::string subject;
  ComposerCheckOperator op = ComposerCheckOperator::equals;
  std::string expected;
  bool enabled = true;
  bool operator==(const ComposerCheck&) const = default;

  // One line: "body.id exists", "body.name contains Ada", "status == 200", "time < 500 ms".
  std::string summary() const;
};

struct ComposerExtraction {
  Uuid id = Uuid::random();
  std::string name;
  std::string source;
  bool enabled = true;
  bool operator==(const ComposerExtraction&) const = default;
};

struct ComposerOptions {
  bool followRedirects = true;
  double timeout = 30;
  bool shareCookies = false;
  bool operator==(const ComposerOptions&) const = default;
};

struct ComposerRequest {
  Uuid id = Uuid::random();
  std::string name = "New request";
  ComposerRequestKind kind = ComposerRequestKind::http;
  // As typed; preparation upper-cases it.
  std::string method = "GET";
  std::string url = "{{baseUrl}}/";
  std::vector<ComposerPair> params;
  std::vector<ComposerPair> headers;
  ComposerAuth auth;
  ComposerBody body;
  std::vector<ComposerCheck> checks;
  std::vector<ComposerExtraction> extractions;
  ComposerOptions options;
  // The sequence of the captured exchange the request was opened from.
  std::optional<std::int64_t> captureSequence;
  bool operator==(const ComposerRequest&) const = default;
};

template <>
struct json::Codec<ComposerPair> {
  static Value write(const ComposerPair& pair, DateForm form);
  static ComposerPair read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerAuth> {
  static Value write(const ComposerAuth& auth, DateForm form);
  static ComposerAuth read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerPart> {
  static Value write(const ComposerPart& part, DateForm form);
  static ComposerPart read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerBody> {
  static Value write(const ComposerBody& body, DateForm form);
  static ComposerBody read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerCheck> {
  static Value write(const ComposerCheck& check, DateForm form);
  static ComposerCheck read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerExtraction> {
  static Value write(const ComposerExtraction& extraction, DateForm form);
  static ComposerExtraction read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerOptions> {
  static Value write(const ComposerOptions& options, DateForm form);
  static ComposerOptions read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerRequest> {
  static Value write(const ComposerRequest& request, DateForm form);
  static ComposerRequest read(const Reader& reader, DateForm form);
};

}  // namespace corvane
