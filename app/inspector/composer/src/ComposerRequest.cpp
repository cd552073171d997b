#include "corvane/app/inspector/composer/ComposerRequest.hpp"

#include <array>
#include <type_traits>

namespace corvane {
namespace {

template <class T>
std::vector<T> listAt(const json::Reader& reader, std::string_view key, json::DateForm form) {
  return reader.records<T>(key, form);
}

// A lenient request's list: missing or null gives none, anything else reads strictly.
template <class T>
std::vector<T> readOptionalList(const json::Reader& reader, std::string_view key, json::DateForm form) {
  if (!reader.has(key)) return {};
  return listAt<T>(reader, key, form);
}

// A lenient record's id: a missing or null one takes a new id, as a fresh record does.
Uuid idOrNew(const json::Reader& reader) { return reader.has("id") ? reader.uuid("id") : Uuid::random(); }

template <class E>
E readCase(const json::Reader& reader, std::string_view key) {
  return reader.enumeration<E>(key, [](std::string_view text) { return caseWithRawValue<E>(text); });
}

}  // namespace

std::string_view rawValue(ComposerRequestKind kind) {
  switch (kind) {
    case ComposerRequestKind::http: return "http";
    case ComposerRequestKind::graphql: return "graphql";
    case ComposerRequestKind::websocket: return "websocket";
    case ComposerRequestKind::grpc: return "grpc";
  }
  return "http";
}

std::string_view rawValue(ComposerAuthKind kind) {
  switch (kind) {
    case ComposerAuthKind::none: return "none";
    case ComposerAuthKind::bearer: return "bearer";
    case ComposerAuthKind::basic: return "basic";
    case ComposerAuthKind::apiKey: return "apiKey";
  }
  return "none";
}

std::string_view rawValue(ComposerBodyKind kind) {
  switch (kind) {
    case ComposerBodyKind::none: return "none";
    case ComposerBodyKind::json: return "json";
    case ComposerBodyKind::form: return "form";
    case ComposerBodyKind::multipart: return "multipart";
    case ComposerBodyKind::raw: return "raw";
    case ComposerBodyKind::graphql: return "graphql";
  }
  return "none";
}

std::string_view rawValue(ComposerCheckOperator op) {
  switch (op) {
    case ComposerCheckOperator::equals: return "==";
    case ComposerCheckOperator::notEquals: return "!=";
    case ComposerCheckOperator::less: return "<";
    case ComposerCheckOperator::lessOrEqual: return "<=";
    case ComposerCheckOperator::greater: return ">";
    case ComposerCheckOperator::greaterOrEqual: return ">=";
    case ComposerCheckOperator::contains: return "contains";
    case ComposerCheckOperator::exists: return "exists";
  }
  return "==";
}

template <>
std::span<const ComposerRequestKind> allCases<ComposerRequestKind>() {
  static constexpr std::array cases = {ComposerRequestKind::http, ComposerRequestKind::graphql,
                                       ComposerRequestKind::websocket, ComposerRequestKind::grpc};
  return cases;
}

template <>
std::span<const ComposerAuthKind> allCases<ComposerAuthKind>() {
  static constexpr std::array cases = {ComposerAuthKind::none, ComposerAuthKind::bearer, ComposerAuthKind::basic,
                                       ComposerAuthKind::apiKey};
  return cases;
}

template <>
std::span<const ComposerBodyKind> allCases<ComposerBodyKind>() {
  static constexpr std::array cases = {ComposerBodyKind::none,      ComposerBodyKind::json, ComposerBodyKind::form,
                                       ComposerBodyKind::multipart, ComposerBodyKind::raw,  ComposerBodyKind::graphql};
  return cases;
}

template <>
std::span<const ComposerCheckOperator> allCases<ComposerCheckOperator>() {
  static constexpr std::array cases = {ComposerCheckOperator::equals,   ComposerCheckOperator::notEquals,
                                       ComposerCheckOperator::less,     ComposerCheckOperator::lessOrEqual,
                                       ComposerCheckOperator::greater,  ComposerCheckOperator::greaterOrEqual,
                                       ComposerCheckOperator::contains, ComposerCheckOperator::exists};
  return cases;
}

std::string ComposerCheck::summary() const {
  switch (op) {
    case ComposerCheckOperator::exists: return subject + " exists";
    case ComposerCheckOperator::contains: return subject + " contains " + expected;
    default: break;
  }
  std::string out = subject + " " + std::string(rawValue(op)) + " " + expected;
  if (subject == "time") out += " ms";
  return out;
}

json::Value json::Codec<ComposerPair>::write(const ComposerPair& pair, DateForm) {
  return {{"id", pair.id.text()}, {"name", pair.name}, {"value", pair.value}, {"enabled", pair.enabled}};
}

ComposerPair json::Codec<ComposerPair>::read(const Reader& reader, DateForm) {
  // Built whole, not defaulted and then overwritten: a default draws a random id a file replaces.
  return {idOrNew(reader), reader.optionalString("name").value_or(std::string()),
          reader.optionalString("value").value_or(std::string()), reader.optionalBoolean("enabled").value_or(true)};
}

json::Value json::Codec<ComposerAuth>::write(const ComposerAuth& auth, DateForm) {
  return {{"kind", rawValue(auth.kind)},
          {"username", auth.username},
          {"headerName", auth.headerName},
          {"secretRef", auth.secretRef}};
}

ComposerAuth json::Codec<ComposerAuth>::read(const Reader& reader, DateForm) {
  return {readCase<ComposerAuthKind>(reader, "kind"), reader.string("username"), reader.string("headerName"),
          reader.string("secretRef")};
}

json::Value json::Codec<ComposerPart>::write(const ComposerPart& part, DateForm) {
  Value out = {{"id", part.id.text()}, {"name", part.name}, {"value", part.value}, {"enabled", part.enabled}};
  if (part.filePath) out["filePath"] = *part.filePath;
  if (part.contentType) out["contentType"] = *part.contentType;
  return out;
}

ComposerPart json::Codec<ComposerPart>::read(const Reader& reader, DateForm) {
  return {reader.uuid("id"),
          reader.string("name"),
          reader.string("value"),
          reader.optionalString("filePath"),
          reader.optionalString("contentType"),
          reader.boolean("enabled")};
}

json::Value json::Codec<ComposerBody>::write(const ComposerBody& body, DateForm form) {
  return {{"kind", rawValue(body.kind)},
          {"text", body.text},
          {"rawContentType", body.rawContentType},
          {"form", writeRecords(body.form, form)},
          {"parts", writeRecords(body.parts, form)},
          {"graphQLQuery", body.graphQLQuery},
          {"graphQLVariables", body.graphQLVariables}};
}

ComposerBody json::Codec<ComposerBody>::read(const Reader& reader, DateForm form) {
  return {readCase<ComposerBodyKind>(reader, "kind"),
          reader.string("text"),
          reader.string("rawContentType"),
          listAt<ComposerPair>(reader, "form", form),
          listAt<ComposerPart>(reader, "parts", form),
          reader.string("graphQLQuery"),
          reader.string("graphQLVariables")};
}

json::Value json::Codec<ComposerCheck>::write(const ComposerCheck& check, DateForm) {
  return {{"id", check.id.text()},
          {"subject", check.subject},
          {"op", rawValue(check.op)},
          {"expected", check.expected},
          {"enabled", check.enabled}};
}

ComposerCheck json::Codec<ComposerCheck>::read(const Reader& reader, DateForm) {
  return {reader.uuid("id"), reader.string("subject"), readCase<ComposerCheckOperator>(reader, "op"),
          reader.string("expected"), reader.boolean("enabled")};
}

json::Value json::Codec<ComposerExtraction>::write(const ComposerExtraction& extraction, DateForm) {
  return {{"id", extraction.id.text()},
          {"name", extraction.name},
          {"source", extraction.source},
          {"enabled", extraction.enabled}};
}

ComposerExtraction json::Codec<ComposerExtraction>::read(const Reader& reader, DateForm) {
  return {reader.uuid("id"), reader.string("name"), reader.string("source"), reader.boolean("enabled")};
}

json::Value json::Codec<ComposerOptions>::write(const ComposerOptions& options, DateForm) {
  return {{"followRedirects", options.followRedirects},
          {"timeout", json::number(options.timeout)},
          {"shareCookies", options.shareCookies}};
}

ComposerOptions json::Codec<ComposerOptions>::read(const Reader& reader, DateForm) {
  return {reader.boolean("followRedirects"), reader.number("timeout"), reader.boolean("shareCookies")};
}

json::Value json::Codec<ComposerRequest>::write(const ComposerRequest& request, DateForm form) {
  Value out = {{"id", request.id.text()},
               {"name", request.name},
               {"kind", rawValue(request.kind)},
               {"method", request.method},
               {"url", request.url},
               {"params", writeRecords(request.params, form)},
               {"headers", writeRecords(request.headers, form)},
               {"auth", Codec<ComposerAuth>::write(request.auth, form)},
               {"body", Codec<ComposerBody>::write(request.body, form)},
               {"checks", writeRecords(request.checks, form)},
               {"extractions", writeRecords(request.extractions, form)},
               {"options", Codec<ComposerOptions>::write(request.options, form)}};
  if (request.captureSequence) out["captureSequence"] = *request.captureSequence;
  return out;
}

ComposerRequest json::Codec<ComposerRequest>::read(const Reader& reader, DateForm form) {
  // What a read takes for a missing key differs from a new request in two places: the name and
  // the URL, so a half-written request never looks like one the user just made.
  // Built whole, in the members' order, rather than defaulted and overwritten: a default request
  // draws two random ids (its own and its auth's reference) that a stored one replaces.
  const auto optionalObject = [&]<class T>(std::string_view key, std::type_identity<T>) {
    const std::optional<Reader> object = reader.optionalObject(key);
    return object ? Codec<T>::read(*object, form) : T{};
  };
  return {idOrNew(reader),
          reader.optionalString("name").value_or("Request"),
          reader.has("kind") ? readCase<ComposerRequestKind>(reader, "kind") : ComposerRequestKind::http,
          reader.optionalString("method").value_or("GET"),
          reader.optionalString("url").value_or(std::string()),
          readOptionalList<ComposerPair>(reader, "params", form),
          readOptionalList<ComposerPair>(reader, "headers", form),
          optionalObject("auth", std::type_identity<ComposerAuth>()),
          optionalObject("body", std::type_identity<ComposerBody>()),
          readOptionalList<ComposerCheck>(reader, "checks", form),
          readOptionalList<ComposerExtraction>(reader, "extractions", form),
          optionalObject("options", std::type_identity<ComposerOptions>()),
          reader.optionalInteger<std::int64_t>("captureSequence")};
}

}  // namespace corvane
