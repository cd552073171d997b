// The panes' views offscreen: the tab row and title row, the header list, the body view's forms,
// the raw and timing views, and both panes switching tabs and showing their notes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/panes/BodyImageItem.hpp"
#include "corvane/app/inspector/panes/DemoExchanges.hpp"
#include "corvane/app/inspector/panes/RequestPaneModel.hpp"
#include "corvane/app/inspector/panes/ResponsePaneModel.hpp"

namespace corvane {
namespace {

const QString uri = QStringLiteral("Corvane.Inspector.Panes");

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(PaneTabsView, MarksTheSelectedTabAndReportsPicks) {
  testing::ViewHarness view;
  const QVariantList tabs{QVariantMap{{"tab", 0}, {"title", "Headers 3"}}, QVariantMap{{"tab", 4}, {"title", "Raw"}}};
  ASSERT_TRUE(view.loadData(QByteArrayLiteral("import QtQuick\nimport Corvane.Inspector.Panes\n"
                                              "PaneTabs { property int last: -1; onPicked: (t) => last = t }"),
                            {{"tabs", tabs}, {"selection", 4}}));
  view.settleFrame();
  auto* raw = view.find(QStringLiteral("paneTab_4"));
  auto* headers = view.find(QStringLiteral("paneTab_0"));
  ASSERT_NE(raw, nullptr);
  ASSERT_NE(headers, nullptr);
  EXPECT_TRUE(raw->property("selected").toBool());
  EXPECT_FALSE(headers->property("selected").toBool());
  EXPECT_TRUE(view.click(headers));
  EXPECT_EQ(view.root()->property("last").toInt(), 0);

  // A selection that is not among the tabs marks none; the tabs still work.
  view.root()->setProperty("selection", 2);
  view.settleFrame();
  EXPECT_FALSE(raw->property("selected").toBool());
  EXPECT_FALSE(headers->property("selected").toBool());
  EXPECT_TRUE(view.click(raw));
  EXPECT_EQ(view.root()->property("last").toInt(), 4);

  // A title that grows is redrawn in place, the selection kept.
  view.root()->setProperty("selection", 0);
  view.root()->setProperty("tabs", QVariantList{QVariantMap{{"tab", 0}, {"title", "Headers 12"}},
                                                QVariantMap{{"tab", 4}, {"title", "Raw"}}});
  view.settleFrame();
  auto* grown = view.find(QStringLiteral("paneTab_0"));
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(grown->property("selected").toBool());
  auto* title = grown->findChild<QQuickItem*>(QStringLiteral("paneTabTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), "Headers 12");
}

TEST(HeaderListView, StartLineThenTheEmptySentenceOrTheLines) {
  HeaderListModel model;
  model.show({}, std::string("GET / HTTP/1.1"), "No headers.");
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("HeaderList"), testing::ViewHarness::withModel(&model)));
  view.resize(400, 200);
  EXPECT_TRUE(view.shown(QStringLiteral("headerFirstLine")));
  EXPECT_EQ(view.property(QStringLiteral("headerFirstLine"), "text").toString(), "GET / HTTP/1.1");
  EXPECT_TRUE(view.shown(QStringLiteral("headerEmptyText")));
  EXPECT_EQ(view.property(QStringLiteral("headerEmptyText"), "text").toString(), "No headers.");
  EXPECT_FALSE(view.shown(QStringLiteral("headerLines")));

  model.show({{"Set-Cookie", "a=1"}, {"Set-Cookie", "<b>b=2</b>"}}, std::nullopt, "No query parameters.");
  view.settleFrame();
  EXPECT_FALSE(view.shown(QStringLiteral("headerFirstLine")));
  EXPECT_FALSE(view.shown(QStringLiteral("headerEmptyText")));
  ASSERT_TRUE(view.shown(QStringLiteral("headerLines")));
  // The rich text's plain reading: both lines in order, the markup in a value shown as text.
  QString text;
  QMetaObject::invokeMethod(view.find(QStringLiteral("headerLines")), "getText", Q_RETURN_ARG(QString, text),
                            Q_ARG(int, 0), Q_ARG(int, 1000));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Set-Cookie: a=1"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("Set-Cookie: <b>b=2</b>"))) << text.toStdString();
  EXPECT_EQ(text.size(),
            QStringLiteral("Set-Cookie: a=1").size() + 1 + QStringLiteral("Set-Cookie: <b>b=2</b>").size());
}

TEST(BodyViewView, EachFormShowsItsOwnPart) {
  BodyViewModel model;
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("BodyView"), testing::ViewHarness::withModel(&model)));
  view.resize(480, 320);
  EXPECT_TRUE(view.shown(QStringLiteral("bodyPlaceholder")));
  EXPECT_EQ(view.property(QStringLiteral("monospacedCaptionText"), "text").toString(), "No body.");

  model.show(CapturedBody{2048, std::nullopt, {}}, std::nullopt, {}, true);
  view.settleFrame();
  EXPECT_TRUE(view.shown(QStringLiteral("bodyProgress")));
  EXPECT_FALSE(view.shown(QStringLiteral("bodyPlaceholder")));
  model.show(CapturedBody{2048, std::nullopt, {}}, std::nullopt, {}, false);
  view.settleFrame();
  EXPECT_FALSE(view.shown(QStringLiteral("bodyProgress")));
  EXPECT_EQ(view.property(QStringLiteral("monospacedCaptionText"), "text").toString(),
            "2.0 KB sent, bytes not captured.");

  const InspectorSession session = demoJSONExchange();
  model.show(session.response->body, std::string("application/json"), session.response->headers, false);
  model.flush();
  view.settleFrame();
  EXPECT_TRUE(view.shown(QStringLiteral("bodyLines")));
  EXPECT_TRUE(view.shown(QStringLiteral("bodyCopy")));
  EXPECT_FALSE(view.shown(QStringLiteral("bodyPartialNote")));
  const int drawn = view.countNamed(QStringLiteral("textLine"));
  EXPECT_GT(drawn, 5);
  EXPECT_LT(drawn, model.lines()->count()) << "only the lines in view are made";
  view.grab(QStringLiteral("body-json.png"));

  // A body of which only the start was kept: its form and the note.
  std::vector<std::uint8_t> start = bytes("plain words ");
  start.resize(65'536, 'x');
  model.show(CapturedBody{1'048'576, std::nullopt, start}, std::string("text/plain"), {}, false);
  model.flush();
  view.settleFrame();
  EXPECT_TRUE(view.shown(QStringLiteral("bodyLines")));
  EXPECT_TRUE(view.shown(QStringLiteral("bodyPartialNote")));
  EXPECT_EQ(view.property(QStringLiteral("bodyPartialNoteText"), "text").toString(), "first 64.0 KB of 1.0 MB");

  const InspectorSession image = demoImageExchange();
  model.show(image.response->body, std::string("image/png"), {}, false);
  model.flush();
  view.settleFrame();
  EXPECT_TRUE(view.shown(QStringLiteral("bodyImageArea")));
  EXPECT_EQ(view.property(QStringLiteral("bodyImage"), "sourceWidth").toInt(), 240);
  EXPECT_FALSE(view.shown(QStringLiteral("bodyCopy")));
  view.grab(QStringLiteral("body-image.png"));
}

TEST(BodyImageItem, FitsWithoutGrowingAndCentres) {
  EXPECT_EQ(BodyImageItem::placement({100, 50}, {400, 400}), QRectF(150, 175, 100, 50)) << "never above its size";
  EXPECT_EQ(BodyImageItem::placement({400, 200}, {200, 200}), QRectF(0, 50, 200, 100)) << "fit, aspect kept";
  EXPECT_EQ(BodyImageItem::placement({0, 0}, {200, 200}), QRectF());
}

TEST(RawAndTimingViews, ProgressInTheCornerAndTheTimingStates) {
  RawViewModel raw;
  raw.show("GET / HTTP/1.1\n\n(300 bytes, not loaded)", true);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("RawView"), testing::ViewHarness::withModel(&raw)));
  view.resize(400, 200);
  EXPECT_TRUE(view.shown(QStringLiteral("rawProgress")));
  EXPECT_EQ(raw.lines()->count(), 3);
  raw.show("GET / HTTP/1.1\n\n(300 bytes, not loaded)", false);
  view.settleFrame();
  EXPECT_FALSE(view.shown(QStringLiteral("rawProgress")));

  TimingViewModel timing;
  InspectorSession session;
  session.bytesSent = 1023;
  session.bytesReceived = 1024;
  timing.show(session);
  testing::ViewHarness timingView;
  ASSERT_TRUE(timingView.load(uri, QStringLiteral("TimingView"), testing::ViewHarness::withModel(&timing)));
  timingView.resize(400, 300);
  EXPECT_EQ(timingView.property(QStringLiteral("timingBytes"), "text").toString(), "1023 B / 1.0 KB");
  EXPECT_TRUE(timingView.shown(QStringLiteral("timingNone")));
  EXPECT_FALSE(timingView.shown(QStringLiteral("timingWaterfall")));

  session.timing = {0, 0, 0, 0, 0};
  timing.show(session);
  timingView.settleFrame();
  EXPECT_TRUE(timingView.shown(QStringLiteral("timingNone"))) << "marks all 0 measure nothing";

  session.timing = {0.08, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  timing.show(session);
  timingView.settleFrame();
  EXPECT_TRUE(timingView.shown(QStringLiteral("timingWaterfall")));
  EXPECT_NE(timingView.find(QStringLiteral("waterfallBar_connect")), nullptr);
  EXPECT_EQ(timingView.find(QStringLiteral("waterfallBar_tls")), nullptr);
}

TEST(RequestPaneView, TabsSwitchTheContentAndNoRequestLeavesOnlyTheHeader) {
  RequestPaneModel model;
  model.show(demoJSONExchange(), false);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("RequestPane"), testing::ViewHarness::withModel(&model)));
  view.resize(560, 420);
  EXPECT_TRUE(view.shown(QStringLiteral("requestHeaders")));
  EXPECT_EQ(view.property(QStringLiteral("requestURL"), "text").toString(),
            "https://api.shopfront.example/v1/orders?page=2&limit=25&status=open&fields=id,status,total&sort=-created");
  ASSERT_TRUE(view.click(QStringLiteral("paneTab_2")));
  EXPECT_EQ(model.tabName(), "query");
  EXPECT_TRUE(view.shown(QStringLiteral("requestQuery")));
  EXPECT_FALSE(view.shown(QStringLiteral("requestHeaders")));
  ASSERT_TRUE(view.click(QStringLiteral("paneTab_3")));
  EXPECT_TRUE(view.shown(QStringLiteral("requestTiming")));
  view.grab(QStringLiteral("request-timing.png"));
  EXPECT_TRUE(view.find(QStringLiteral("requestCopyCurl"))->isEnabled());

  InspectorSession bare;
  bare.phase = SessionPhase::connecting;
  model.show(bare, false);
  view.settleFrame();
  EXPECT_FALSE(view.shown(QStringLiteral("requestContent")));
  EXPECT_FALSE(view.shown(QStringLiteral("requestURLBar")));
  EXPECT_FALSE(view.find(QStringLiteral("requestCopyCurl"))->isEnabled());
  EXPECT_EQ(model.tabName(), "timing") << "the pane keeps its tab";
}

// However narrow the pane, the buttons never cover a tab and are never cut short: where the title
// row cannot hold them whole they move to a row of their own under it.
TEST(RequestPaneView, TheButtonsGiveWayToTheTabsInANarrowPane) {
  RequestPaneModel model;
  model.show(demoJSONExchange(), false);
  int opened = 0;
  model.setOpener([&](const InspectorSession&) { ++opened; });
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("RequestPane"), testing::ViewHarness::withModel(&model)));
  bool sawBelow = false;
  bool sawBeside = false;
  for (const int width : {900, 560, 420, 380, 340, 300, 240}) {
    view.resize(width, 420);
    QQuickItem* tabs = view.find(QStringLiteral("requestTabs"));
    QQuickItem* header = view.find(QStringLiteral("requestHeader"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(header, nullptr);
    const double tabsRight = tabs->mapToScene(QPointF(tabs->width(), 0)).x();
    const double headerBottom = header->mapToScene(QPointF(0, header->height())).y();
    for (const QString& name : {QStringLiteral("requestCopyCurl"), QStringLiteral("requestOpenInComposer")}) {
      QQuickItem* button = view.find(name);
      ASSERT_NE(button, nullptr);
      EXPECT_TRUE(button->isVisible()) << name.toStdString() << " at " << width;
      EXPECT_DOUBLE_EQ(button->width(), button->implicitWidth()) << name.toStdString() << " cut at " << width;
      const QPointF topLeft = button->mapToScene(QPointF(0, 0));
      const bool below = topLeft.y() >= headerBottom;
      (below ? sawBelow : sawBeside) = true;
      if (!below) {
        EXPECT_GE(topLeft.x(), tabsRight + 9.5) << name.toStdString() << " covers the tabs at " << width;
      }
      EXPECT_LE(topLeft.x() + button->width(), width) << name.toStdString() << " leaves the pane at " << width;
    }
    if (tabsRight > width) {
      EXPECT_TRUE(view.find(QStringLiteral("paneHeaderTrailing"))->clip())
          << "at " << width << " points the tabs would draw over the next pane";
    }
  }
  EXPECT_TRUE(sawBeside) << "a wide pane keeps them in its title row";
  EXPECT_TRUE(sawBelow);
  ASSERT_TRUE(view.click(QStringLiteral("requestOpenInComposer")));
  EXPECT_EQ(opened, 1);
  InspectorSession bare;
  bare.phase = SessionPhase::connecting;
  model.show(bare, false);
  view.settleFrame();
  EXPECT_FALSE(view.find(QStringLiteral("requestOpenInComposer"))->isEnabled()) << "no request to open";
}

TEST(ResponsePaneView, WaitingUnderEveryTabThenTheResponse) {
  ResponsePaneModel model;
  InspectorSession session = demoJSONExchange();
  session.response.reset();
  session.phase = SessionPhase::open;
  session.timing.completed.reset();
  model.show(session, false);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, QStringLiteral("ResponsePane"), testing::ViewHarness::withModel(&model)));
  view.resize(560, 420);
  for (const QString& tab : {QStringLiteral("paneTab_0"), QStringLiteral("paneTab_1"), QStringLiteral("paneTab_2")}) {
    ASSERT_TRUE(view.click(tab));
    EXPECT_TRUE(view.shown(QStringLiteral("responseMissing"))) << tab.toStdString();
    EXPECT_FALSE(view.shown(QStringLiteral("responseContent")));
  }
  EXPECT_EQ(view.property(QStringLiteral("responseMissingText"), "text").toString(), "Waiting for the response");
  EXPECT_FALSE(view.shown(QStringLiteral("responseDuration")));
  EXPECT_FALSE(view.shown(QStringLiteral("responseFailure")));

  model.show(demoJSONExchange(), false);
  view.settleFrame();
  EXPECT_TRUE(view.shown(QStringLiteral("responseRaw"))) << "the raw tab clicked last";
  EXPECT_EQ(view.property(QStringLiteral("chipText"), "text").toString(), "200 OK");
  EXPECT_EQ(view.property(QStringLiteral("responseDuration"), "text").toString(), "241 ms");
  ASSERT_TRUE(view.click(QStringLiteral("paneTab_1")));
  EXPECT_EQ(model.tabName(), "body");
  model.body()->flush();
  view.settleFrame();
  EXPECT_TRUE(view.shown(QStringLiteral("responseBody")));
  EXPECT_TRUE(view.shown(QStringLiteral("bodyLines")));
  view.grab(QStringLiteral("response-body.png"));

  // Another session, a WebSocket one: its frames tab shows the frame list, its assembled tab the text.
  InspectorSession socket = demoJSONExchange();
  socket.id = Uuid::random();
  socket.proto = SessionProtocol::webSocket;
  model.show(socket, false);
  view.settleFrame();
  EXPECT_EQ(model.tabName(), "headers");
  ASSERT_TRUE(view.click(QStringLiteral("paneTab_5")));
  EXPECT_TRUE(view.shown(QStringLiteral("responseFrames")));
  EXPECT_FALSE(view.shown(QStringLiteral("responseAssembled")));
  EXPECT_FALSE(view.shown(QStringLiteral("responseBody")));
  ASSERT_TRUE(model.frames()->session());
  EXPECT_EQ(model.frames()->session()->id, socket.id) << "the frame list shows this session";
  ASSERT_TRUE(view.click(QStringLiteral("paneTab_4")));
  EXPECT_TRUE(view.shown(QStringLiteral("responseAssembled")));
  EXPECT_FALSE(view.shown(QStringLiteral("responseFrames")));
}

}  // namespace
}  // namespace corvane
