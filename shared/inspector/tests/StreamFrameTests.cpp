// The stream frame record: its JSON form, the keyed frame kind and the content size buffers count.

#include <gtest/gtest.h>

#include <string>

#include "corvane/shared/inspector/StreamFrame.hpp"

namespace corvane {
namespace {

Uuid id(std::uint8_t n) {
  Uuid value;
  value.bytes[0] = 0xab;
  value.bytes[15] = n;
  return value;
}

StreamFrame closeFrame() {
  StreamFrame f;
  f.id = id(1);
  f.sessionID = id(2);
  f.index = 7;
  f.offset = 1.25;
  f.direction = FrameDirection::received;
  f.kind = FrameKind::webSocketControl(8);
  f.size = 4;
  f.payload = {0x03, 0xe8, 'o', 'k'};
  f.closeCode = 1000;
  f.closeReason = "ok";
  return f;
}

json::Value parsed(const std::string& text) { return *json::parse(text); }

TEST(StreamFrameJson, EveryFieldSurvivesARoundTrip) {
  StreamFrame f = closeFrame();
  f.eventID = "e1";
  f.retry = 3000;
  f.fragments = 3;
  f.inflated = true;
  const auto back = json::from<StreamFrame>(json::to(f));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, f);
}

TEST(StreamFrameJson, WritesOnlyPresentKeysWithUpperCaseIdsAndBase64) {
  StreamFrame f;
  f.id = id(1);
  f.sessionID = id(2);
  f.kind = FrameKind::webSocketText();
  const json::Value v = json::to(f);
  EXPECT_EQ(v,
            parsed(R"({"id":"AB000000-0000-0000-0000-000000000001","sessionID":"AB000000-0000-0000-0000-000000000002",
      "index":0,"offset":0.0,"direction":"sent","kind":{"webSocketText":{}},"size":0,"payload":""})"));

  const json::Value close = json::to(closeFrame());
  EXPECT_EQ(close["kind"], parsed(R"({"webSocketControl":{"opcode":8}})"));
  EXPECT_EQ(close["payload"], "A+hvaw==");
  EXPECT_EQ(close["closeCode"], 1000);
  EXPECT_FALSE(close.contains("fragments"));
  EXPECT_FALSE(close.contains("inflated"));
}

TEST(StreamFrameJson, ReadsLowerCaseIdsAndTreatsNullAsAbsent) {
  json::Value v = json::to(closeFrame());
  v["id"] = "ab000000-0000-0000-0000-000000000001";
  v["eventID"] = nullptr;
  v["unknownKey"] = 5;
  const auto back = json::from<StreamFrame>(v);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, closeFrame());
}

TEST(StreamFrameJson, EveryRequiredKeyIsRequired) {
  for (const char* key : {"id", "sessionID", "index", "offset", "direction", "kind", "size", "payload"}) {
    json::Value missing = json::to(closeFrame());
    missing.erase(key);
    EXPECT_FALSE(json::from<StreamFrame>(missing)) << key;
    json::Value null = json::to(closeFrame());
    null[key] = nullptr;
    EXPECT_FALSE(json::from<StreamFrame>(null)) << key;
  }
}

TEST(StreamFrameJson, RefusesBadValues) {
  for (const auto& [key, value] : std::vector<std::pair<const char*, json::Value>>{
           {"direction", "both"}, {"payload", "not base64!"}, {"index", 1.5}, {"id", "1234"}, {"inflated", 1}}) {
    json::Value v = json::to(closeFrame());
    v[key] = value;
    EXPECT_FALSE(json::from<StreamFrame>(v)) << key;
  }
  EXPECT_FALSE(json::encode([] {
    StreamFrame f = closeFrame();
    f.offset = std::numeric_limits<double>::infinity();
    return json::write(json::to(f));
  }));
}

struct KindCase {
  const char* name;
  const char* json;
  std::optional<FrameKind> kind;  // nothing: decoding fails
  const char* message = nullptr;  // the failure's text, where it is fixed
};

class FrameKindJson : public ::testing::TestWithParam<KindCase> {};

TEST_P(FrameKindJson, ReadsExactlyOneKnownCase) {
  const KindCase& c = GetParam();
  const auto kind = json::from<FrameKind>(parsed(c.json));
  if (!c.kind) {
    ASSERT_FALSE(kind);
    if (c.message) {
      EXPECT_EQ(kind.error().message, c.message);
    }
    return;
  }
  ASSERT_TRUE(kind) << kind.error().message;
  EXPECT_EQ(*kind, *c.kind);
  // Written back, the case is the only key (an unknown key read beside it is not kept).
  json::Value expected = parsed(c.json);
  expected.erase("extra");
  EXPECT_EQ(json::to(*c.kind), expected);
}

constexpr const char* oneKey = "Invalid number of keys found, expected one.";

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameKindJson,
    ::testing::Values(KindCase{"SSEEvent", R"({"sseEvent":{"name":"update"}})", FrameKind::sseEvent("update")},
                      KindCase{"Text", R"({"webSocketText":{}})", FrameKind::webSocketText()},
                      KindCase{"Binary", R"({"webSocketBinary":{}})", FrameKind::webSocketBinary()},
                      KindCase{"Ping", R"({"webSocketControl":{"opcode":9}})", FrameKind::webSocketControl(9)},
                      KindCase{"Grpc", R"({"grpcMessage":{}})", FrameKind::grpcMessage()},
                      KindCase{"Raw", R"({"raw":{}})", FrameKind::raw()},
                      KindCase{"RawWithUnknownKey", R"({"raw":{},"extra":{}})", FrameKind::raw()},
                      KindCase{"Empty", R"({})", std::nullopt, oneKey},
                      KindCase{"TwoCases", R"({"webSocketText":{},"raw":{}})", std::nullopt, oneKey},
                      KindCase{"OnlyUnknown", R"({"binary":{}})", std::nullopt, oneKey},
                      KindCase{"ControlWithoutOpcode", R"({"webSocketControl":{}})", std::nullopt},
                      KindCase{"Opcode256", R"({"webSocketControl":{"opcode":256}})", std::nullopt},
                      KindCase{"NegativeOpcode", R"({"webSocketControl":{"opcode":-1}})", std::nullopt},
                      KindCase{"SSEWithoutName", R"({"sseEvent":{}})", std::nullopt},
                      KindCase{"PayloadNotAnObject", R"({"raw":true})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameKind, ComparesOnlyTheCasesOwnPayload) {
  FrameKind a = FrameKind::raw();
  FrameKind b = FrameKind::raw();
  b.name = "left over";
  EXPECT_EQ(a, b);
  EXPECT_NE(FrameKind::sseEvent("a"), FrameKind::sseEvent("b"));
  EXPECT_NE(FrameKind::webSocketControl(8), FrameKind::webSocketControl(9));
  EXPECT_NE(FrameKind::webSocketText(), FrameKind::webSocketBinary());
}

TEST(StreamFrame, ContentSizeCountsPayloadIdReasonAndEventName) {
  StreamFrame event;
  event.kind = FrameKind::sseEvent("update");
  event.eventID = "42";
  event.payload.assign(10, 'x');
  event.size = 5000;
  EXPECT_EQ(event.contentSize(), 18);

  EXPECT_EQ(closeFrame().contentSize(), 4 + 2);
  StreamFrame raw;
  raw.payload.assign(3, 0);
  raw.size = 70000;
  EXPECT_EQ(raw.contentSize(), 3);
}

}  // namespace
}  // namespace corvane
