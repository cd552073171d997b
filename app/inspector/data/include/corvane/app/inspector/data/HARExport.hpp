#pragma once
// The HTTP Archive (HAR 1.2) export of captured sessions, the file browsers' developer tools and
// other HTTP tools import. Unless the user keeps secrets, every secret the detector finds is masked
// before a session is written, and the log's comment says which was done. Bodies are written with
// their content coding undone; one that was captured or decoded only partly says so in its
// comment, so a cut body is never passed off as whole. Pure functions; any thread may call them.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::HARExport {

struct NameValue {
  std::string name;
  std::string value;
  bool operator==(const NameValue&) const = default;
};

struct PostData {
  std::string mimeType;
  std::string text;
  // "base64" when `text` holds the bytes in Base64.
  std::optional<std::string> encoding;
  // Why `text` is not the whole body.
  std::optional<std::string> comment;
  bool operator==(const PostData&) const = default;
};

struct Request {
  std::string method;
  std::string url;
  std::string httpVersion;
  std::vector<NameValue> cookies;
  std::vector<NameValue> headers;
  std::vector<NameValue> queryString;
  std::optional<PostData> postData;
  std::int64_t headersSize = -1;
  std::int64_t bodySize = 0;
  bool operator==(const Request&) const = default;
};

struct Content {
  std::int64_t size = 0;
  std::string mimeType;
  std::optional<std::string> text;
  std::optional<std::string> encoding;
  // A cut or partly decoded body, or the failure when there is no response.
  std::optional<std::string> comment;
  bool operator==(const Content&) const = default;
};

struct Response {
  std::int64_t status = 0;
  std::string statusText;
  std::string httpVersion;
  std::vector<NameValue> cookies;
  std::vector<NameValue> headers;
  Content content;
  std::string redirectURL;
  std::int64_t headersSize = -1;
  std::int64_t bodySize = -1;
  bool operator==(const Response&) const = default;
};

// Milliseconds; -1 where a phase does not apply.
struct Timings {
  double blocked = -1;
  double dns = -1;
  // Up to the ready connection, the TLS handshake included.
  double connect = -1;
  // The TLS handshake alone; also counted in `connect`.
  double ssl = -1;
  double send = 0;
  double wait = 0;
  double receive = 0;
  bool operator==(const Timings&) const = default;
};

struct Entry {
  std::string startedDateTime;
  double time = 0;
  Request request;
  Response response;
  Timings timings;
  std::optional<std::string> serverIPAddress;
  std::optional<std::string> connection;
  // The program that made the request.
  std::optional<std::string> comment;
  bool operator==(const Entry&) const = default;
};

struct Creator {
  std::string name;
  std::string version;
  bool operator==(const Creator&) const = default;
};

struct Log {
  std::string version = "1.2";
  Creator creator;
  std::vector<Entry> entries;
  std::optional<std::string> comment;
  bool operator==(const Log&) const = default;
};

struct Document {
  Log log;
  bool operator==(const Document&) const = default;
};

inline constexpr std::string_view creatorName = "Corvane Inspector";
inline constexpr std::string_view secretsIncludedComment = "Secrets included as captured.";
inline constexpr std::string_view secretsMaskedComment = "Secrets masked by Corvane.";

// The pairs of the first header named `name` (any letter case): pieces between ";", each split at
// its first "=", names trimmed of spaces and tabs, values as they are.
std::vector<NameValue> cookies(std::span<const HTTPHeader> headers, std::string_view name);

// The phases between the session's marks; marks out of order give 0, never a negative time.
Timings timings(const SessionTiming& timing);

// "2025-03-04T10:20:30.123Z".
std::string dateTimeText(Date date);

// The entry of one session; nothing without a request.
std::optional<Entry> entry(const InspectorSession& session, bool includeSecrets);

// Sessions in ascending sequence (equal ones as given), those without a request left out.
Document document(std::span<const InspectorSession> sessions, bool includeSecrets, std::string_view creatorVersion);

// The document as JSON, optional members left out when absent.
json::Value toJson(const Document& document);

// Receives the file's text piece by piece, in order.
using Sink = std::function<void(std::string_view)>;
// About this many bytes a piece.
inline constexpr std::size_t writeChunk = 1 << 20;

// The file's text, the same as encode's, handed to `sink` as it is made: the export of thousands
// of sessions never holds the whole document, as a value or as text.
std::expected<void, json::Error> write(std::span<const InspectorSession> sessions, bool includeSecrets,
                                       std::string_view creatorVersion, const Sink& sink);

// The file's bytes: pretty-printed UTF-8 JSON, keys sorted, "/" unescaped.
json::Result<std::string> encode(std::span<const InspectorSession> sessions, bool includeSecrets,
                                 std::string_view creatorVersion);

}  // namespace corvane::HARExport
