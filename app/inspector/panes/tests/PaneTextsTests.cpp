// The panes' tab lists, the response pane's tab corrections and the texts of their title rows.

#include <gtest/gtest.h>

#include "corvane/app/inspector/panes/PaneTexts.hpp"

namespace corvane {
namespace {

using RS = ResponsePaneTab;

InspectorSession withResponse(SessionProtocol proto, std::int64_t frames = 0) {
  InspectorSession session;
  session.proto = proto;
  session.frameCount = frames;
  session.request = HTTPRequestRecord{"GET", "/feed?q=a&flag", "HTTP/1.1", {{"Host", "h"}, {"Accept", "*/*"}}, {}};
  session.response = HTTPResponseRecord{200, "OK", {{"Content-Type", "text/event-stream"}}, {}};
  return session;
}

std::vector<std::string> titles(const std::vector<PaneTab>& tabs) {
  std::vector<std::string> out;
  for (const PaneTab& tab : tabs) out.push_back(tab.title);
  return out;
}

TEST(PaneTabLists, RequestTabsCountHeadersAndQueryItems) {
  const InspectorSession session = withResponse(SessionProtocol::http1);
  EXPECT_EQ(titles(requestPaneTabs(session)),
            (std::vector<std::string>{"Headers 2", "Body", "Query 2", "Timing", "Raw"}));
  EXPECT_EQ(titles(requestPaneTabs(InspectorSession{})),
            (std::vector<std::string>{"Headers 0", "Body", "Query 0", "Timing", "Raw"}))
      << "without a request record the counts are 0";
  const std::vector<PaneTab> tabs = requestPaneTabs(session);
  for (std::size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(tabs[i].tab, static_cast<int>(i));
}

TEST(PaneTabLists, ResponseTabsFollowTheProtocol) {
  struct Row {
    SessionProtocol proto;
    std::vector<std::string> titles;
    std::vector<RS> tabs;
  };
  const std::vector<Row> rows{
      {SessionProtocol::webSocket,
       {"Headers 1", "Frames 7", "Assembled", "Raw"},
       {RS::headers, RS::frames, RS::assembled, RS::raw}},
      {SessionProtocol::serverSentEvents,
       {"Headers 1", "Stream 7 events", "Assembled", "Raw"},
       {RS::headers, RS::stream, RS::assembled, RS::raw}},
      {SessionProtocol::http1, {"Headers 1", "Body", "Raw"}, {RS::headers, RS::body, RS::raw}},
      {SessionProtocol::http2, {"Headers 1", "Body", "Raw"}, {RS::headers, RS::body, RS::raw}},
      {SessionProtocol::grpc, {"Headers 1", "Body", "Raw"}, {RS::headers, RS::body, RS::raw}},
  };
  for (const Row& row : rows) {
    const std::vector<PaneTab> tabs = responsePaneTabs(withResponse(row.proto, 7));
    EXPECT_EQ(titles(tabs), row.titles) << text(row.proto);
    ASSERT_EQ(tabs.size(), row.tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) EXPECT_EQ(tabs[i].tab, static_cast<int>(row.tabs[i]));
  }
  InspectorSession waiting = withResponse(SessionProtocol::http1);
  waiting.response.reset();
  EXPECT_EQ(titles(responsePaneTabs(waiting)).front(), "Headers 0");
}

TEST(PaneTabLists, ResponseTabCorrections) {
  // A body that turns out to be an event stream moves to its events, only on a change.
  EXPECT_EQ(responseTabAfterProtocolChange(SessionProtocol::http1, SessionProtocol::serverSentEvents, RS::body),
            RS::stream);
  EXPECT_EQ(responseTabAfterProtocolChange(SessionProtocol::http1, SessionProtocol::serverSentEvents, RS::raw),
            RS::raw);
  EXPECT_EQ(
      responseTabAfterProtocolChange(SessionProtocol::serverSentEvents, SessionProtocol::serverSentEvents, RS::body),
      RS::body);
  EXPECT_EQ(responseTabAfterProtocolChange(SessionProtocol::http1, SessionProtocol::webSocket, RS::body), RS::body);

  struct Row {
    SessionProtocol next;
    RS shown;
    RS expected;
  };
  const std::vector<Row> rows{
      {SessionProtocol::http1, RS::frames, RS::headers},  // WebSocket frames to a plain exchange
      {SessionProtocol::http1, RS::raw, RS::raw},
      {SessionProtocol::webSocket, RS::raw, RS::raw},
      {SessionProtocol::webSocket, RS::body, RS::headers},
      {SessionProtocol::serverSentEvents, RS::frames, RS::headers},
      {SessionProtocol::serverSentEvents, RS::assembled, RS::assembled},
      {SessionProtocol::http2, RS::body, RS::body},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(responseTabForOtherSession(withResponse(row.next), row.shown), row.expected)
        << text(row.next) << " " << text(row.shown);
  }
}

TEST(PaneTexts, FirstLinesChipAndMissingNote) {
  InspectorSession session = withResponse(SessionProtocol::http1);
  EXPECT_EQ(requestFirstLine(*session.request), "GET /feed?q=a&flag HTTP/1.1");
  session.request->httpVersion = "HTTP/1.0";
  session.response->status = 404;
  session.response->reason = "Not Found";
  EXPECT_EQ(responseFirstLine(session, *session.response), "HTTP/1.0 404 Not Found");
  EXPECT_EQ(responseChipText(session), "404 Not Found");
  session.response->status = 204;
  session.response->reason = "  ";
  EXPECT_EQ(responseChipText(session), "204") << "a blank reason leaves the code alone";

  InspectorSession noRequest = session;
  noRequest.request.reset();
  EXPECT_EQ(responseHTTPVersion(noRequest), "HTTP/1.1");

  InspectorSession waiting;
  waiting.phase = SessionPhase::connecting;
  EXPECT_EQ(responseMissingText(waiting), "Waiting for the response");
  EXPECT_EQ(responseChipText(waiting), "...");
  waiting.phase = SessionPhase::failed;
  EXPECT_EQ(responseMissingText(waiting), "No response");
  EXPECT_EQ(responseChipText(waiting), "failed");
}

TEST(PaneTexts, BodyArrivalAndContentType) {
  EXPECT_TRUE(bodyArrived(CapturedBody{}));
  EXPECT_FALSE(bodyArrived(CapturedBody{300, std::nullopt, {}}));
  EXPECT_TRUE(bodyArrived(CapturedBody{300, std::nullopt, {'a'}}));

  const CapturedBody body{3, "text/plain", {'a', 'b', 'c'}};
  const std::vector<HTTPHeader> headers{{"content-type", "application/json"}, {"Content-Type", "text/html"}};
  EXPECT_EQ(paneContentType(headers, body), "application/json") << "the first, names in any case";
  EXPECT_EQ(paneContentType({}, body), "text/plain") << "else the body's own";
  EXPECT_EQ(paneContentType({}, CapturedBody{}), std::nullopt);
}

}  // namespace
}  // namespace corvane
