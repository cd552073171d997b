// The JSON form of IPC frames, and the outside input that must be refused.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "corvane/shared/protocol/Frame.hpp"

namespace corvane {
namespace {

using json::Value;

TEST(Frame, EachKindWritesItsExactFormAndReadsBack) {
  struct Case {
    Frame frame;
    std::string text;
  } cases[] = {
      {Frame::request(1, "registerWithReply:"), R"({"args":[],"id":1,"method":"registerWithReply:"})"},
      {Frame::request(7, "inspectorCA:withReply:", {Value("status")}),
       R"({"args":["status"],"id":7,"method":"inspectorCA:withReply:"})"},
      {Frame::request(9223372036854775807,
                      "fetchInspectorSessionsAfter:limit:bodies:withReply:", {Value(-1), Value(200), Value(true)}),
       R"({"args":[-1,200,true],"id":9223372036854775807,"method":"fetchInspectorSessionsAfter:limit:bodies:withReply:"})"},
      {Frame::reply(1, Value(true)), R"({"id":1,"reply":true})"},
      {Frame::reply(2, Value(nullptr)), R"({"id":2,"reply":null})"},
      {Frame::reply(3, Value::array()), R"({"id":3,"reply":[]})"},
      {Frame::reply(-4, Value::object()), R"({"id":-4,"reply":{}})"},
      {Frame::message("respondToPrompt:decision:",
                      {Value("0F8FAD5B-D9CB-469F-A165-70867728950E"),
                       Value{{"verdict", "allow"}, {"scope", "once"}, {"granularity", "app"}}}),
       R"({"args":["0F8FAD5B-D9CB-469F-A165-70867728950E",{"granularity":"app","scope":"once","verdict":"allow"}],"method":"respondToPrompt:decision:"})"},
      {Frame::event("rulesChanged:", {Value::array()}), R"({"args":[[]],"event":"rulesChanged:"})"},
      {Frame::request(5, "updateBlocklistIndex:sha256:withReply:", {Value{{"fd", 0}}, Value("ab12")}),
       R"({"args":[{"fd":0},"ab12"],"id":5,"method":"updateBlocklistIndex:sha256:withReply:"})"},
  };
  for (const Case& c : cases) {
    json::Result<std::string> text = encodeFrame(c.frame);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.text);
    json::Result<Frame> back = decodeFrame(c.text);
    ASSERT_TRUE(back) << c.text << ": " << back.error().message;
    EXPECT_EQ(*back, c.frame) << c.text;
  }
}

TEST(Frame, KindIsTakenFromTheKeysPresent) {
  // Key order on the wire is free.
  json::Result<Frame> request = decodeFrame(R"({"method":"fetchRulesWithReply:","args":[],"id":12})");
  ASSERT_TRUE(request);
  ASSERT_NE(request->as<Frame::Request>(), nullptr);
  EXPECT_EQ(request->as<Frame::Request>()->id, 12);

  json::Result<Frame> message = decodeFrame(R"({"args":[],"method":"respondToPrompt:decision:"})");
  ASSERT_TRUE(message);
  EXPECT_NE(message->as<Frame::Message>(), nullptr);

  json::Result<Frame> reply = decodeFrame(R"({"reply":null,"id":3})");
  ASSERT_TRUE(reply);
  ASSERT_NE(reply->as<Frame::Reply>(), nullptr);
  EXPECT_TRUE(reply->as<Frame::Reply>()->reply.is_null());

  json::Result<Frame> event = decodeFrame(R"({"event":"flowEvent:","args":[{"a":1}]})");
  ASSERT_TRUE(event);
  ASSERT_NE(event->as<Frame::Event>(), nullptr);
  EXPECT_EQ(event->as<Frame::Event>()->args.at(0), (Value{{"a", 1}}));
}

TEST(Frame, OutsideInputThatIsNotAFrameIsRefusedWithASentence) {
  const char* cases[] = {
      "",
      "not json",
      "[1,2]",
      "42",
      "{}",
      R"({"id":1})",
      R"({"id":1,"method":"registerWithReply:"})",            // no args
      R"({"id":1,"method":"registerWithReply:","args":{}})",  // args not an array
      R"({"id":1,"method":"registerWithReply:","args":null})",
      R"({"id":"1","method":"registerWithReply:","args":[]})",  // id not a number
      R"({"id":1.5,"method":"registerWithReply:","args":[]})",  // id not whole
      R"({"id":null,"method":"registerWithReply:","args":[]})",
      R"({"id":18446744073709551615,"method":"registerWithReply:","args":[]})",  // past 64 signed bits
      R"({"id":1,"method":"","args":[]})",                                       // empty selector
      R"({"id":1,"method":7,"args":[]})",
      R"({"id":1,"method":"registerWithReply:","args":[],"extra":0})",  // unknown key
      R"({"method":"respondToPrompt:decision:","args":[],"reply":true})",
      R"({"id":1,"reply":true,"args":[]})",
      R"({"reply":true})",  // reply without id
      R"({"event":"flowEvent:","args":[],"id":1})",
      R"({"event":"flowEvent:"})",
      R"({"event":"","args":[]})",
      R"({"event":"flowEvent:","method":"x","args":[]})",
  };
  for (const char* text : cases) {
    json::Result<Frame> frame = decodeFrame(text);
    ASSERT_FALSE(frame) << text;
    EXPECT_FALSE(frame.error().message.empty()) << text;
    EXPECT_EQ(frame.error().message.back(), '.') << text << ": " << frame.error().message;
  }
}

TEST(Frame, UnknownKeyIsNamedInTheMessage) {
  json::Result<Frame> frame = decodeFrame(R"({"id":1,"reply":true,"sneaky":1})");
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().message, "The reply has an unexpected key \"sneaky\".");
}

TEST(Frame, NonFiniteNumbersAreNotWrittenAsNull) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    Value nested = Value::object();
    nested["deep"] = Value::array({Value(1), Value(bad)});
    EXPECT_FALSE(encodeFrame(Frame::reply(1, Value(bad))));
    EXPECT_FALSE(encodeFrame(Frame::event("trafficSnapshot:", {nested})));
  }
  EXPECT_TRUE(encodeFrame(Frame::reply(1, Value(0.5))));
}

TEST(Frame, TextsPastTheCapAreRefusedBothWays) {
  // The string alone fits the cap; with its quotes and the frame's keys it does not.
  EXPECT_FALSE(encodeFrame(Frame::reply(1, Value(std::string(maxFrameBytes, 'x')))));

  // Padding keeps the parsed value small while the text sits exactly at the cap.
  std::string text = R"({"id":1,"reply":true})";
  text.resize(maxFrameBytes, ' ');
  json::Result<Frame> atCap = decodeFrame(text);
  ASSERT_TRUE(atCap) << atCap.error().message;
  EXPECT_EQ(*atCap, Frame::reply(1, Value(true)));

  text.push_back(' ');
  json::Result<Frame> pastCap = decodeFrame(text);
  ASSERT_FALSE(pastCap);
  EXPECT_EQ(pastCap.error().message, "The message is larger than the 64 MiB a connection carries.");
}

}  // namespace
}  // namespace corvane
