#pragma once
// What the request and response panes of the session detail show, as pure functions of the shown
// session: their tab lists, the tab corrections of the response pane, the header lists' first
// lines, the status chip's text and the note shown while there is no response. Any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

// The request pane's tabs, in display order.
enum class RequestPaneTab : int { headers, body, query, timing, raw };
// The response pane's tabs; which of them a session offers depends on its protocol.
enum class ResponsePaneTab : int { headers, body, raw, stream, assembled, frames };

std::string_view text(RequestPaneTab tab);
std::string_view text(ResponsePaneTab tab);

// One tab of a pane's tab row: its value (a RequestPaneTab or ResponsePaneTab) and its title.
struct PaneTab {
  int tab = 0;
  std::string title;
  bool operator==(const PaneTab&) const = default;
};

// "Headers 3", "Body", "Query 2", "Timing", "Raw"; counts are 0 without a request record.
std::vector<PaneTab> requestPaneTabs(const InspectorSession& session);
// Headers and then, by protocol, "Frames N" / "Stream N events" and "Assembled", or "Body"; "Raw".
std::vector<PaneTab> responsePaneTabs(const InspectorSession& session);

bool containsTab(std::span<const PaneTab> tabs, int tab);

// The tab after the shown session's protocol changed: a body that turns out to be an event stream
// moves to its events.
ResponsePaneTab responseTabAfterProtocolChange(SessionProtocol before, SessionProtocol after, ResponsePaneTab tab);
// The tab kept when another session is shown: the same when the new one offers it, else headers.
ResponsePaneTab responseTabForOtherSession(const InspectorSession& next, ResponsePaneTab tab);

// "GET /v1/items?page=2 HTTP/1.1".
std::string requestFirstLine(const HTTPRequestRecord& request);
// The request's version, "HTTP/1.1" without a request record.
std::string responseHTTPVersion(const InspectorSession& session);
// "HTTP/1.1 404 Not Found": version, code and reason joined by single spaces.
std::string responseFirstLine(const InspectorSession& session, const HTTPResponseRecord& response);

// "204" or "200 OK" with a response record, else the session's short status.
std::string responseChipText(const InspectorSession& session);
// "No response" for a failed session, else "Waiting for the response".
std::string responseMissingText(const InspectorSession& session);

// The bytes of a body are here: none were sent, or some were kept.
bool bodyArrived(const CapturedBody& body);
// The content type a pane gives its body view: the message's first Content-Type header, else the
// type recorded with the body.
std::optional<std::string> paneContentType(std::span<const HTTPHeader> headers, const CapturedBody& body);

}  // namespace corvane
