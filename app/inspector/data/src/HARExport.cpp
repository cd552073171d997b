#include "corvane/app/inspector/data/HARExport.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>

#include "corvane/app/inspector/data/BodyDecoding.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/SessionRecordQueries.hpp"
#include "corvane/app/inspector/data/SessionSecrets.hpp"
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
    return {std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), std::nullopt};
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

// Writes the same text as json::writePretty of the same value (keys sorted, two spaces a level,
// " : " after a key, "/" unescaped), straight into one string: a document of thousands of entries
// is never held as a JSON value, and its bodies are escaped in runs rather than byte by byte.
class PrettyWriter {
 public:
  using Member = std::pair<std::string_view, std::function<void()>>;

  // Hands the text on to `sink` in pieces of about `chunk` bytes (whenever flush finds that
  // many), so the buffer stays small and is used again.
  PrettyWriter(const Sink& sink, std::size_t chunk) : sink_(sink), chunk_(chunk) { out_.reserve(chunk + chunk / 4); }

  void flush(bool always) {
    if (out_.empty() || (!always && out_.size() < chunk_)) return;
    sink_(out_);
    out_.clear();
  }

  void object(std::vector<Member> members) {
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.first < b.first; });
    open('{', members.empty());
    for (std::size_t i = 0; i < members.size(); ++i) {
      item(i);
      string(members[i].first);
      out_ += " : ";
      members[i].second();
    }
    close('}', members.empty());
  }

  template <class List, class Write>
  void array(const List& list, const Write& write) {
    open('[', list.empty());
    std::size_t i = 0;
    for (const auto& element : list) {
      item(i++);
      write(element);
    }
    close(']', list.empty());
  }

  void pairs(const std::vector<NameValue>& list) {
    array(list, [this](const NameValue& pair) {
      object({{"name", [&] { string(pair.name); }}, {"value", [&] { string(pair.value); }}});
    });
  }

  void integer(std::int64_t value) { out_ += std::to_string(value); }
  void number(double value) { out_ += json::number(value).dump(); }

  void string(std::string_view text) {
    // The written length of each byte: 1 as it is, 2 for a short escape, 6 for \\u00XX; 0 marks
    // a byte beyond ASCII, which passes as it is in well-formed UTF-8.
    static const std::array<std::uint8_t, 256> width = [] {
      std::array<std::uint8_t, 256> table{};
      for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 6;
      for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = 1;
      for (char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) table[static_cast<unsigned char>(c)] = 2;
      return table;
    }();
    // One pass into room for the longest text this can become (every byte a \\u00XX escape) in
    // the reused buffer, cut to what was written.
    const std::size_t start = out_.size();
    out_.resize_and_overwrite(start + 6 * text.size() + 2, [](char*, std::size_t size) { return size; });
    char* const begin = out_.data() + start;
    char* at = begin;
    *at++ = '"';
    bool beyondASCII = false;
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      switch (width[byte]) {
        case 1: *at++ = c; break;
        case 0:
          beyondASCII = true;
          *at++ = c;
          break;
        case 2:
          *at++ = '\\';
          *at++ = c == '\b' ? 'b' : c == '\f' ? 'f' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : c;
          break;
        default:
          std::memcpy(at, "\\u00", 4);
          at[4] = hex[byte >> 4];
          at[5] = hex[byte & 15];
          at += 6;
      }
    }
    *at++ = '"';
    out_.resize(start + static_cast<std::size_t>(at - begin));
    if (beyondASCII && !isWellFormedUtf8(text)) {
      // Left to the JSON library's replacement rules.
      out_.resize(start);
      out_ += json::Value(std::string(text)).dump(-1, ' ', false, json::Value::error_handler_t::replace);
    }
  }

 private:
  void open(char bracket, bool empty) {
    out_ += bracket;
    out_ += empty ? "\n\n" : "\n";
    ++depth_;
  }
  void close(char bracket, bool empty) {
    --depth_;
    if (!empty) out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    out_ += bracket;
  }
  void item(std::size_t index) {
    if (index > 0) out_ += ",\n";
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }

  const Sink& sink_;
  std::size_t chunk_;
  std::string out_;
  int depth_ = 0;
};

void writeOptional(std::vector<PrettyWriter::Member>& members, PrettyWriter& writer, std::string_view key,
                   const std::optional<std::string>& value) {
  if (value) members.push_back({key, [&writer, &value] { writer.string(*value); }});
}

void writeEntry(PrettyWriter& w, const Entry& entry) {
  const Request& request = entry.request;
  const Response& response = entry.response;
  const Content& content = response.content;
  const Timings& t = entry.timings;
  std::vector<PrettyWriter::Member> requestMembers{
      {"method", [&] { w.string(request.method); }},
      {"url", [&] { w.string(request.url); }},
      {"httpVersion", [&] { w.string(request.httpVersion); }},
      {"cookies", [&] { w.pairs(request.cookies); }},
      {"headers", [&] { w.pairs(request.headers); }},
      {"queryString", [&] { w.pairs(request.queryString); }},
      {"headersSize", [&] { w.integer(request.headersSize); }},
      {"bodySize", [&] { w.integer(request.bodySize); }},
  };
  if (const auto& post = request.postData) {
    requestMembers.push_back({"postData", [&] {
                                std::vector<PrettyWriter::Member> data{{"mimeType", [&] { w.string(post->mimeType); }},
                                                                       {"text", [&] { w.string(post->text); }}};
                                writeOptional(data, w, "encoding", post->encoding);
                                writeOptional(data, w, "comment", post->comment);
                                w.object(std::move(data));
                              }});
  }
  std::vector<PrettyWriter::Member> contentMembers{{"size", [&] { w.integer(content.size); }},
                                                   {"mimeType", [&] { w.string(content.mimeType); }}};
  writeOptional(contentMembers, w, "text", content.text);
  writeOptional(contentMembers, w, "encoding", content.encoding);
  writeOptional(contentMembers, w, "comment", content.comment);
  std::vector<PrettyWriter::Member> members{
      {"startedDateTime", [&] { w.string(entry.startedDateTime); }},
      {"time", [&] { w.number(entry.time); }},
      {"request", [&] { w.object(std::move(requestMembers)); }},
      {"response",
       [&] {
         w.object({
             {"status", [&] { w.integer(response.status); }},
             {"statusText", [&] { w.string(response.statusText); }},
             {"httpVersion", [&] { w.string(response.httpVersion); }},
             {"cookies", [&] { w.pairs(response.cookies); }},
             {"headers", [&] { w.pairs(response.headers); }},
             {"content", [&] { w.object(std::move(contentMembers)); }},
             {"redirectURL", [&] { w.string(response.redirectURL); }},
             {"headersSize", [&] { w.integer(response.headersSize); }},
             {"bodySize", [&] { w.integer(response.bodySize); }},
         });
       }},
      {"cache", [&] { w.object({}); }},
      {"timings",
       [&] {
         w.object({{"blocked", [&] { w.number(t.blocked); }},
                   {"dns", [&] { w.number(t.dns); }},
                   {"connect", [&] { w.number(t.connect); }},
                   {"ssl", [&] { w.number(t.ssl); }},
                   {"send", [&] { w.number(t.send); }},
                   {"wait", [&] { w.number(t.wait); }},
                   {"receive", [&] { w.number(t.receive); }}});
       }},
  };
  writeOptional(members, w, "serverIPAddress", entry.serverIPAddress);
  writeOptional(members, w, "connection", entry.connection);
  writeOptional(members, w, "comment", entry.comment);
  w.object(std::move(members));
}

std::vector<const InspectorSession*> inSequence(std::span<const InspectorSession> sessions) {
  std::vector<const InspectorSession*> ordered;
  ordered.reserve(sessions.size());
  for (const InspectorSession& session : sessions) ordered.push_back(&session);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const InspectorSession* a, const InspectorSession* b) { return a->sequence < b->sequence; });
  return ordered;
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
  // The captured session itself when nothing is masked: a copy would copy every body.
  std::optional<InspectorSession> maskedCopy;
  if (!findings.empty()) maskedCopy = SecretsDetector::masked(captured, findings);
  const InspectorSession& session = maskedCopy ? *maskedCopy : captured;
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
  const std::vector<const InspectorSession*> ordered = inSequence(sessions);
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

std::expected<void, json::Error> write(std::span<const InspectorSession> sessions, bool includeSecrets,
                                       std::string_view creatorVersion, const Sink& sink) {
  try {
    // Each entry is made, written and dropped in turn.
    const std::vector<const InspectorSession*> ordered = inSequence(sessions);
    PrettyWriter w(sink, writeChunk);
    const std::string comment(includeSecrets ? secretsIncludedComment : secretsMaskedComment);
    w.object(
        {{"log", [&] {
            w.object({
                {"version", [&] { w.string("1.2"); }},
                {"creator",
                 [&] {
                   w.object({{"name", [&] { w.string(creatorName); }}, {"version", [&] { w.string(creatorVersion); }}});
                 }},
                {"pages", [&] { w.array(std::vector<int>(), [](int) {}); }},
                {"entries",
                 [&] {
                   std::vector<const InspectorSession*> requests;
                   requests.reserve(ordered.size());
                   for (const InspectorSession* session : ordered) {
                     if (session->request) requests.push_back(session);
                   }
                   w.array(requests, [&](const InspectorSession* session) {
                     if (std::optional<Entry> made = entry(*session, includeSecrets)) writeEntry(w, *made);
                     w.flush(false);
                   });
                 }},
                {"comment", [&] { w.string(comment); }},
            });
          }}});
    w.flush(true);
    return {};
  } catch (const std::exception& error) {
    return std::unexpected(json::Error{std::string("The HAR file could not be written: ") + error.what()});
  }
}

json::Result<std::string> encode(std::span<const InspectorSession> sessions, bool includeSecrets,
                                 std::string_view creatorVersion) {
  try {
    std::size_t expected = 1024;
    for (const InspectorSession& session : sessions) {
      expected += 2048;
      if (session.request) expected += session.request->body.data.size();
      if (session.response) expected += session.response->body.data.size() + session.response->body.data.size() / 8;
    }
    std::string out;
    out.reserve(expected);
    const Sink append = [&out](std::string_view piece) { out += piece; };
    if (auto written = write(sessions, includeSecrets, creatorVersion, append); !written) {
      return std::unexpected(written.error());
    }
    return out;
  } catch (const std::exception& error) {
    return std::unexpected(json::Error{std::string("The HAR file could not be written: ") + error.what()});
  }
}

}  // namespace corvane::HARExport
