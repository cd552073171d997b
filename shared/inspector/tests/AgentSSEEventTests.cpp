// The application's event-stream parser: fields, comments, line ends and dispatch over whole
// texts, and the events of captured frames read each by itself in received order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/AgentSSEEvent.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"

namespace corvane {
namespace {

using Events = std::vector<AgentSSEEvent>;

struct ParseCase {
  std::string name;
  std::string text;
  Events events;
};

class AgentSSEParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AgentSSEParse, ReadsTheEvents) { EXPECT_EQ(AgentSSEEvent::parse(GetParam().text), GetParam().events); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentSSEParse,
    testing::Values(
        ParseCase{"NamedBlockOfTwoLines", "event: delta\ndata: a\ndata: b\n\n", {{"delta", "a\nb"}}},
        ParseCase{"OneLeadingSpaceOnly",
                  "data:x\n\ndata: x\n\ndata:  x\n\n",
                  {{"message", "x"}, {"message", "x"}, {"message", " x"}}},
        ParseCase{"CommentsChangeNothing", "data: a\n: keep-alive\ndata: b\n\n", {{"message", "a\nb"}}},
        ParseCase{"LastEventWithoutBlankLine", "data: 1\n\ndata: 2", {{"message", "1"}, {"message", "2"}}},
        ParseCase{"NameWithoutDataIsDropped", "event: x\n\ndata: a\ndata: b\n\n", {{"message", "a\nb"}}},
        ParseCase{"CarriageReturnsAlone", "event: e\rdata: a\rdata: b\r\rdata: c", {{"e", "a\nb"}, {"message", "c"}}},
        ParseCase{"CrLfIsOneLineEnd", "data: a\r\ndata: b\r\n\r\ndata: c\r\n", {{"message", "a\nb"}, {"message", "c"}}},
        ParseCase{"IdAndRetryIgnored", "id: 7\nretry: 100\ndata: a\n\n", {{"message", "a"}}},
        ParseCase{"LaterNameWins", "event: a\nevent: b\ndata: 1\n\n", {{"b", "1"}}},
        ParseCase{"FieldNamesAreCaseSensitive", "Data: no\nEVENT: x\ndata: yes\n\n", {{"message", "yes"}}},
        ParseCase{"DataWithoutColonIsAnEmptyLine", "data\ndata: a\n\n", {{"message", "\na"}}},
        ParseCase{"EmptyDataLineMakesAnEvent", "data:\n\n", {{"message", ""}}},
        ParseCase{"NothingButComments", ":a\n:b\n\n", {}}, ParseCase{"EmptyText", "", {}}),
    [](const auto& info) { return info.param.name; });

StreamFrame frame(std::int64_t index, FrameDirection direction, FrameKind kind, std::string_view payload) {
  StreamFrame f;
  f.index = index;
  f.direction = direction;
  f.kind = std::move(kind);
  f.payload.assign(payload.begin(), payload.end());
  f.size = static_cast<std::int64_t>(payload.size());
  return f;
}

TEST(AgentSSEFrames, ReadsReceivedEventFramesInIndexOrder) {
  const std::vector<StreamFrame> frames = {
      frame(4, FrameDirection::received, FrameKind::sseEvent("delta"), "data: late\n"),
      frame(1, FrameDirection::sent, FrameKind::sseEvent("delta"), "data: sent\n"),
      frame(2, FrameDirection::received, FrameKind::sseEvent(""), R"({"type":"ping"})"),
      frame(3, FrameDirection::received, FrameKind::webSocketText(), "data: not an event frame"),
      frame(0, FrameDirection::received, FrameKind::sseEvent("block"), "data: a\n\nevent: other\ndata: b"),
  };
  const Events expected = {{"block", "a"}, {"other", "b"}, {"message", R"({"type":"ping"})"}, {"delta", "late"}};
  EXPECT_EQ(AgentSSEEvent::events(frames), expected);
}

TEST(AgentSSEFrames, EachFrameIsReadByItself) {
  // "data:" inside a value makes the frame event-stream text, which holds no data line.
  EXPECT_TRUE(AgentSSEEvent::frameEvents(
                  "m", std::vector<std::uint8_t>{'{', '"', 'x', '"', ':', '"', 'd', 'a', 't', 'a', ':', '"', '}'})
                  .empty());
  const std::vector<StreamFrame> split = {
      frame(0, FrameDirection::received, FrameKind::sseEvent(""), "event: half\n"),
      frame(1, FrameDirection::received, FrameKind::sseEvent(""), "data: rest\n"),
  };
  // The first frame has no "data:" and stands as one event; the name does not reach the second.
  const Events expected = {{"message", "event: half\n"}, {"message", "rest"}};
  EXPECT_EQ(AgentSSEEvent::events(split), expected);
}

TEST(AgentSSEFrames, PayloadsAreRepairedUtf8) {
  const std::vector<std::uint8_t> payload = {'d', 'a', 't', 'a', ':', ' ', 0xff, 'x'};
  const Events expected = {{"e", "\xEF\xBF\xBDx"}};
  EXPECT_EQ(AgentSSEEvent::frameEvents("e", payload), expected);
}

}  // namespace
}  // namespace corvane
