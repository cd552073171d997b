// A stream's joined text: the model over AI answers, plain events and unusable frames, and the
// view's states offscreen (loading, the header's marks, the text or its placeholder).

#include "corvane/app/inspector/streams/StreamAssembledViewModel.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include "StreamFixtures.hpp"
#include "ViewHarness.hpp"

namespace corvane {
namespace {

using namespace streamtest;

StreamFrame event(std::int64_t index, std::string name, std::string_view data) {
  return frame(index, FrameDirection::received, FrameKind::sseEvent(std::move(name)), data);
}

TEST(StreamAssembledModel, JoinsAnswersOrListsEventsAndSaysSo) {
  struct Case {
    const char* what;
    std::vector<StreamFrame> frames;
    QString title;
    QString text;
    bool placeholder;
  };
  StreamFrame packed = frame(1, FrameDirection::received, FrameKind::webSocketText(), "{\"x\":1}");
  packed.inflated = false;
  const std::vector<Case> cases{
      {"an OpenAI chat completion",
       {event(0, "message", R"({"choices":[{"delta":{"content":"Hel"}}]})"),
        event(1, "message", R"({"choices":[{"delta":{"content":"lo"}}]})"), event(2, "message", " [DONE] \n")},
       QStringLiteral("Joined 2 OpenAI text deltas"),
       QStringLiteral("Hello"),
       false},
      {"mixed dialects keep the first",
       {event(0, "a", R"({"type":"response.output_text.delta","delta":"one "})"),
        event(1, "b", R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"two"}})")},
       QStringLiteral("Joined 2 OpenAI text deltas"),
       QStringLiteral("one two"),
       false},
      {"another delta type",
       {event(0, "x", R"({"type":"reasoning.delta","text":"think"})")},
       QStringLiteral("Joined 1 text deltas"),
       QStringLiteral("think"),
       false},
      {"plain events one per line",
       {event(0, "tick", "first"), event(1, "tick", "second"), event(2, "done", "[DONE]")},
       QStringLiteral("Data of 2 events, one per line"),
       QStringLiteral("first\nsecond"),
       false},
      {"nothing usable",
       {frame(0, FrameDirection::received, FrameKind::webSocketBinary(), "\x01"), packed,
        frame(2, FrameDirection::sent, FrameKind::webSocketControl(9))},
       QStringLiteral("Data of 0 events, one per line"),
       QStringLiteral("No text yet."),
       true},
  };
  for (const Case& c : cases) {
    StreamAssembledViewModel model;
    model.show(stream(SessionProtocol::serverSentEvents, c.frames, SessionPhase::complete), false);
    EXPECT_EQ(model.content(), StreamAssembledViewModel::joined) << c.what;
    EXPECT_EQ(model.title(), c.title) << c.what;
    EXPECT_EQ(model.text(), c.text) << c.what;
    EXPECT_EQ(model.placeholder(), c.placeholder) << c.what;
    EXPECT_FALSE(model.streaming()) << c.what;
  }
}

TEST(StreamAssembledModel, LoadingStatesAndChangeSignals) {
  StreamAssembledViewModel model;
  InspectorSession answer = anthropicAnswer({"Hi"});
  InspectorSession unloaded = answer;
  unloaded.frames.reset();
  model.show(unloaded, true);
  EXPECT_EQ(model.content(), StreamAssembledViewModel::spinner);
  model.show(unloaded, false);
  EXPECT_EQ(model.content(), StreamAssembledViewModel::message);

  QSignalSpy changed(&model, &StreamAssembledViewModel::changed);
  answer.droppedFrames = 1200;
  model.show(answer, false);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(model.streaming());
  EXPECT_EQ(model.droppedText(), QStringLiteral("1,200 earlier frames dropped, the start is missing"));
  EXPECT_EQ(model.title(), QStringLiteral("Joined 1 Anthropic text deltas"));
  model.show(answer, false);
  EXPECT_EQ(changed.count(), 1) << "the same copy again changes nothing";
}

TEST(StreamAssembledView, ShowsTheJoinedTextUnderItsHeader) {
  StreamAssembledViewModel model;
  InspectorSession unloaded = anthropicAnswer({"Hel", "lo"});
  unloaded.frames.reset();
  model.show(unloaded, false);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector.Streams"), QStringLiteral("StreamAssembledView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  view.settle();
  EXPECT_TRUE(view.find(QStringLiteral("assembledLoading"))->isVisible());
  EXPECT_FALSE(view.find(QStringLiteral("assembledText"))->isVisible());

  InspectorSession answer = anthropicAnswer({"Hel", "lo"});
  answer.droppedFrames = 3;
  model.show(answer, false);
  view.settle();
  EXPECT_FALSE(view.find(QStringLiteral("assembledLoading"))->isVisible());
  EXPECT_EQ(view.property(QStringLiteral("assembledTitle"), "text").toString(),
            QStringLiteral("Joined 2 Anthropic text deltas"));
  EXPECT_EQ(view.property(QStringLiteral("assembledText"), "text").toString(), QStringLiteral("Hello"));
  EXPECT_TRUE(view.find(QStringLiteral("assembledStreaming"))->isVisible());
  EXPECT_TRUE(view.find(QStringLiteral("assembledDropped"))->isVisible());

  answer.phase = SessionPhase::complete;
  answer.droppedFrames.reset();
  model.show(answer, false);
  view.settle();
  EXPECT_FALSE(view.find(QStringLiteral("assembledStreaming"))->isVisible());
  EXPECT_FALSE(view.find(QStringLiteral("assembledDropped"))->isVisible());
}

}  // namespace
}  // namespace corvane
