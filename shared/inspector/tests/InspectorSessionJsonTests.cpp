// The session record's JSON form (required and optional keys, keyed enumerations, sets) and its two
// size estimates.

#include <gtest/gtest.h>

#include <string>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {
namespace {

json::Value parsed(const std::string& text) { return *json::parse(text); }

Uuid id(std::uint8_t n) {
  Uuid value;
  value.bytes[15] = n;
  return value;
}

InspectorSession minimal() {
  InspectorSession s;
  s.id = id(1);
  s.sequence = 3;
  s.started = Date{700000000.5};
  s.app.path = "/usr/bin/x";
  s.pid = 42;
  s.remote = {"192.0.2.1", 443, std::nullopt};
  s.proto = SessionProtocol::http1;
  s.disposition = SessionDisposition::inspected();
  s.phase = SessionPhase::open;
  return s;
}

StreamFrame frame(std::size_t payload) {
  StreamFrame f;
  f.id = id(7);
  f.sessionID = id(1);
  f.kind = FrameKind::webSocketText();
  f.size = static_cast<std::int64_t>(payload);
  f.payload.assign(payload, 'p');
  return f;
}

InspectorSession full() {
  InspectorSession s = minimal();
  s.app = {"com.example.app", "TEAM123456", "/Applications/X", "abcdef"};
  s.remote.hostname = "api.example.com";
  s.serverName = "api.example.com";
  s.proto = SessionProtocol::webSocket;
  s.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
  s.phase = SessionPhase::failed;
  s.request = HTTPRequestRecord{"GET",
                                "/chat?x=1",
                                "HTTP/1.1",
                                {{"Host", "api.example.com"}, {"Upgrade", "websocket"}},
                                CapturedBody{0, std::nullopt, {}}};
  s.response = HTTPResponseRecord{
      101, "Switching Protocols", {{"Upgrade", "websocket"}}, CapturedBody{10, "text/plain", {'a', 'b'}}};
  s.grpc = GRPCCallRecord{"svc", "Call", 0, "ok", {{"m", "1"}}, {{"t", "2"}}};
  s.timing = {0.01, 0.02, 0.03, 0.04, 0.5};
  s.bytesSent = 100;
  s.bytesReceived = 200;
  s.frameCount = 2;
  s.flags = {SessionFlag::mapped, SessionFlag::breakpoint, SessionFlag::secret, SessionFlag::replayed};
  s.connectionID = id(9);
  s.failure = "relay ended";
  s.scheme = "https";
  s.frames = std::vector{frame(3)};
  s.droppedFrames = 1;
  s.streamNote = "permessage-deflate negotiated";
  s.raw = RawCapture{};
  s.raw->append(std::vector<std::uint8_t>{1, 2, 3}, FrameDirection::sent, s.id, 0.1);
  return s;
}

TEST(InspectorSessionJson, AMinimalSessionHasItsFourteenRequiredKeysOnly) {
  const json::Value v = json::to(minimal());
  EXPECT_EQ(v, parsed(R"({"id":"00000000-0000-0000-0000-000000000001","sequence":3,"started":700000000.5,
      "app":{"path":"/usr/bin/x"},"pid":42,"remote":{"address":"192.0.2.1","port":443},"proto":"http1",
      "disposition":{"inspected":{}},"phase":"open","timing":{},"bytesSent":0,"bytesReceived":0,
      "frameCount":0,"flags":[]})"));
  EXPECT_EQ(v.size(), 14u);
}

TEST(InspectorSessionJson, EveryFieldSurvivesARoundTrip) {
  const InspectorSession s = full();
  const auto text = json::toText(s);
  ASSERT_TRUE(text);
  const auto back = json::fromText<InspectorSession>(*text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, s);
  EXPECT_EQ(json::to(s).size(), 25u);
  EXPECT_EQ(json::to(s)["disposition"], parsed(R"({"sealed":{"_0":{"excluded":{"_0":"banking"}}}})"));
}

TEST(InspectorSessionJson, AbsentAndEmptyFramesAreDifferentValues) {
  InspectorSession withEmpty = minimal();
  withEmpty.frames = std::vector<StreamFrame>{};
  EXPECT_EQ(json::to(withEmpty)["frames"], json::Value::array());
  EXPECT_FALSE(json::to(minimal()).contains("frames"));
  EXPECT_NE(withEmpty, minimal());
  EXPECT_EQ(*json::from<InspectorSession>(json::to(withEmpty)), withEmpty);
}

TEST(InspectorSessionJson, NullOptionalsAreAbsentAndUnknownKeysIgnored) {
  json::Value v = json::to(minimal());
  for (const char* key : {"serverName", "request", "response", "grpc", "connectionID", "failure", "scheme", "frames",
                          "droppedFrames", "streamNote", "raw"}) {
    v[key] = nullptr;
  }
  v["somethingNew"] = {1, 2};
  const auto back = json::from<InspectorSession>(v);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, minimal());
}

TEST(InspectorSessionJson, RequiredKeysMayNeitherBeMissingNorNull) {
  for (const char* key : {"id", "sequence", "started", "app", "pid", "remote", "proto", "disposition", "phase",
                          "timing", "bytesSent", "bytesReceived", "frameCount", "flags"}) {
    json::Value missing = json::to(minimal());
    missing.erase(key);
    EXPECT_FALSE(json::from<InspectorSession>(missing)) << key;
    json::Value null = json::to(minimal());
    null[key] = nullptr;
    EXPECT_FALSE(json::from<InspectorSession>(null)) << key;
  }
  // Required keys inside nested records fail the whole document too.
  json::Value v = json::to(full());
  v["request"]["body"].erase("data");
  EXPECT_FALSE(json::from<InspectorSession>(v));
}

struct BadValue {
  const char* name;
  const char* pointer;  // JSON pointer of the value replaced
  json::Value value;
  const char* message = nullptr;
};

class InspectorSessionBadValues : public ::testing::TestWithParam<BadValue> {};

TEST_P(InspectorSessionBadValues, FailTheWholeSession) {
  json::Value v = json::to(full());
  v[json::Value::json_pointer(GetParam().pointer)] = GetParam().value;
  const auto back = json::from<InspectorSession>(v);
  ASSERT_FALSE(back);
  if (GetParam().message) {
    EXPECT_EQ(back.error().message, GetParam().message);
  }
}

constexpr const char* oneKey = "Invalid number of keys found, expected one.";

INSTANTIATE_TEST_SUITE_P(
    Cases, InspectorSessionBadValues,
    ::testing::Values(
        BadValue{"UnknownProto", "/proto", "http3"}, BadValue{"UnknownPhase", "/phase", "done"},
        BadValue{"UnknownFlag", "/flags", json::Value{"mapped", "pinned"}},
        BadValue{"FlagNotText", "/flags", json::Value{1}},
        BadValue{"TwoDispositions", "/disposition", parsed(R"({"inspected":{},"denied":{}})"), oneKey},
        BadValue{"NoDisposition", "/disposition", json::Value::object(), oneKey},
        BadValue{"SealedWithoutReason", "/disposition", parsed(R"({"sealed":{}})")},
        BadValue{"UnknownCategory", "/disposition", parsed(R"({"sealed":{"_0":{"excluded":{"_0":"shops"}}}})")},
        BadValue{"PidPast32Bits", "/pid", 2147483648LL}, BadValue{"FractionalSequence", "/sequence", 1.5},
        BadValue{"PortPast16Bits", "/remote/port", 65536}, BadValue{"BodyNotBase64", "/response/body/data", "@@"},
        BadValue{"TimingNotANumber", "/timing/completed", "soon"}, BadValue{"TimingNull", "/timing", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InspectorSessionJson, DispositionAndReasonCasesReadAndWrite) {
  const std::vector<std::pair<SessionDisposition, const char*>> cases{
      {SessionDisposition::inspected(), R"({"inspected":{}})"},
      {SessionDisposition::denied(), R"({"denied":{}})"},
      {SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::pinned)),
       R"({"sealed":{"_0":{"pinned":{}}}})"},
      {SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::decryptionOff)),
       R"({"sealed":{"_0":{"decryptionOff":{}}}})"},
      {SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::caNotReady)),
       R"({"sealed":{"_0":{"caNotReady":{}}}})"},
      {SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::noServerName)),
       R"({"sealed":{"_0":{"noServerName":{}}}})"},
      {SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::unsupportedALPN)),
       R"({"sealed":{"_0":{"unsupportedALPN":{}}}})"},
      {SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS)),
       R"({"sealed":{"_0":{"rawTLS":{}}}})"},
      {SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::healthAndGovernment)),
       R"({"sealed":{"_0":{"excluded":{"_0":"healthAndGovernment"}}}})"},
  };
  for (const auto& [disposition, text] : cases) {
    EXPECT_EQ(json::to(disposition), parsed(text)) << text;
    const auto back = json::from<SessionDisposition>(parsed(text));
    ASSERT_TRUE(back) << text << ": " << back.error().message;
    EXPECT_EQ(*back, disposition) << text;
  }
  // An unknown key beside the one case is ignored, in the disposition and in the reason.
  EXPECT_EQ(*json::from<SessionDisposition>(parsed(R"({"denied":{},"later":{}})")), SessionDisposition::denied());
  EXPECT_EQ(*json::from<SessionDisposition>(parsed(R"({"sealed":{"_0":{"rawTLS":{},"x":1}}})")),
            SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS)));
  EXPECT_NE(SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking)),
            SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::systemServices)));
}

TEST(InspectorSessionJson, RepeatedFlagsFoldIntoOneAndAnEmptyTimingReadsAsNoEvents) {
  json::Value v = json::to(minimal());
  v["flags"] = {"mapped", "mapped", "breakpoint"};
  const auto back = json::from<InspectorSession>(v);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->flags, (std::set<SessionFlag>{SessionFlag::mapped, SessionFlag::breakpoint}));
  EXPECT_EQ(back->timing, SessionTiming{});
  EXPECT_EQ(json::to(*back)["flags"].size(), 2u);
}

TEST(InspectorSessionJson, ANonFiniteDurationFailsTheWholeDocument) {
  InspectorSession s = minimal();
  s.timing.completed = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(json::toText(s));
  s = full();
  s.frames->at(0).offset = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(json::toText(s));
}

TEST(HeaderJson, IsAnObjectOfNameAndValue) {
  const HTTPHeader header{"Content-Type", "text/html"};
  EXPECT_EQ(json::to(header), (json::Value{{"name", "Content-Type"}, {"value", "text/html"}}));
  EXPECT_EQ(*json::from<HTTPHeader>(json::to(header)), header);
  EXPECT_FALSE(json::from<HTTPHeader>(json::Value{{"name", "X"}}));
  EXPECT_FALSE(json::from<HTTPHeader>(json::Value{{"name", "X"}, {"value", nullptr}}));
}

TEST(InspectorSessionSize, CountsFixedCostAndStoredLengths) {
  EXPECT_EQ(minimal().approximateSize(), 1043);  // 1024 + 10-byte path + 9-byte address

  InspectorSession s = minimal();
  s.request = HTTPRequestRecord{"GET", "/", "HTTP/1.1", {{"", ""}, {"", ""}}, {}};
  EXPECT_EQ(s.approximateSize(), 1043 + 3 + 1 + 8 + 96);

  s = minimal();
  s.response = HTTPResponseRecord{200, "OK", {{"Content-Type", "text/html"}}, {1'000'000, "text/html", {}}};
  s.response->body.data.assign(100, 'b');
  EXPECT_EQ(s.approximateSize(), 1043 + 2 + (48 + 12 + 9) + 100 + 9);

  s = minimal();
  s.app = {"id", "team", "/usr/bin/x", "hash"};
  s.remote.hostname = "host";
  s.serverName = "name";
  s.failure = "f";
  s.streamNote = "note";
  s.scheme = "https";
  s.grpc = GRPCCallRecord{"svc", "m", 1, "msg", {{"a", "b"}}, {}};
  EXPECT_EQ(s.approximateSize(), 1043 + 2 + 4 + 4 + 4 + 4 + 1 + 4 + 5 + 3 + 1 + 3 + 50);
}

TEST(InspectorSessionSize, StreamFramesCountOnlyInRetainedSizeRawFramesInBoth) {
  InspectorSession s = minimal();
  s.frames = std::vector{frame(10), frame(20)};
  EXPECT_EQ(s.approximateSize(), 1043);
  EXPECT_EQ(s.retainedSize(), 1043 + 160 + 10 + 160 + 20);

  InspectorSession r = minimal();
  r.raw = RawCapture{};
  r.raw->append(std::vector<std::uint8_t>(30, 0), FrameDirection::received, r.id, 0);
  EXPECT_EQ(r.approximateSize(), 1043 + 160 + 30);
  EXPECT_EQ(r.retainedSize(), r.approximateSize());
}

}  // namespace
}  // namespace corvane
