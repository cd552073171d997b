#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ComposerPanesTestSupport.hpp"
#include "QtTestSupport.hpp"
#include "corvane/app/inspector/composerpanes/ComposerResponseAreaModel.hpp"

namespace corvane {
namespace {

using State = ComposerResponsePaneModel::State;
using Tab = ComposerResponsePaneModel::Tab;

ComposerResponse jsonResponse() {
  ComposerResponse response;
  response.status = 201;
  response.reason = "Created";
  response.headers = {{"Content-Type", "application/json"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  const std::string body = R"({"id":7,"name":"Ada"})";
  response.body.assign(body.begin(), body.end());
  response.size = body.size();
  response.finalURL = "https://api.example/users";
  response.timing.total = 0.085;
  response.timing.dns = 0.005;
  response.timing.wait = 0.07;
  response.timing.protocolName = "h2";
  return response;
}

class ComposerResponsePaneTest : public ::testing::Test {
 protected:
  testing::ComposerParts parts;
  ComposerStore& store = parts.store;
  ComposerResponseAreaModel area{&parts.store};
  ComposerResponsePaneModel& pane = *area.pane();

  // The outcome shown as a history entry's.
  void showFromHistory(const ComposerRunOutcome& outcome) {
    store.addHistory(store.draft(), outcome, std::nullopt);
    store.openHistoryEntry(store.history().front());
  }
};

TEST_F(ComposerResponsePaneTest, NothingYetThenAReceivedResponse) {
  EXPECT_EQ(pane.state(), State::Empty);
  EXPECT_EQ(pane.emptyText(), "Send with Ctrl+Return. The response, timing and checks show here.");
  EXPECT_FALSE(pane.hasResponse());
  EXPECT_FALSE(pane.compareShown());

  ComposerRunOutcome outcome;
  outcome.prepared = PreparedRequest{"POST", "https://api.example/users", {{"Accept", "application/json"}}};
  outcome.prepared->body = std::vector<std::uint8_t>{'{', '}'};
  outcome.response = jsonResponse();
  outcome.checks = {{"status == 201", true, "201"}, {"body.id == 8", false, "7"}};
  outcome.saved = {{Uuid::random(), "userId", "7", true}};
  showFromHistory(outcome);

  EXPECT_EQ(pane.state(), State::Result);
  EXPECT_EQ(pane.statusText(), "201 Created");
  EXPECT_EQ(pane.statusTone(), Tone::Success);
  EXPECT_EQ(pane.figures(), "85 ms  21 B");
  EXPECT_TRUE(pane.historyShown());
  EXPECT_TRUE(pane.historyText().startsWith("History, sent "));
  EXPECT_EQ(pane.checksSummary(), "1 of 2 checks passed");
  EXPECT_EQ(pane.checksSummaryTone(), Tone::Red);
  ASSERT_EQ(pane.tabs().size(), 4);
  EXPECT_EQ(pane.tabs()[1].toMap()["title"].toString(), "Headers 3");
  EXPECT_EQ(pane.headers()->count(), 3);
  EXPECT_EQ(pane.finalURLText(), "Final URL: https://api.example/users");
  EXPECT_EQ(pane.requestText().toStdString(), "POST https://api.example/users\nAccept: application/json\n\n{}");
  EXPECT_EQ(pane.timing()->notes(), "Protocol h2");
  EXPECT_GT(pane.timing()->rowCount(), 0);

  ASSERT_EQ(pane.checkRows().size(), 2);
  const QVariantMap passed = pane.checkRows()[0].toMap();
  const QVariantMap failed = pane.checkRows()[1].toMap();
  EXPECT_EQ(passed["symbol"].toString(), "checkmark");
  EXPECT_FALSE(passed["hasActual"].toBool());
  EXPECT_EQ(failed["actual"].toString(), "got 7");
  EXPECT_EQ(failed["result"].toString(), "Failed");
  ASSERT_EQ(pane.savedRows().size(), 1);

  pane.flush();
  EXPECT_EQ(pane.bodyMode(), ComposerResponsePaneModel::BodyMode::Formatted);
  EXPECT_EQ(pane.body()->state(), BodyViewModel::State::Lines);
  EXPECT_EQ(pane.body()->lines()->count(), 4);
  EXPECT_FALSE(pane.truncationShown());
}

TEST_F(ComposerResponsePaneTest, FailuresTellCancelledFromErrors) {
  struct Case {
    std::optional<std::string> error;
    const char* symbol;
    Tone tone;
    const char* text;
  };
  const Case cases[] = {
      {"Cancelled", "stop.circle", Tone::Secondary, "Cancelled"},
      {"cancelled", "exclamationmark.triangle", Tone::Red, "cancelled"},
      {"Cancelled by the proxy", "exclamationmark.triangle", Tone::Red, "Cancelled by the proxy"},
      {std::nullopt, "exclamationmark.triangle", Tone::Red, "No response"},
  };
  for (const Case& c : cases) {
    ComposerRunOutcome outcome;
    outcome.error = c.error;
    showFromHistory(outcome);
    EXPECT_EQ(pane.state(), State::Failure);
    EXPECT_EQ(pane.failureSymbol().toStdString(), c.symbol);
    EXPECT_EQ(pane.failureTone(), c.tone);
    EXPECT_EQ(pane.failureText().toStdString(), c.text);
    EXPECT_FALSE(pane.hasResponse());
    EXPECT_FALSE(pane.checksSummaryShown());
  }
}

TEST_F(ComposerResponsePaneTest, SendingShowsLiveEventsAndCancelGivesCancelled) {
  ComposerRequest draft = testing::namedRequest("events");
  store.setDraft(draft, std::nullopt);
  store.send();
  EXPECT_EQ(pane.state(), State::Sending);
  EXPECT_EQ(pane.sendingText(), "Waiting for the response");
  EXPECT_FALSE(pane.liveEventsShown());

  StreamEvent tick;
  tick.event = "tick";
  tick.data = "1";
  parts.transport->emit(tick);
  ASSERT_TRUE(testing::processEventsUntil([&] { return pane.eventRows().rowCount() == 1; }));
  EXPECT_EQ(pane.sendingText(), "Streaming, 1 events");
  EXPECT_TRUE(pane.liveEventsShown());
  EXPECT_EQ(pane.eventRows().rows()[0].name, "tick");

  pane.cancel();
  ASSERT_TRUE(testing::processEventsUntil([&] { return pane.state() == State::Failure; }));
  EXPECT_EQ(pane.failureText(), "Cancelled");
  EXPECT_EQ(pane.failureSymbol(), "stop.circle");
}

TEST_F(ComposerResponsePaneTest, AStreamedResponseListsItsEventsInATab) {
  store.setDraft(testing::namedRequest("stream"), std::nullopt);
  store.send();
  ComposerResponse response;
  response.status = 200;
  response.isStream = true;
  StreamEvent unnamed;
  unnamed.data = "hello";
  response.events = {unnamed};
  parts.transport->answer(response);
  ASSERT_TRUE(testing::processEventsUntil([&] { return pane.state() == State::Result; }));
  EXPECT_FALSE(pane.historyShown());
  ASSERT_EQ(pane.tabs().size(), 5);
  EXPECT_EQ(pane.tabs()[2].toMap()["title"].toString(), "Events 1");
  ASSERT_EQ(pane.eventRows().rowCount(), 1);
  EXPECT_TRUE(pane.eventRows().rows()[0].name.empty());
  EXPECT_EQ(pane.eventRows().rows()[0].data, "hello");
  // No body kept, nothing received: "No body." and no note.
  EXPECT_EQ(pane.bodyMode(), ComposerResponsePaneModel::BodyMode::Caption);
  EXPECT_EQ(pane.bodyCaption().toStdString(), "No body.");
  EXPECT_FALSE(pane.truncationShown());
}

TEST_F(ComposerResponsePaneTest, RawStaysThroughTabsAndResetsWhenTheAreaLeavesThePane) {
  ComposerRunOutcome outcome;
  outcome.response = jsonResponse();
  showFromHistory(outcome);
  pane.setRaw(true);
  EXPECT_EQ(pane.bodyMode(), ComposerResponsePaneModel::BodyMode::Raw);
  ASSERT_EQ(pane.rawLines()->count(), 1);
  EXPECT_EQ(pane.rawLines()->lineText(0), R"({"id":7,"name":"Ada"})");

  pane.selectTab(static_cast<int>(Tab::headers));
  EXPECT_FALSE(pane.rawShown());
  pane.selectTab(static_cast<int>(Tab::body));
  EXPECT_TRUE(pane.rawShown());
  EXPECT_TRUE(pane.raw());

  // A new outcome keeps the view state.
  pane.selectTab(static_cast<int>(Tab::timing));
  showFromHistory(outcome);
  EXPECT_EQ(pane.selectedTab(), Tab::timing);

  store.newRequest(ComposerRequestKind::websocket);
  EXPECT_EQ(area.shows(), ComposerResponseAreaModel::Shows::WebSocketLog);
  store.newRequest(ComposerRequestKind::grpc);
  EXPECT_EQ(area.shows(), ComposerResponseAreaModel::Shows::Nothing);
  store.newRequest(ComposerRequestKind::graphql);
  EXPECT_EQ(area.shows(), ComposerResponseAreaModel::Shows::Pane);
  EXPECT_EQ(pane.selectedTab(), Tab::body);
  EXPECT_FALSE(pane.raw());
}

TEST_F(ComposerResponsePaneTest, AnEmptyKeptBodyOfAReceivedSizeHasANote) {
  ComposerRunOutcome outcome;
  outcome.response = ComposerResponse{};
  outcome.response->status = 200;
  outcome.response->size = 512;
  showFromHistory(outcome);
  EXPECT_EQ(pane.bodyCaption(), "No body.");
  EXPECT_EQ(pane.truncationNote(), "first 0 B of 512 B");
  EXPECT_EQ(pane.requestText(), "");
}

TEST_F(ComposerResponsePaneTest, CompareIsOfferedOnlyForCapturedDraftsWithAResponse) {
  InspectorSession session;
  session.request = HTTPRequestRecord{};
  session.request->method = "GET";
  session.request->path = "/x";
  session.serverName = "api.example";
  ASSERT_TRUE(store.openCapture(session));
  std::vector<ComposerPaneSheet> asked;
  area.setSheetRequest([&](ComposerPaneSheet sheet, std::optional<Uuid>) { asked.push_back(sheet); });
  EXPECT_TRUE(pane.compareShown());
  EXPECT_FALSE(pane.compareEnabled());
  pane.compareWithCapture();
  EXPECT_TRUE(asked.empty());

  store.send();
  EXPECT_FALSE(pane.compareEnabled());
  parts.transport->answer(jsonResponse());
  ASSERT_TRUE(testing::processEventsUntil([&] { return pane.state() == State::Result; }));
  EXPECT_TRUE(pane.compareEnabled());
  pane.compareWithCapture();
  EXPECT_EQ(asked, std::vector<ComposerPaneSheet>{ComposerPaneSheet::compare});
}

}  // namespace
}  // namespace corvane
