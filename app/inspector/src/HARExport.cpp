#include "corvane/app/inspector/HARExport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "corvane/app/inspector/BodyDecoding.hpp"
#include "corvane/app/inspector/InspectorFormat.hpp"
#include "corvane/app/inspector/SessionRecordQueries.hpp"
#include "corvane/app/inspector/SessionSecrets.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/SessionText.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane::HARExport {
namespace {

// Seconds as milliseconds rounded to three decimals.
double ms(double seconds) { return std::round(seconds * 1000.0 * 1000.0) / 1000.0; }

// Negative, not-a-number and endless times count as nothing.
double clamp(double value) { return std::isfinite(value) && value >= 0 ? value : 0; }

std::vector<NameValue> pairs(std::span<const HTTPHeader> headers) {
  std::vector<NameValue> out;
  out.reserve(headers.size());
  for (const HTTPHeader& header : headers) out.push_back({header.name, header.value});
  return out;
}

struct BodyText {
  std::string text;
  std::optional<std::string> encoding;
};

BodyText bodyText(const std::vector<std::uint8_t>& bytes) {
  if (isWellFormedUtf8(std::span<const std::uint8_t>(bytes)))
    return {std::string(bytes.begin(), bytes.end()), std::nullopt};
  return {base64Encode(bytes), std::string("base64")};
}

// Why the written bytes are not the whole body, if they are not.
std::optional<std::string> partNote(const CapturedBody& body, const BodyDecoding::Body& decoded) {
  const auto kept = static_cast<std::int64_t>(body.data.size());
  if (body.size > 0 && kept < body.size) {
    return "First " + std::to_string(kept) + " of " + std::to_string(body.size) + " bytes captured.";
  }
  if (!decoded.complete) {
    return "Decoding stopped before the end of the body; the text holds its first " +
           std::to_string(decoded.bytes.size()) + " bytes.";
  }
  return std::nullopt;
}

std::string mimeType(std::span<const HTTPHeader> headers, const CapturedBody& body) {
  if (auto value = InspectorFormat::headerValue("Content-Type", headers)) return *value;
  return body.contentType.value_or(std::string());
}

Response responseOf(const InspectorSession& session, const std::string& version) {
  Response out;
  out.httpVersion = version;
  if (!session.response) {
    out.content.mimeType = "x-unknown";
    out.content.comment = session.failure;
    return out;
  }
  const HTTPResponseRecord& response = *session.response;
  out.status = response.status;
  out.statusText = response.reason;
  out.headers = pairs(response.headers);
  out.bodySize = response.body.size;
  out.redirectURL = InspectorFormat::headerValue("Location", response.headers).value_or(std::string());
  const BodyDecoding::Body decoded = BodyDecoding::decodedBody(response.body, response.headers);
  out.content.size = std::max(response.body.size, static_cast<std::int64_t>(decoded.bytes.size()));
  out.content.mimeType = mimeType(response.headers, response.body);
  if (!decoded.bytes.empty()) {
    BodyText text = bodyText(decoded.bytes);
    out.content.text = std::move(text.text);
    out.content.encoding = std::move(text.encoding);
  }
  out.content.comment = partNote(response.body, decoded);
  return out;
}

json::Value pairsJson(const std::vector<NameValue>& list) {
  json::Value out = json::Value::array();
  for (const NameValue& pair : list) out.push_back({{"name", pair.name}, {"value", pair.value}});
  return out;
}

void putOptional(json::Value& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

json::Value entryJson(const Entry& entry) {
  json::Value request = {
      {"method", entry.request.method},
      {"url", entry.request.url},
      {"httpVersion", entry.request.httpVersion},
      {"cookies", pairsJson(entry.request.cookies)},
      {"headers", pairsJson(entry.request.headers)},
      {"queryString", pairsJson(entry.request.queryString)},
      {"headersSize", entry.request.headersSize},
      {"bodySize", entry.request.bodySize},
  };
  if (const auto& post = entry.request.postData) {
    json::Value data = {{"mimeType", post->mimeType}, {"text", post->text}};
    putOptional(data, "encoding", post->encoding);
    putOptional(data, "comment", post->comment);
    request["postData"] = std::move(data);
  }
  const Content& c = entry.response.content;
  json::Value content = {{"size", c.size}, {"mimeType", c.mimeType}};
  putOptional(content, "text", c.text);
  putOptional(content, "encoding", c.encoding);
  putOptional(content, "comment", c.comment);
  json::Value response = {
      {"status", entry.response.status},
      {"statusText", entry.response.statusText},
      {"httpVersion", entry.response.httpVersion},
      {"cookies", pairsJson(entry.response.cookies)},
      {"headers", pairsJson(entry.response.headers)},
      {"content", std::move(content)},
      {"redirectURL", entry.response.redirectURL},
      {"headersSize", entry.response.headersSize},
      {"bodySize", entry.response.bodySize},
  };
  const Timings& t = entry.timings;
  json::Value timings = {{"blocked", json::number(t.blocked)}, {"dns", json::number(t.dns)},
                         {"connect", json::number(t.connect)}, {"ssl", json::number(t.ssl)},
                         {"send", json::number(t.send)},       {"wait", json::number(t.wait)},
                         {"receive", json::number(t.receive)}};
  json::Value out = {
      {"startedDateTime", entry.startedDateTime}, {"time", json::number(entry.time)}, {"request", std::move(request)},
      {"response", std::move(response)},          {"cache", json::Value::object()},   {"timings", std::move(timings)},
  };
  putOptional(out, "serverIPAddress", entry.serverIPAddress);
  putOptional(out, "connection", entry.connection);
  putOptional(out, "comment", entry.comment);
  return out;
}

}  // namespace

std::vector<NameValue> cookies(std::span<const HTTPHeader> headers, std::string_view name) {
  std::vector<NameValue> out;
  const std::optional<std::string> value = InspectorFormat::headerValue(name, headers);
  if (!value) return out;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    std::string_view chunk = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (chunk.empty()) continue;
    std::optional<std::string_view> first;
    std::optional<std::string_view> second;
    if (const std::size_t equals = chunk.find('='); equals != std::string_view::npos) {
      if (equals > 0) first = chunk.substr(0, equals);
      if (equals + 1 < chunk.size()) second = chunk.substr(equals + 1);
      // An empty name before "=" drops out, so the value moves up into its place.
      if (!first) std::swap(first, second);
    } else {
      first = chunk;
    }
    if (!first) continue;
    out.push_back({std::string(trimmed(*first)), std::string(second.value_or(std::string_view()))});
  }
  return out;
}

Timings timings(const SessionTiming& timing) {
  Timings out;
  double reference = 0;
  if (timing.connected) {
    out.connect = clamp(ms(*timing.connected));
    reference = *timing.connected;
    if (timing.tlsEstablished) {
      out.ssl = clamp(ms(*timing.tlsEstablished - *timing.connected));
      out.connect += out.ssl;
      reference = *timing.tlsEstablished;
    }
  } else if (timing.tlsEstablished) {
    reference = *timing.tlsEstablished;
  }
  out.send = timing.requestSent ? clamp(ms(*timing.requestSent - reference)) : 0;
  if (timing.firstResponseByte) {
    const double start = timing.requestSent.value_or(reference);
    out.wait = clamp(ms(*timing.firstResponseByte - start));
    out.receive = timing.completed ? clamp(ms(*timing.completed - *timing.firstResponseByte)) : 0;
  }
  return out;
}

std::string dateTimeText(Date date) {
  const double totalMs = std::floor(date.sinceReference * 1000.0 + 0.5);
  const double seconds = std::floor(totalMs / 1000.0);
  const auto millis = static_cast<int>(totalMs - seconds * 1000.0);
  std::string whole = iso8601Text(Date{seconds});
  if (whole.empty() || whole.back() != 'Z') return whole;
  whole.pop_back();
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03dZ", std::clamp(millis, 0, 999));
  return whole + fraction;
}

std::optional<Entry> entry(const InspectorSession& captured, bool includeSecrets) {
  if (!captured.request) return std::nullopt;
  const std::vector<SecretFinding> findings =
      includeSecrets ? std::vector<SecretFinding>() : SecretsDetector::scan(captured);
  const InspectorSession session = findings.empty() ? captured : SecretsDetector::masked(captured, findings);
  const HTTPRequestRecord& request = *session.request;
  Entry out;
  const std::string version = request.httpVersion.empty() ? std::string("HTTP/1.1") : request.httpVersion;
  out.request.method = request.method;
  out.request.url = originText(session, request);
  out.request.httpVersion = version;
  out.request.cookies = cookies(request.headers, "Cookie");
  out.request.headers = pairs(request.headers);
  // Read from the captured target and masked item by item: a masked target is no valid URL component.
  for (HTTPHeader& item : queryItems(*captured.request)) {
    SecretsDetector::maskText(item.name, findings);
    SecretsDetector::maskText(item.value, findings);
    out.request.queryString.push_back({std::move(item.name), std::move(item.value)});
  }
  out.request.bodySize = request.body.size;
  if (request.body.size >= 1 || !request.body.data.empty()) {
    const BodyDecoding::Body decoded = BodyDecoding::decodedBody(request.body, request.headers);
    BodyText text = bodyText(decoded.bytes);
    out.request.postData = PostData{mimeType(request.headers, request.body), std::move(text.text),
                                    std::move(text.encoding), partNote(request.body, decoded)};
  }
  out.response = responseOf(session, version);
  out.timings = timings(session.timing);
  for (double phase : {out.timings.blocked, out.timings.dns, out.timings.connect, out.timings.send, out.timings.wait,
                       out.timings.receive}) {
    if (phase > 0) out.time += phase;
  }
  out.startedDateTime = dateTimeText(session.started);
  out.serverIPAddress = session.remote.address;
  if (session.connectionID) out.connection = session.connectionID->text();
  out.comment = InspectorFormat::appName(session.app);
  return out;
}

Document document(std::span<const InspectorSession> sessions, bool includeSecrets, std::string_view creatorVersion) {
  std::vector<const InspectorSession*> ordered;
  ordered.reserve(sessions.size());
  for (const InspectorSession& session : sessions) ordered.push_back(&session);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const InspectorSession* a, const InspectorSession* b) { return a->sequence < b->sequence; });
  Document out;
  out.log.creator = {std::string(creatorName), std::string(creatorVersion)};
  out.log.comment = std::string(includeSecrets ? secretsIncludedComment : secretsMaskedComment);
  for (const InspectorSession* session : ordered) {
    if (std::optional<Entry> made = entry(*session, includeSecrets)) out.log.entries.push_back(std::move(*made));
  }
  return out;
}

json::Value toJson(const Document& document) {
  json::Value entries = json::Value::array();
  for (const Entry& entry : document.log.entries) entries.push_back(entryJson(entry));
  json::Value log = {
      {"version", document.log.version},
      {"creator", {{"name", document.log.creator.name}, {"version", document.log.creator.version}}},
      {"pages", json::Value::array()},
      {"entries", std::move(entries)},
  };
  putOptional(log, "comment", document.log.comment);
  return {{"log", std::move(log)}};
}

json::Result<std::string> encode(std::span<const InspectorSession> sessions, bool includeSecrets,
                                 std::string_view creatorVersion) {
  try {
    return json::writePretty(toJson(document(sessions, includeSecrets, creatorVersion)), false);
  } catch (const std::exception& error) {
    return std::unexpected(json::Error{std::string("The HAR file could not be written: ") + error.what()});
  }
}

}  // namespace corvane::HARExport
