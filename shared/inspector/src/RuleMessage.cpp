#include "corvane/shared/inspector/RuleMessage.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace corvane {
namespace {

void appendText(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// CR, LF and NUL would end a line, or a string in a careless reader, in the middle of a field;
// the other control bytes (a tab aside) and DEL make a strict reader refuse the whole head.
void appendOneLine(std::vector<std::uint8_t>& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    out.push_back((byte < 0x20 && c != '\t') || byte == 0x7f ? ' ' : byte);
  }
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool wantsCloseFor(std::string_view version, std::span<const HTTPHeader> headers) {
  const auto tokens = HTTPHeader::tokens("Connection", headers);
  const auto has = [&](std::string_view word) { return std::find(tokens.begin(), tokens.end(), word) != tokens.end(); };
  if (has("close")) return true;
  return version == "HTTP/1.0" && !has("keep-alive");
}

struct Phrase {
  std::int64_t status;
  std::string_view text;
};

// RFC 9110 for the codes it defines; 418 from RFC 2324, 425 from RFC 8470, 428, 429, 431 and 511
// from RFC 6585, 451 from RFC 7725.
constexpr std::array<Phrase, 45> reasonPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {418, "I'm a teapot"},
    {422, "Unprocessable Content"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},
}};

}  // namespace

std::optional<std::string> lastHeaderValue(std::string_view name, std::span<const HTTPHeader> headers) {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (it->isNamed(name)) return it->value;
  }
  return std::nullopt;
}

void setHeader(std::string_view name, std::string value, std::vector<HTTPHeader>& headers) {
  const auto first = std::find_if(headers.begin(), headers.end(), [&](const HTTPHeader& h) { return h.isNamed(name); });
  if (first == headers.end()) {
    headers.push_back(HTTPHeader{std::string(name), std::move(value)});
    return;
  }
  first->value = std::move(value);
  const auto later =
      std::remove_if(std::next(first), headers.end(), [&](const HTTPHeader& h) { return h.isNamed(name); });
  headers.erase(later, headers.end());
}

void removeHeaders(std::string_view name, std::vector<HTTPHeader>& headers) {
  std::erase_if(headers, [&](const HTTPHeader& h) { return h.isNamed(name); });
}

bool isWritableHeaderName(std::string_view name) { return !name.empty() && isHTTPToken(name); }

std::vector<std::uint8_t> serializeHead(std::string_view startLine, std::span<const HTTPHeader> headers) {
  std::vector<std::uint8_t> out;
  appendOneLine(out, startLine);
  appendText(out, "\r\n");
  for (const HTTPHeader& header : headers) {
    if (!isWritableHeaderName(header.name)) continue;
    appendText(out, header.name);
    appendText(out, ": ");
    appendOneLine(out, header.value);
    appendText(out, "\r\n");
  }
  appendText(out, "\r\n");
  return out;
}

std::vector<std::uint8_t> RuleRequest::serialized() const {
  std::vector<HTTPHeader> out = headers;
  removeHeaders("Transfer-Encoding", out);
  removeHeaders("Expect", out);
  const bool hadLength = lastHeaderValue("Content-Length", out).has_value();
  const std::string verb = upper(method);
  if (hadLength || !body.empty()) {
    setHeader("Content-Length", std::to_string(body.size()), out);
  } else if (verb == "POST" || verb == "PUT" || verb == "PATCH") {
    setHeader("Content-Length", "0", out);
  }
  std::vector<std::uint8_t> bytes = serializeHead(method + " " + target + " " + version, out);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

std::vector<std::uint8_t> RuleRequest::streamedHead(std::span<const HTTPHeader> arrived) const {
  std::vector<HTTPHeader> out = headers;
  removeHeaders("Content-Length", out);
  removeHeaders("Transfer-Encoding", out);
  removeHeaders("Expect", out);
  const bool chunked = lastHeaderValue("Transfer-Encoding", arrived).has_value();
  for (const HTTPHeader& header : arrived) {
    if (header.isNamed(chunked ? "Transfer-Encoding" : "Content-Length")) out.push_back(header);
  }
  return serializeHead(method + " " + target + " " + version, out);
}

std::optional<std::string> RuleRequest::hostFromHeader() const {
  const std::optional<std::string> value = lastHeaderValue("Host", headers);
  if (!value) return std::nullopt;
  std::string_view text = *value;
  std::string host;
  if (text.starts_with('[')) {
    // A bracketed IPv6 literal: what lies inside the brackets.
    text.remove_prefix(1);
    host = std::string(text.substr(0, text.find(']')));
  } else {
    host = std::string(text.substr(0, text.find(':')));
  }
  if (host.empty()) return std::nullopt;
  return host;
}

bool RuleRequest::wantsClose() const { return wantsCloseFor(version, headers); }

std::optional<RuleResponse> RuleResponse::from(const HTTP1Head& head, std::vector<std::uint8_t> body) {
  const auto* line = head.start.response();
  if (!line) return std::nullopt;
  return RuleResponse{line->version, line->status, line->reason, head.headers, std::move(body)};
}

std::vector<std::uint8_t> RuleResponse::serialized(std::string_view method) const {
  std::vector<HTTPHeader> out = headers;
  removeHeaders("Transfer-Encoding", out);
  const bool noBody = upper(method) == "HEAD" || status == 204 || status == 304 || (status >= 100 && status <= 199);
  if (!noBody) setHeader("Content-Length", std::to_string(body.size()), out);
  std::string line = version + " " + std::to_string(status);
  if (!reason.empty()) line += " " + reason;
  std::vector<std::uint8_t> bytes = serializeHead(line, out);
  if (!noBody) bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

bool RuleResponse::wantsClose() const { return wantsCloseFor(version, headers); }

std::optional<std::string_view> httpReasonPhrase(std::int64_t status) {
  const auto found = std::lower_bound(reasonPhrases.begin(), reasonPhrases.end(), status,
                                      [](const Phrase& phrase, std::int64_t code) { return phrase.status < code; });
  if (found == reasonPhrases.end() || found->status != status) return std::nullopt;
  return found->text;
}

std::string answerReasonPhrase(std::int64_t status) { return std::string(httpReasonPhrase(status).value_or("Status")); }

}  // namespace corvane
