#include "corvane/app/inspector/data/InspectorFormat.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "corvane/app/inspector/data/JSONPretty.hpp"
#include "corvane/app/inspector/data/SessionRecordQueries.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane::InspectorFormat {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string_view asText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Strict UTF-8 without U+0000: what the Inspector treats as text.
std::optional<std::string_view> bodyText(std::span<const std::uint8_t> bytes) {
  const std::string_view text = asText(bytes);
  if (!isWellFormedUtf8(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
  return text;
}

// Control characters other than tab, line feed and carriage return could drive the terminal the
// command is pasted into.
bool holdsTerminalControls(std::string_view text, bool allowLineBreaks) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') continue;
    if (allowLineBreaks && (byte == '\n' || byte == '\r')) continue;
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// RFC 9110's token characters: a name made of them can never start curl's "@file" form.
bool isHeaderToken(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

const std::string* headerFound(std::string_view name, std::span<const HTTPHeader> headers) {
  for (const HTTPHeader& header : headers) {
    if (equalIgnoringAsciiCase(header.name, name)) return &header.value;
  }
  return nullptr;
}

std::string headLines(std::string firstLine, std::span<const HTTPHeader> headers, const CapturedBody& body) {
  std::string text = std::move(firstLine);
  for (const HTTPHeader& header : headers) text += "\n" + header.name + ": " + header.value;
  return text + "\n\n" + rawBodyText(body);
}

}  // namespace

std::optional<std::string> headerValue(std::string_view name, std::span<const HTTPHeader> headers) {
  if (const std::string* value = headerFound(name, headers)) return *value;
  return std::nullopt;
}

std::string appName(const AppIdentity& app) {
  const std::size_t slash = app.path.find_last_of('/');
  const std::string last = slash == std::string::npos ? app.path : app.path.substr(slash + 1);
  if (!last.empty()) return last;
  if (app.signingIdentifier) return *app.signingIdentifier;
  return "unknown";
}

std::string duration(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds)) return "";
  char buffer[64];
  if (*seconds < 1.0) {
    formatWithDecimalPoint(buffer, sizeof buffer, "%.0f ms", std::round(*seconds * 1000.0));
  } else {
    formatWithDecimalPoint(buffer, sizeof buffer, "%.2f s", *seconds);
  }
  return buffer;
}

std::string clockTime(Date date) {
  const double unix = date.unixTime();
  if (!std::isfinite(unix)) return "00:00:00.000";
  const double whole = std::floor(unix);
  const auto seconds = static_cast<std::time_t>(whole);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) local = std::tm{};
  // The fraction read off the decimal seconds: 2.0425 holds 42 whole milliseconds.
  const int millis = std::min(999, static_cast<int>((unix - whole) * 1000.0 + 1e-6));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, millis);
  return buffer;
}

std::string statusText(const InspectorSession& session) {
  std::string label = statusLabel(session);
  if (!label.empty()) return label;
  return session.phase == SessionPhase::connecting || session.phase == SessionPhase::open ? "..." : "-";
}

Tone statusTone(const InspectorSession& session) {
  if (session.disposition.kind == SessionDisposition::Case::denied) return Tone::Red;
  if (session.disposition.kind == SessionDisposition::Case::sealed) return Tone::Accent;
  if (session.phase == SessionPhase::failed) return Tone::Red;
  if (!session.response) return Tone::Secondary;
  const std::int64_t status = session.response->status;
  if (status == 101 || (status >= 200 && status <= 399)) return Tone::Success;
  if (status < 400) return Tone::Secondary;
  return Tone::Red;
}

std::string kind(const InspectorSession& session) {
  if (session.raw) {
    if (session.raw->detected) return std::string(text(*session.raw->detected));
    switch (session.remote.port) {
      case 1883: return "mqtt";
      case 3306: return "mysql";
      case 5432: return "postgres";
      case 6379: return "redis";
      default: return "unknown";
    }
  }
  if (session.disposition.kind == SessionDisposition::Case::sealed) return "tls";
  if (session.proto == SessionProtocol::serverSentEvents) return "stream";
  if (session.proto == SessionProtocol::webSocket) return "ws";
  if (!session.response) return "";
  // The search builds this for every row: the type is read in place, not copied.
  const std::string* type = headerFound("Content-Type", session.response->headers);
  if (!type && session.response->body.contentType) type = &*session.response->body.contentType;
  const std::optional<ContentKind> found = type ? contentKind(std::string_view(*type)) : std::nullopt;
  if (!found) return session.response->body.size > 0 ? "other" : "";
  switch (*found) {
    case ContentKind::json: return "json";
    case ContentKind::html: return "html";
    case ContentKind::javascript: return "js";
    case ContentKind::css: return "css";
    case ContentKind::image: return "image";
    case ContentKind::text: return "text";
    case ContentKind::other: return "other";
  }
  return "other";
}

std::string pathText(const InspectorSession& session) {
  switch (session.disposition.kind) {
    case SessionDisposition::Case::inspected:
      if (session.request) return session.request->path;
      return ":" + std::to_string(session.remote.port);
    case SessionDisposition::Case::denied: return "denied by a Corvane rule";
    case SessionDisposition::Case::sealed: return "sealed (" + passThroughLabel(session.disposition.reason) + ")";
  }
  return "";
}

std::optional<ContentKind> contentKind(std::optional<std::string_view> contentType) {
  if (!contentType) return std::nullopt;
  std::string_view first = *contentType;
  // The first non-empty piece between semicolons.
  while (!first.empty() && first.front() == ';') first.remove_prefix(1);
  first = first.substr(0, first.find(';'));
  const std::size_t begin = first.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::nullopt;
  first = first.substr(begin, first.find_last_not_of(" \t") - begin + 1);
  // Short types are lowered on the stack; a longer one is no type of interest but for its ending.
  char lowered[96];
  const std::size_t kept = std::min(first.size(), sizeof lowered);
  for (std::size_t i = 0; i < kept; ++i) lowered[i] = asciiLower(first[i]);
  std::string longType;
  if (first.size() > sizeof lowered) longType = asciiLowercased(first);
  const std::string_view t = longType.empty() ? std::string_view(lowered, kept) : std::string_view(longType);
  if (t == "application/json" || t.ends_with("+json") || t == "text/json" || t == "application/x-ndjson") {
    return ContentKind::json;
  }
  if (t == "text/html" || t == "application/xhtml+xml") return ContentKind::html;
  if (t.find("javascript") != std::string_view::npos || t.find("ecmascript") != std::string_view::npos) {
    return ContentKind::javascript;
  }
  if (t == "text/css") return ContentKind::css;
  if (t.starts_with("image/")) return ContentKind::image;
  if (t.starts_with("text/") || t.ends_with("+xml") || t == "application/xml" ||
      t == "application/x-www-form-urlencoded" || t == "application/yaml") {
    return ContentKind::text;
  }
  return ContentKind::other;
}

BodyPresentation bodyPresentation(const CapturedBody& body, std::optional<std::string_view> contentType) {
  using C = BodyPresentation::Case;
  if (body.data.empty())
    return body.size == 0 ? BodyPresentation{} : BodyPresentation{C::notCaptured, body.size, {}, {}};
  const std::optional<ContentKind> k = contentKind(contentType);
  if (k == ContentKind::image) return {C::image, 0, {}, body.data};
  if (!k || *k == ContentKind::json || *k == ContentKind::text || *k == ContentKind::other) {
    if (std::optional<std::string> pretty = prettyBody(body.data)) return {C::json, 0, std::move(*pretty), {}};
  }
  if (const std::optional<std::string_view> text = bodyText(body.data)) return {C::text, 0, std::string(*text), {}};
  return {C::binary, body.size, {}, {}};
}

std::string rawBodyText(const CapturedBody& body) {
  const std::string size = std::to_string(body.size);
  if (body.data.empty()) return body.size <= 0 ? "" : "(" + size + " bytes, not loaded)";
  const std::optional<std::string_view> text = bodyText(body.data);
  if (!text) return "(binary, " + size + " bytes)";
  if (static_cast<std::int64_t>(body.data.size()) >= body.size) return std::string(*text);
  return std::string(*text) + "\n(truncated, " + size + " bytes in total)";
}

std::string rawRequestText(const HTTPRequestRecord& request) {
  return headLines(request.method + " " + request.path + " " + request.httpVersion, request.headers, request.body);
}

std::string rawResponseText(const HTTPResponseRecord& response, std::string_view version) {
  return headLines(std::string(version) + " " + std::to_string(response.status) + " " + response.reason,
                   response.headers, response.body);
}

std::span<const std::string_view> curlSkippedHeaders() {
  static constexpr std::array<std::string_view, 5> names{"content-length", "host", "connection", "accept-encoding",
                                                         "transfer-encoding"};
  return names;
}

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::optional<std::string> curlCommand(const InspectorSession& session) {
  if (!session.request) return std::nullopt;
  const HTTPRequestRecord& request = *session.request;
  std::vector<std::string> args{"curl"};
  const std::string method = [&] {
    std::string upper(request.method);
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return upper;
  }();
  if (method == "HEAD") {
    args.emplace_back("--head");
  } else if (method != "GET") {
    args.insert(args.end(), {"-X", shellQuoted(request.method)});
  }
  const std::string url = originText(session, request);
  // curl reads brackets and braces in a URL as ranges to expand into several requests.
  if (url.find_first_of("[]{}") != std::string::npos) args.emplace_back("--globoff");
  args.push_back(shellQuoted(url));
  const auto copyable = [](std::string_view name, std::string_view value) {
    return isHeaderToken(name) && !holdsTerminalControls(value, false);
  };
  for (const HTTPHeader& header : request.headers) {
    const std::string lower = asciiLowercased(header.name);
    bool skipped = false;
    for (const std::string_view name : curlSkippedHeaders()) skipped = skipped || name == lower;
    if (skipped || !copyable(header.name, header.value)) continue;
    args.insert(args.end(), {"-H", shellQuoted(header.name + ": " + header.value)});
  }
  if (const std::optional<std::string> host = headerValue("Host", request.headers)) {
    if (url.find("://" + *host) == std::string::npos && copyable("Host", *host)) {
      args.insert(args.end(), {"-H", shellQuoted("Host: " + *host)});
    }
  }
  if (const std::optional<std::string_view> body = bodyText(request.body.data);
      body && !body->empty() && !holdsTerminalControls(*body, true)) {
    // A body beginning with "@" would make curl send the file it names.
    args.insert(args.end(), {body->starts_with('@') ? "--data-raw" : "--data-binary", shellQuoted(*body)});
  }
  if (headerValue("Accept-Encoding", request.headers)) args.emplace_back("--compressed");
  std::string command;
  for (const std::string& arg : args) {
    if (!command.empty()) command += ' ';
    command += arg;
  }
  return command;
}

std::optional<std::string> prettyBody(std::span<const std::uint8_t> body, std::string_view indent) {
  if (body.empty()) return std::nullopt;
  const std::string_view text = asText(body);
  // The parser would skip a byte-order mark, which is no part of a JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // Any value at the top, repeated names allowed; the parsed value itself is not needed.
  if (!nlohmann::json::accept(text)) return std::nullopt;
  if (!isWellFormedUtf8(text)) return std::nullopt;
  return JSONPretty::reindent(text, indent);
}

}  // namespace corvane::InspectorFormat
