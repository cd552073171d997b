// The frame list's model (identity, growth in place, expansion) and its view offscreen: empty
// states, a WebSocket's kinds and direction buttons, an opened frame, following and scrolled back.

#include <gtest/gtest.h>

#include <QSet>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>

#include "StreamFixtures.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/streams/StreamFrameListViewModel.hpp"
#include "corvane/app/inspector/streams/StreamJsonHighlighter.hpp"

namespace corvane {
namespace {

using namespace streamtest;

std::vector<qint64> shownIndexes(StreamFrameListViewModel& model) {
  std::vector<qint64> out;
  for (const StreamFrameListRow& row : model.frames()->rows()) out.push_back(row.frame.index);
  return out;
}

InspectorSession events(std::int64_t count) {
  std::vector<StreamFrame> frames;
  for (std::int64_t i = 0; i < count; ++i) {
    frames.push_back(frame(i, FrameDirection::received, FrameKind::sseEvent("tick"), "tick " + std::to_string(i)));
  }
  return stream(SessionProtocol::serverSentEvents, std::move(frames));
}

// A newer copy of the same session with `more` frames after the ones it has.
InspectorSession grown(InspectorSession session, std::int64_t more) {
  std::vector<StreamFrame>& frames = *session.frames;
  const auto start = static_cast<std::int64_t>(frames.size());
  for (std::int64_t i = start; i < start + more; ++i) {
    StreamFrame f = frame(i, FrameDirection::received, FrameKind::sseEvent("tick"), "tick " + std::to_string(i));
    f.sessionID = session.id;
    frames.push_back(std::move(f));
  }
  session.frameCount = static_cast<std::int64_t>(frames.size());
  return session;
}

TEST(StreamFrameListModel, GrowsInPlaceAndStartsAfreshForAnotherSession) {
  StreamFrameListViewModel model;
  const InspectorSession first = events(3);
  model.show(first, false);
  model.setFilter(QStringLiteral("tick"));
  model.setFollow(false);
  model.toggle(1);
  ASSERT_TRUE(model.isExpanded((*first.frames)[1].id));

  QSignalSpy resets(model.frames(), &QAbstractItemModel::modelReset);
  QSignalSpy inserts(model.frames(), &QAbstractItemModel::rowsInserted);
  QSignalSpy newest(&model, &StreamFrameListViewModel::newestFrameChanged);
  model.show(grown(first, 2), false);
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(inserts.count(), 1);
  EXPECT_EQ(inserts.at(0).at(1).toInt(), 3);
  EXPECT_EQ(inserts.at(0).at(2).toInt(), 4);
  EXPECT_EQ(newest.count(), 1);
  EXPECT_EQ(model.newestFrame(), 4);
  EXPECT_EQ(model.filter(), QStringLiteral("tick")) << "the same stream keeps its state";
  EXPECT_FALSE(model.follow());
  EXPECT_TRUE(model.frames()->data(model.frames()->index(1), StreamFramesModel::ExpandedRole).toBool());

  // The capture let the oldest frame go: its row leaves, the rest stay.
  InspectorSession trimmed = grown(first, 2);
  trimmed.frames->erase(trimmed.frames->begin());
  trimmed.droppedFrames = 1;
  QSignalSpy removes(model.frames(), &QAbstractItemModel::rowsRemoved);
  model.show(trimmed, false);
  EXPECT_EQ(removes.count(), 1);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(shownIndexes(model), (std::vector<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(model.note(), QStringLiteral("1 earlier frames were dropped to keep memory bounded"));

  model.show(webSocketChat(), false);
  EXPECT_EQ(model.filter(), QString());
  EXPECT_TRUE(model.follow());
  EXPECT_EQ(model.direction(), 0);
  EXPECT_EQ(shownIndexes(model), (std::vector<qint64>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(model.frames()->data(model.frames()->index(1), StreamFramesModel::ExpandedRole).toBool());
}

TEST(StreamFrameListModel, OpenedFramesStayOpenWhileFilteredOut) {
  StreamFrameListViewModel model;
  model.show(webSocketChat(), false);
  model.toggle(0);
  model.toggle(3);
  const auto expanded = [&] {
    std::vector<qint64> out;
    for (const StreamFrameListRow& row : model.frames()->rows()) {
      if (row.expanded) out.push_back(row.frame.index);
    }
    return out;
  };
  EXPECT_EQ(expanded(), (std::vector<qint64>{0, 3})) << "two rows open at once";
  model.setDirection(2);
  EXPECT_EQ(shownIndexes(model), (std::vector<qint64>{1, 2, 4}));
  EXPECT_EQ(expanded(), std::vector<qint64>{});
  model.setDirection(0);
  EXPECT_EQ(expanded(), (std::vector<qint64>{0, 3})) << "reopened when shown again";
  model.toggle(0);
  EXPECT_EQ(expanded(), (std::vector<qint64>{3}));
  const QModelIndex ping = model.frames()->index(3);
  EXPECT_EQ(model.frames()->data(ping, StreamFramesModel::FactsRole).toString(), QStringLiteral("#4 \u00b7 0 B"));
  EXPECT_EQ(model.frames()->data(ping, StreamFramesModel::PayloadRole).toString(), QStringLiteral("(empty)"));
  EXPECT_TRUE(model.frames()->data(ping, StreamFramesModel::PayloadSecondaryRole).toBool());
  const auto tone = [&](const QModelIndex& at, int role) {
    return static_cast<Tone>(model.frames()->data(at, role).toInt());
  };
  EXPECT_EQ(tone(ping, StreamFramesModel::PayloadToneRole), Tone::Secondary) << "an empty payload is a note";
  ASSERT_TRUE(model.frames()->data(ping, StreamFramesModel::ControlRole).toBool());
  EXPECT_EQ(tone(ping, StreamFramesModel::SummaryToneRole), Tone::Secondary) << "a control frame's summary is quiet";
  for (int row = 0; row < model.frames()->rowCount(); ++row) {
    const QModelIndex at = model.frames()->index(row);
    const bool sent = model.frames()->data(at, StreamFramesModel::SentRole).toBool();
    EXPECT_EQ(tone(at, StreamFramesModel::DirectionToneRole), sent ? Tone::Amber : Tone::Accent) << row;
  }
  EXPECT_EQ(model.frames()->data(model.frames()->index(0), StreamFramesModel::FactsRole).toString(), QString())
      << "a closed row makes no detail";
  // The direction's arrow: up and right for a sent frame, down and left for a received one.
  QSet<QString> arrows;
  for (int row = 0; row < model.frames()->rowCount(); ++row) {
    const QModelIndex at = model.frames()->index(row);
    const QString arrow = model.frames()->data(at, StreamFramesModel::DirectionSymbolRole).toString();
    arrows.insert(arrow);
    EXPECT_EQ(arrow,
              model.frames()->data(at, StreamFramesModel::SentRole).toBool() ? "arrow.up.right" : "arrow.down.left")
        << row;
  }
  EXPECT_EQ(arrows.size(), 2) << "the fixture has frames both ways";
  model.toggle(99);
  EXPECT_EQ(expanded(), (std::vector<qint64>{3})) << "a row that is not there changes nothing";
}

class StreamFrameListView : public ::testing::Test {
 protected:
  bool load(int width = 640, int height = 320) {
    if (!view.load(QStringLiteral("Corvane.Inspector.Streams"), QStringLiteral("StreamFrameList"),
                   {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}})) {
      return false;
    }
    root()->setSize(QSizeF(width, height));
    view.window()->resize(width, height);
    view.settle();
    return true;
  }
  QQuickItem* root() const { return qobject_cast<QQuickItem*>(view.root()); }
  QString text(const QString& name) const { return view.property(name, "text").toString(); }
  bool shown(const QString& name) const {
    auto* item = view.find(name);
    return item != nullptr && item->isVisible();
  }
  int rowCount() const { return view.property(QStringLiteral("streamFrameRows"), "count").toInt(); }

  StreamFrameListViewModel model;
  testing::ViewHarness view;
};

TEST_F(StreamFrameListView, EmptyStates) {
  InspectorSession unloaded = events(2);
  unloaded.frames.reset();
  model.show(unloaded, true);
  ASSERT_TRUE(load());
  EXPECT_TRUE(shown(QStringLiteral("streamFramesSpinner")));
  EXPECT_FALSE(shown(QStringLiteral("streamFramesEmpty")));

  model.show(unloaded, false);
  view.settle();
  EXPECT_FALSE(shown(QStringLiteral("streamFramesSpinner")));
  EXPECT_TRUE(shown(QStringLiteral("streamFramesEmpty")));
  EXPECT_EQ(text(QStringLiteral("streamFramesEmpty")), QStringLiteral("Frames are loading."));

  InspectorSession none = events(0);
  model.show(none, false);
  view.settle();
  EXPECT_EQ(text(QStringLiteral("streamFramesEmpty")), QStringLiteral("Waiting for the first frame"));
  EXPECT_FALSE(shown(QStringLiteral("streamFrameRows")));
  none.phase = SessionPhase::complete;
  model.show(none, false);
  view.settle();
  EXPECT_EQ(text(QStringLiteral("streamFramesEmpty")), QStringLiteral("No frames."));

  model.show(events(3), false);
  view.settle();
  view.click(QStringLiteral("streamFilter"));
  view.type(QStringLiteral("nothing like it"));
  view.settle();
  EXPECT_EQ(model.filter(), QStringLiteral("nothing like it"));
  EXPECT_EQ(text(QStringLiteral("streamFramesEmpty")), QStringLiteral("No frames match."));
  EXPECT_FALSE(shown(QStringLiteral("streamNote")));
}

TEST_F(StreamFrameListView, WebSocketKindsDirectionsAndAnOpenedFrame) {
  model.show(webSocketChat(), false);
  ASSERT_TRUE(load());
  EXPECT_TRUE(shown(QStringLiteral("streamDirections")));
  EXPECT_EQ(text(QStringLiteral("streamFilterPlaceholder")), QStringLiteral("text in frames or ping, close"));
  EXPECT_EQ(rowCount(), 5);
  QStringList kinds;
  const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (item->objectName() == QStringLiteral("streamFrameKind") && item->isVisible()) {
      kinds.append(item->property("text").toString());
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root());
  kinds.sort();
  EXPECT_EQ(kinds, (QStringList{"binary", "close 1000", "ping", "text", "text"}));

  ASSERT_TRUE(view.click(QStringLiteral("streamDirectionSent")));
  view.settle();
  EXPECT_EQ(model.direction(), 1);
  EXPECT_EQ(rowCount(), 2);
  ASSERT_TRUE(view.click(QStringLiteral("streamDirectionAll")));
  view.settle();
  EXPECT_EQ(rowCount(), 5);

  EXPECT_FALSE(shown(QStringLiteral("streamFrameDetail")));
  ASSERT_TRUE(view.click(QStringLiteral("streamFrameSummary")));
  view.settle();
  ASSERT_TRUE(shown(QStringLiteral("streamFrameDetail")));
  EXPECT_EQ(text(QStringLiteral("streamFrameFacts")), QStringLiteral("#1 \u00b7 18 B"));
  EXPECT_EQ(text(QStringLiteral("streamFramePayload")), QStringLiteral("{\n  \"op\": \"subscribe\"\n}"));
  EXPECT_TRUE(view.property(QStringLiteral("streamFrameJson"), "active").toBool()) << "JSON in colours";
  ASSERT_TRUE(view.click(QStringLiteral("streamFrameSummary")));
  view.settle();
  EXPECT_FALSE(shown(QStringLiteral("streamFrameDetail")));
}

TEST_F(StreamFrameListView, ServerSentEventsHaveNoDirectionsAndShowTheNote) {
  InspectorSession answer = anthropicAnswer({"Hello", " there"});
  answer.droppedFrames = 1200;
  answer.streamNote = "the server closed without a final event";
  model.show(answer, false);
  ASSERT_TRUE(load());
  EXPECT_FALSE(shown(QStringLiteral("streamDirections")));
  EXPECT_EQ(text(QStringLiteral("streamFilterPlaceholder")), QStringLiteral("event name or data"));
  EXPECT_TRUE(shown(QStringLiteral("streamNote")));
  EXPECT_EQ(rowCount(), 3);
  ASSERT_TRUE(view.click(QStringLiteral("streamFollow")));
  EXPECT_FALSE(model.follow());
}

// The kind column is as wide as the stream's longest event name within its bounds, whatever the
// filter shows, and at the frame list's designed width every name is read whole.
TEST_F(StreamFrameListView, EventNamesAreReadWholeInTheKindColumn) {
  struct Case {
    std::vector<std::string> names;
    int columns;
  };
  for (const Case& c : std::vector<Case>{{{"ping"}, 10},
                                         {{"message_start", "content_block_delta", "ping"}, 19},
                                         {{"a_very_long_event_name_from_some_service"}, 26}}) {
    std::vector<StreamFrame> frames;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      frames.push_back(
          frame(static_cast<std::int64_t>(i), FrameDirection::received, FrameKind::sseEvent(c.names[i]), "{}"));
    }
    model.show(stream(SessionProtocol::serverSentEvents, std::move(frames)), false);
    EXPECT_EQ(model.summaryColumns(), c.columns) << c.names.front();
    model.setFilter(QStringLiteral("ping"));
    EXPECT_EQ(model.summaryColumns(), c.columns) << "the filter leaves the column as it is";
    model.setFilter({});
  }

  std::vector<StreamFrame> frames;
  std::int64_t index = 0;
  for (const char* name : {"message_start", "content_block_start", "ping", "content_block_delta", "content_block_stop",
                           "message_delta", "message_stop"}) {
    frames.push_back(frame(index++, FrameDirection::received, FrameKind::sseEvent(name), R"({"type":"x"})"));
  }
  model.show(stream(SessionProtocol::serverSentEvents, std::move(frames)), false);
  ASSERT_TRUE(load(765, 480));
  (void)view.grabImage();
  std::vector<QQuickItem*> kinds;
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == QStringLiteral("streamFrameKind")) kinds.push_back(child);
      collect(child);
    }
  };
  collect(root());
  ASSERT_EQ(kinds.size(), 7u);
  for (QQuickItem* kind : kinds) {
    EXPECT_FALSE(kind->property("truncated").toBool()) << kind->property("text").toString().toStdString();
    EXPECT_GE(kind->width() + 0.5, kind->property("implicitWidth").toDouble())
        << kind->property("text").toString().toStdString();
  }
}

TEST_F(StreamFrameListView, FollowingKeepsTheNewestInViewAndScrolledBackStays) {
  InspectorSession live = events(60);
  model.show(live, false);
  ASSERT_TRUE(load());
  auto* rows = view.find(QStringLiteral("streamFrameRows"));
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(rows->property("atYEnd").toBool()) << "the rows appear at the newest frame";

  live = grown(live, 40);
  model.show(live, false);
  view.settle();
  EXPECT_EQ(rowCount(), 100);
  EXPECT_TRUE(rows->property("atYEnd").toBool()) << "following, a new frame is kept in view";

  // Scrolled back to the start with following off: new frames do not move the view.
  model.setFollow(false);
  QMetaObject::invokeMethod(rows, "positionViewAtBeginning");
  view.settle();
  const qreal top = rows->property("contentY").toReal();
  live = grown(live, 40);
  model.show(live, false);
  view.settle();
  EXPECT_EQ(rowCount(), 140);
  EXPECT_EQ(rows->property("contentY").toReal(), top);
  EXPECT_FALSE(rows->property("atYEnd").toBool());

  // Switched back on, it waits for the next frame, then follows.
  ASSERT_TRUE(view.click(QStringLiteral("streamFollow")));
  view.settle();
  EXPECT_EQ(rows->property("contentY").toReal(), top);
  live = grown(live, 1);
  model.show(live, false);
  view.settle();
  EXPECT_TRUE(rows->property("atYEnd").toBool());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The colour the highlighter gave the characters from `start`, none when it gave none.
std::optional<QColor> colourAt(const QTextDocument& document, int line, int start) {
  const QTextBlock block = document.findBlockByNumber(line);
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    if (range.start <= start && start < range.start + range.length) return range.format.foreground().color();
  }
  return std::nullopt;
}

TEST(StreamJsonHighlighter, ColoursEachTokenKindOnlyWhileActive) {
  QTextDocument document;
  document.setPlainText(QStringLiteral("{\n  \"op\": \"sübscribe\",\n  \"n\": -12,\n  \"ok\": true\n}"));
  StreamJsonHighlighter highlighter;
  highlighter.setKeyColor(Qt::red);
  highlighter.setStringColor(Qt::green);
  highlighter.setNumberColor(Qt::blue);
  highlighter.setLiteralColor(Qt::magenta);
  highlighter.setPunctuationColor(Qt::gray);
  highlighter.setTextDocument(&document);
  EXPECT_EQ(colourAt(document, 1, 2), std::nullopt) << "off: one colour";

  highlighter.setActive(true);
  EXPECT_EQ(colourAt(document, 1, 2), QColor(Qt::red)) << "the key";
  EXPECT_EQ(colourAt(document, 1, 6), QColor(Qt::gray)) << "the colon";
  EXPECT_EQ(colourAt(document, 1, 8), QColor(Qt::green)) << "the string";
  EXPECT_EQ(colourAt(document, 1, 18), QColor(Qt::green)) << "its closing quote, after a two-byte letter";
  EXPECT_EQ(colourAt(document, 2, 7), QColor(Qt::blue)) << "the number";
  EXPECT_EQ(colourAt(document, 3, 8), QColor(Qt::magenta)) << "the literal";

  highlighter.setActive(false);
  EXPECT_EQ(colourAt(document, 1, 2), std::nullopt);
}

}  // namespace
}  // namespace corvane
