// The panes' models: what each tab is given, the copy action, the tab corrections, and the body
// model's layout off the main thread.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "QtTestSupport.hpp"

#include "corvane/app/inspector/panes/DemoExchanges.hpp"
#include "corvane/app/inspector/panes/RequestPaneModel.hpp"
#include "corvane/app/inspector/panes/ResponsePaneModel.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

QStringList tabTitles(const QVariantList& tabs) {
  QStringList titles;
  for (const QVariant& tab : tabs) titles << tab.toMap().value(QStringLiteral("title")).toString();
  return titles;
}

// Runs the delayed actions when the test says so.
struct FakeLater {
  std::vector<std::function<void()>> pending;
  std::vector<std::chrono::milliseconds> delays;
  RequestPaneModel::Later later() {
    return [this](std::chrono::milliseconds delay, std::function<void()> action) {
      delays.push_back(delay);
      pending.push_back(std::move(action));
    };
  }
  void runFirst() {
    auto action = std::move(pending.front());
    pending.erase(pending.begin());
    action();
  }
};

TEST(RequestPaneModel, TabsURLAndWhatEachTabShows) {
  InspectorSession session = demoJSONExchange();
  session.request->path = "/search?q=a&flag";
  RequestPaneModel model;
  model.show(session, false);
  EXPECT_EQ(tabTitles(model.tabs()), (QStringList{"Headers 7", "Body", "Query 2", "Timing", "Raw"}));
  EXPECT_EQ(model.tabName(), "headers");
  EXPECT_EQ(model.urlText(), "https://api.shopfront.example/search?q=a&flag");
  EXPECT_EQ(model.headers()->firstLine(), "GET /search?q=a&flag HTTP/1.1");
  EXPECT_EQ(model.headers()->count(), 7) << "the two Cookie headers stay two lines";
  EXPECT_EQ(model.headers()->headers()[5].value, "theme=dark");
  EXPECT_EQ(model.headers()->headers()[6].value, "session=••••••••");
  ASSERT_EQ(model.query()->count(), 2);
  EXPECT_EQ(model.query()->headers()[0], (HTTPHeader{"q", "a"}));
  EXPECT_EQ(model.query()->headers()[1], (HTTPHeader{"flag", ""}));
  EXPECT_FALSE(model.query()->hasFirstLine());
  EXPECT_EQ(model.timing()->startedLabel(), "Started");
  EXPECT_TRUE(model.timing()->hasWaterfall());

  model.selectTab(static_cast<int>(RequestPaneTab::raw));
  EXPECT_EQ(model.tabName(), "raw");
  EXPECT_EQ(model.raw()->text().substr(0, 31), "GET /search?q=a&flag HTTP/1.1\nH");
  EXPECT_EQ(model.raw()->text().substr(model.raw()->text().size() - 2), "\n\n") << "no body";
  model.selectTab(99);
  EXPECT_EQ(model.tabName(), "raw") << "a value that is no tab changes nothing";
}

TEST(RequestPaneModel, WithoutARequestRecordOnlyTheHeaderAndNothingToCopy) {
  FakeLater later;
  RequestPaneModel model(later.later());
  InspectorSession session;
  session.phase = SessionPhase::connecting;
  model.show(session, false);
  EXPECT_FALSE(model.hasRequest());
  EXPECT_EQ(tabTitles(model.tabs()), (QStringList{"Headers 0", "Body", "Query 0", "Timing", "Raw"}));
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  model.copyCurl();
  EXPECT_FALSE(model.copied());
  EXPECT_EQ(model.copyTitle(), "Copy as cURL");
  EXPECT_TRUE(later.pending.empty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept") << "the clipboard is left as it was";
}

TEST(RequestPaneModel, CopyAsCurlPutsTheCommandAloneOnTheClipboardAndSaysCopiedUntilItsReset) {
  FakeLater later;
  RequestPaneModel model(later.later());
  model.show(demoFormPost(), false);
  QSignalSpy copied(&model, &RequestPaneModel::copiedChanged);
  model.copyCurl();
  const QString text = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("curl "))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("'https://forum.example.net/session/new'")));
  EXPECT_FALSE(text.contains('\n'));
  EXPECT_EQ(model.copyTitle(), "Copied");
  ASSERT_EQ(later.delays, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1500)}));
  model.copyCurl();
  EXPECT_EQ(later.pending.size(), 2u) << "every press starts its own reset";
  later.runFirst();
  EXPECT_EQ(model.copyTitle(), "Copy as cURL");
  later.runFirst();
  EXPECT_FALSE(model.copied());
  EXPECT_EQ(copied.count(), 2) << "set once (the second press found it set), cleared once";
}

TEST(RequestPaneModel, BodyAndRawAreLaidOutOnlyWhileShownAndSayWhenLoading) {
  InspectorSession session = demoFormPost();
  const CapturedBody kept = session.request->body;
  session.request->body.data.clear();  // the table copy: bytes not fetched yet
  RequestPaneModel model;
  model.show(session, true);
  EXPECT_EQ(model.body()->state(), BodyViewModel::State::Placeholder) << "not shown: nothing laid out";
  EXPECT_EQ(model.body()->placeholderText(), "No body.");

  model.selectTab(static_cast<int>(RequestPaneTab::body));
  EXPECT_EQ(model.body()->state(), BodyViewModel::State::Progress);
  model.selectTab(static_cast<int>(RequestPaneTab::raw));
  EXPECT_TRUE(model.raw()->loading());
  EXPECT_NE(model.raw()->text().find("(82 bytes, not loaded)"), std::string::npos) << model.raw()->text();

  model.show(session, false);
  EXPECT_FALSE(model.raw()->loading());
  model.selectTab(static_cast<int>(RequestPaneTab::body));
  EXPECT_EQ(model.body()->placeholderText(), "82 B sent, bytes not captured.");

  session.request->body = kept;
  model.show(session, true);
  model.body()->flush();
  EXPECT_EQ(model.body()->state(), BodyViewModel::State::Lines);
  EXPECT_EQ(model.body()->lines()->lineText(0).left(10), "user=alice");
  model.selectTab(static_cast<int>(RequestPaneTab::raw));
  EXPECT_FALSE(model.raw()->loading()) << "the body is here, so the raw text is whole";

  InspectorSession bodiless = demoJSONExchange();
  model.show(bodiless, true);
  EXPECT_FALSE(model.raw()->loading()) << "a request without a body never waits for one";
}

TEST(ResponsePaneModel, ChipDurationAndTheNoteWithoutAResponse) {
  ResponsePaneModel model;
  InspectorSession session = demoNotFound();
  model.show(session, false);
  EXPECT_EQ(model.chipText(), "404 Not Found");
  EXPECT_EQ(model.chipTone(), InspectorFormat::statusTone(session));
  EXPECT_EQ(model.durationText(), "59 ms");
  EXPECT_EQ(model.headers()->firstLine(), "HTTP/1.1 404 Not Found");

  session.timing.completed.reset();
  model.show(session, false);
  EXPECT_EQ(model.durationText(), "") << "only once the session completed";

  InspectorSession waiting = demoJSONExchange();
  waiting.response.reset();
  waiting.phase = SessionPhase::open;
  waiting.timing.completed.reset();
  model.show(waiting, false);
  EXPECT_FALSE(model.hasResponse());
  EXPECT_EQ(model.missingText(), "Waiting for the response");
  EXPECT_EQ(tabTitles(model.tabs()), (QStringList{"Headers 0", "Body", "Raw"})) << "the tabs are listed already";

  const InspectorSession failed = demoFailedExchange();
  model.show(failed, false);
  EXPECT_EQ(model.missingText(), "No response");
  EXPECT_EQ(model.failureText(), "connection reset by peer");
  EXPECT_EQ(model.chipText(), "failed");
  EXPECT_EQ(model.chipTone(), Tone::Red);
}

TEST(ResponsePaneModel, TabCorrectionsOnlyOnAChange) {
  ResponsePaneModel model;
  InspectorSession socket = demoJSONExchange();
  socket.proto = SessionProtocol::webSocket;
  socket.frameCount = 3;
  model.show(socket, false);
  model.selectTab(static_cast<int>(ResponsePaneTab::frames));
  EXPECT_TRUE(model.showsStream());
  EXPECT_EQ(tabTitles(model.tabs()), (QStringList{"Headers 6", "Frames 3", "Assembled", "Raw"}));

  model.show(demoNotFound(), false);
  EXPECT_EQ(model.tabName(), "headers") << "a plain exchange has no Frames tab";
  model.selectTab(static_cast<int>(ResponsePaneTab::raw));
  model.show(socket, false);
  EXPECT_EQ(model.tabName(), "raw") << "both offer Raw";

  // The same session turning out to be an event stream moves from its body to its events.
  InspectorSession stream = demoJSONExchange();
  model.show(stream, false);
  model.selectTab(static_cast<int>(ResponsePaneTab::body));
  stream.proto = SessionProtocol::serverSentEvents;
  model.show(stream, false);
  EXPECT_EQ(model.tabName(), "stream");

  // Shown first as an event stream on the body tab: no correction on first showing.
  ResponsePaneModel fresh;
  fresh.selectTab(static_cast<int>(ResponsePaneTab::body));
  fresh.show(stream, false);
  EXPECT_EQ(fresh.tabName(), "body");
}

TEST(ResponsePaneModel, RawWaitsOnlyForABodyOfNonzeroSize) {
  ResponsePaneModel model;
  model.selectTab(static_cast<int>(ResponsePaneTab::raw));
  InspectorSession session = demoNotFound();
  session.response->body.data.clear();
  model.show(session, true);
  EXPECT_TRUE(model.raw()->loading());
  session.response->body = {};
  model.show(session, true);
  EXPECT_FALSE(model.raw()->loading());
  EXPECT_EQ(model.raw()->text().substr(0, 23), "HTTP/1.1 404 Not Found\n");
}

TEST(BodyViewModel, TheSameBodyIsNotLaidOutAgainAndALaterBodyWins) {
  BodyViewModel model;
  QSignalSpy laidOut(&model, &BodyViewModel::laidOut);
  const CapturedBody json{7, "application/json", bytes(R"({"a":1})")};
  model.show(json, std::nullopt, {}, false);
  EXPECT_EQ(model.state(), BodyViewModel::State::Working);
  model.flush();
  EXPECT_EQ(model.state(), BodyViewModel::State::Lines);
  EXPECT_EQ(model.lines()->count(), 3);
  EXPECT_TRUE(model.lines()->coloured());
  model.show(json, std::nullopt, {}, true);
  model.flush();
  EXPECT_EQ(laidOut.count(), 1) << "a newer copy of the same body";

  // Two bodies in a row: only the last is shown, whichever layout ends first.
  model.show(CapturedBody{5, std::nullopt, bytes("first")}, "text/plain", {}, false);
  model.show(CapturedBody{6, std::nullopt, bytes("second")}, "text/plain", {}, false);
  model.flush();
  EXPECT_EQ(model.lines()->lineText(0), "second");
  EXPECT_FALSE(model.lines()->coloured());

  model.show(CapturedBody{4, std::nullopt, {0xFF, 0x00, 0x01, 0x02}}, std::nullopt, {}, false);
  model.flush();
  EXPECT_EQ(model.state(), BodyViewModel::State::Placeholder);
  EXPECT_TRUE(model.placeholderText().startsWith(QStringLiteral("binary 4 bytes")));
  EXPECT_FALSE(model.canCopy());

  model.show(CapturedBody{12'288, "image/png", bytes("not a picture")}, "image/png", {}, false);
  model.flush();
  EXPECT_EQ(model.placeholderText(), "Image, 12.0 KB, not decodable.");
  EXPECT_EQ(model.partialNote(), "first 13 B of 12.0 KB") << "the note shows over every form";
}

TEST(BodyViewModel, CopyPutsTheWholeTextOnTheClipboardAndSaysCopiedUntilItsReset) {
  FakeLater later;
  BodyViewModel model;
  model.setLater(later.later());
  const InspectorSession session = demoJSONExchange();
  model.show(session.response->body, session.response->body.contentType, session.response->headers, false);
  model.flush();
  ASSERT_TRUE(model.canCopy());
  model.copy();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith(QStringLiteral("{\n  \"page\": 2,")));
  EXPECT_EQ(copied.count('\n') + 1, model.lines()->count());
  EXPECT_EQ(model.copyTitle(), "Copied");
  ASSERT_EQ(later.delays, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1500)}));
  later.runFirst();
  EXPECT_EQ(model.copyTitle(), "Copy");

  FakeLater rawLater;
  RawViewModel raw;
  raw.setLater(rawLater.later());
  raw.show("GET / HTTP/1.1\nHost: a\n\n", false);
  raw.copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "GET / HTTP/1.1\nHost: a\n\n");
  EXPECT_EQ(raw.copyTitle(), "Copied");
  rawLater.runFirst();
  EXPECT_EQ(raw.copyTitle(), "Copy");
}

TEST(TextLinesModel, MovingToTheWholeTextKeepsTheSharedRowsAndInsertsTheRestInTurns) {
  TextLinesModel lines;
  const auto text = [](std::string value) { return std::make_shared<const std::string>(std::move(value)); };
  const std::string start = "a\nb\nc-cut";
  lines.setLines(text(start), displayLines(start), false);
  QSignalSpy reset(&lines, &QAbstractItemModel::modelReset);
  QSignalSpy removed(&lines, &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(&lines, &QAbstractItemModel::rowsInserted);
  std::string whole = "a\nb\nc-complete";
  for (std::size_t n = 0; n < TextLinesModel::insertChunk + 10; ++n) whole += "\nline";
  lines.continueWith(text(whole), displayLines(whole), false);
  EXPECT_EQ(reset.count(), 0) << "the list keeps its place";
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 2) << "only the row that differs goes";
  EXPECT_EQ(lines.lineText(1), "b");
  EXPECT_TRUE(lines.inserting());
  EXPECT_EQ(lines.count(), static_cast<int>(TextLinesModel::insertChunk) + 2) << "one chunk now";
  ASSERT_TRUE(testing::processEventsUntil([&] { return !lines.inserting(); }));
  EXPECT_EQ(lines.count(), static_cast<int>(TextLinesModel::insertChunk) + 13);
  EXPECT_EQ(lines.lineText(2), "c-complete");
  EXPECT_EQ(lines.lineText(lines.count() - 1), "line");
  EXPECT_EQ(inserted.count(), 2);

  // Another text while rows are still going in: the old rows never arrive.
  lines.continueWith(text(whole), displayLines(whole), true);
  EXPECT_TRUE(lines.inserting());
  lines.setLines(text("new"), displayLines("new"), false);
  EXPECT_FALSE(lines.inserting());
  testing::drainMainThread();
  EXPECT_EQ(lines.count(), 1);
  EXPECT_EQ(lines.lineText(0), "new");
}

TEST(TextLinesModel, StyledLinesEscapeCapturedCharactersAndKeepSpaces) {
  TextLinesModel lines;
  const std::string text = R"(  "<b>": "&x",)";
  lines.setLines(std::make_shared<const std::string>(text), colouredLines(text), true);
  lines.setTokenColors({QColor(Qt::red), QColor(Qt::green), QColor(), QColor(), QColor(Qt::gray), QColor()});
  const QString styled = lines.styledLine(0);
  EXPECT_FALSE(styled.contains(QStringLiteral("<b>")));
  EXPECT_TRUE(styled.startsWith(QStringLiteral("&nbsp;&nbsp;<font color=\"#ffff0000\">&quot;&lt;b&gt;&quot;</font>")))
      << styled.toStdString();
  EXPECT_TRUE(styled.contains(QStringLiteral("&quot;&amp;x&quot;")));
  EXPECT_EQ(lines.lineText(0), QString::fromStdString(text));
  EXPECT_EQ(lines.styledLine(5), "");
}

TEST(PaneContents, EachTabShowsItsOwnContentAndAStreamsEventsAreFrames) {
  using Q = RequestPaneModel;
  const std::pair<RequestPaneTab, Q::Content> request[] = {
      {RequestPaneTab::headers, Q::HeadersContent}, {RequestPaneTab::body, Q::BodyContent},
      {RequestPaneTab::query, Q::QueryContent},     {RequestPaneTab::timing, Q::TimingContent},
      {RequestPaneTab::raw, Q::RawContent},
  };
  for (const auto& [tab, content] : request) EXPECT_EQ(Q::contentFor(tab), content) << static_cast<int>(tab);
  using R = ResponsePaneModel;
  const std::pair<ResponsePaneTab, R::Content> response[] = {
      {ResponsePaneTab::headers, R::HeadersContent}, {ResponsePaneTab::body, R::BodyContent},
      {ResponsePaneTab::raw, R::RawContent},         {ResponsePaneTab::stream, R::FramesContent},
      {ResponsePaneTab::frames, R::FramesContent},   {ResponsePaneTab::assembled, R::AssembledContent},
  };
  for (const auto& [tab, content] : response) EXPECT_EQ(R::contentFor(tab), content) << static_cast<int>(tab);
}

}  // namespace
}  // namespace corvane
