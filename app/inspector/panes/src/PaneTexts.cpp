#include "corvane/app/inspector/panes/PaneTexts.hpp"

#include <algorithm>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/SessionRecordQueries.hpp"

namespace corvane {
namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string_view text(RequestPaneTab tab) {
  switch (tab) {
    case RequestPaneTab::headers: return "headers";
    case RequestPaneTab::body: return "body";
    case RequestPaneTab::query: return "query";
    case RequestPaneTab::timing: return "timing";
    case RequestPaneTab::raw: return "raw";
  }
  return "headers";
}

std::string_view text(ResponsePaneTab tab) {
  switch (tab) {
    case ResponsePaneTab::headers: return "headers";
    case ResponsePaneTab::body: return "body";
    case ResponsePaneTab::raw: return "raw";
    case ResponsePaneTab::stream: return "stream";
    case ResponsePaneTab::assembled: return "assembled";
    case ResponsePaneTab::frames: return "frames";
  }
  return "headers";
}

std::vector<PaneTab> requestPaneTabs(const InspectorSession& session) {
  const std::size_t headers = session.request ? session.request->headers.size() : 0;
  const std::size_t query = session.request ? queryItems(*session.request).size() : 0;
  return {{static_cast<int>(RequestPaneTab::headers), "Headers " + std::to_string(headers)},
          {static_cast<int>(RequestPaneTab::body), "Body"},
          {static_cast<int>(RequestPaneTab::query), "Query " + std::to_string(query)},
          {static_cast<int>(RequestPaneTab::timing), "Timing"},
          {static_cast<int>(RequestPaneTab::raw), "Raw"}};
}

std::vector<PaneTab> responsePaneTabs(const InspectorSession& session) {
  const std::size_t headers = session.response ? session.response->headers.size() : 0;
  std::vector<PaneTab> tabs{{static_cast<int>(ResponsePaneTab::headers), "Headers " + std::to_string(headers)}};
  const std::string frames = std::to_string(session.frameCount);
  switch (session.proto) {
    case SessionProtocol::webSocket:
      tabs.push_back({static_cast<int>(ResponsePaneTab::frames), "Frames " + frames});
      tabs.push_back({static_cast<int>(ResponsePaneTab::assembled), "Assembled"});
      break;
    case SessionProtocol::serverSentEvents:
      tabs.push_back({static_cast<int>(ResponsePaneTab::stream), "Stream " + frames + " events"});
      tabs.push_back({static_cast<int>(ResponsePaneTab::assembled), "Assembled"});
      break;
    default: tabs.push_back({static_cast<int>(ResponsePaneTab::body), "Body"}); break;
  }
  tabs.push_back({static_cast<int>(ResponsePaneTab::raw), "Raw"});
  return tabs;
}

bool containsTab(std::span<const PaneTab> tabs, int tab) {
  return std::ranges::any_of(tabs, [tab](const PaneTab& t) { return t.tab == tab; });
}

ResponsePaneTab responseTabAfterProtocolChange(SessionProtocol before, SessionProtocol after, ResponsePaneTab tab) {
  if (before != after && after == SessionProtocol::serverSentEvents && tab == ResponsePaneTab::body) {
    return ResponsePaneTab::stream;
  }
  return tab;
}

ResponsePaneTab responseTabForOtherSession(const InspectorSession& next, ResponsePaneTab tab) {
  return containsTab(responsePaneTabs(next), static_cast<int>(tab)) ? tab : ResponsePaneTab::headers;
}

std::string requestFirstLine(const HTTPRequestRecord& request) {
  return request.method + " " + request.path + " " + request.httpVersion;
}

std::string responseHTTPVersion(const InspectorSession& session) {
  return session.request ? session.request->httpVersion : std::string("HTTP/1.1");
}

std::string responseFirstLine(const InspectorSession& session, const HTTPResponseRecord& response) {
  return responseHTTPVersion(session) + " " + std::to_string(response.status) + " " + response.reason;
}

std::string responseChipText(const InspectorSession& session) {
  if (!session.response) return InspectorFormat::statusText(session);
  return trimmed(std::to_string(session.response->status) + " " + session.response->reason);
}

std::string responseMissingText(const InspectorSession& session) {
  return session.phase == SessionPhase::failed ? "No response" : "Waiting for the response";
}

bool bodyArrived(const CapturedBody& body) { return body.size == 0 || !body.data.empty(); }

std::optional<std::string> paneContentType(std::span<const HTTPHeader> headers, const CapturedBody& body) {
  if (std::optional<std::string> header = InspectorFormat::headerValue("Content-Type", headers)) return header;
  return body.contentType;
}

}  // namespace corvane
