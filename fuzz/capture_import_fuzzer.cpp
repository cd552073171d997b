// Feeds arbitrary captured exchanges to "Open in Composer". The first byte sets up the session (its
// scheme, whether the connection named its server, the port, the sequence); then come lines: the
// method, the target, the server's name or address, header lines ("name: value") up to an empty
// line, and the body's bytes. Traps when the importer breaks its promises: a session without a
// request gives nothing, and one with a request gives a request that remembers the capture's
// sequence, keeps none of the connection's own headers and no Authorization row it could take,
// carries a body exactly when the captured one is UTF-8 text of a kind it reads, and keeps an
// importer's promises (it reads back from its JSON form, prepares, and hands its credential back
// unchanged in the header preparation writes). The comparison lines are read too: one per header,
// sorted, and body lines without line feeds.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composer_properties.hpp"
#include "corvane/app/inspector/composer/CaptureImport.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace {

using corvane::ComposerBodyKind;
using corvane::HTTPHeader;
using corvane::fuzz::require;

// The next line of `rest` without its line feed; all of it when it holds none.
std::string_view nextLine(std::string_view& rest) {
  const std::size_t feed = rest.find('\n');
  const std::string_view line = rest.substr(0, feed);
  rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  return line;
}

bool isConnectionHeader(std::string_view name) {
  static constexpr std::array<std::string_view, 6> names = {"content-length",    "connection", "accept-encoding",
                                                            "transfer-encoding", "keep-alive", "proxy-connection"};
  const std::string lower = corvane::asciiLowercased(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  corvane::InspectorSession session;
  require(!corvane::CaptureImport::request(session), "a session without a request gives nothing");
  static constexpr std::array<const char*, 4> schemes = {nullptr, "http", "https", "tcp"};
  static constexpr std::array<std::uint16_t, 4> ports = {80, 443, 8080, 0};
  if (const char* scheme = schemes[setup & 3]) session.scheme = scheme;
  session.remote.port = ports[(setup >> 2) & 3];
  session.sequence = (setup >> 5) & 1 ? -1 : setup;
  corvane::HTTPRequestRecord captured;
  captured.method = std::string(nextLine(rest));
  captured.path = std::string(nextLine(rest));
  const std::string host(nextLine(rest));
  if (setup & 0x10) {
    session.serverName = host;
  } else {
    session.remote.address = host;
  }
  while (!rest.empty()) {
    const std::string_view line = nextLine(rest);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    const std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    captured.headers.push_back({std::string(line.substr(0, colon)), std::string(value.substr(value.starts_with(' ')))});
  }
  captured.body.data.assign(rest.begin(), rest.end());
  captured.body.size = static_cast<std::int64_t>(rest.size());
  session.request = captured;

  const auto result = corvane::CaptureImport::request(session);
  require(result.has_value(), "a session with a request gives a request");
  const corvane::ComposerRequest& request = result->request;
  require(request.captureSequence == session.sequence, "the request remembers the capture's sequence");
  for (const corvane::ComposerPair& header : request.headers) {
    require(!isConnectionHeader(header.name), "none of the connection's own headers is kept");
  }
  require(!result->secret || request.auth.kind != corvane::ComposerAuthKind::none,
          "a credential handed back apart belongs to the request's authentication");

  const std::string text(rest);
  const bool readable = !text.empty() && corvane::isWellFormedUtf8(text);
  if (!readable) require(request.body.kind == ComposerBodyKind::none, "a body that is no UTF-8 text is left out");
  if (request.body.kind == ComposerBodyKind::json || request.body.kind == ComposerBodyKind::raw) {
    require(readable && !request.body.text.empty(), "a text body is the captured text");
  }
  corvane::fuzz::requireSurvivesJSON(request);
  corvane::fuzz::requireNoCredentialRows(request);
  corvane::fuzz::requirePrepares(request, result->secret);

  const std::vector<std::string> headerLines = corvane::CaptureImport::headerLines(captured.headers);
  require(headerLines.size() == captured.headers.size() && std::is_sorted(headerLines.begin(), headerLines.end()),
          "one sorted comparison line per header");
  const std::vector<std::string> bodyLines = corvane::CaptureImport::bodyLines(captured.body.data);
  require(bodyLines.empty() == captured.body.data.empty(), "an empty body, and only it, has no comparison line");
  for (const std::string& line : bodyLines)
    require(line.find('\n') == std::string::npos, "a body line holds no line feed");
  return 0;
}
