// The JSON forms of the filter host's records and of its control protocol, and the Base64 of
// flow bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/FilterHostJson.hpp"
#include "corvane/platform/sim/FilterHostControl.hpp"

namespace corvane {
namespace {

NewFlow fullFlow() {
  NewFlow flow;
  flow.identifier = *Uuid::parse("0F9A7C38-2B1E-4C55-9D2A-6B7E1C0D4E21");
  const AuditToken::Bytes app = AuditToken{4242, 9, 2049, 77}.bytes();
  const AuditToken::Bytes process = AuditToken{7, 1, 2, 3}.bytes();
  flow.sourceAppAuditToken.assign(app.begin(), app.end());
  flow.sourceProcessAuditToken.assign(process.begin(), process.end());
  flow.remoteEndpoint = FilterEndpoint{"2001:db8::1", 443};
  flow.remoteHostname = "Example.COM.";
  flow.localEndpoint = FilterEndpoint{"::ffff:10.0.0.2", 50000};
  flow.socketProtocol = 17;
  flow.direction = FilterFlowDirection::inbound;
  return flow;
}

TEST(FilterHostJsonTest, ANewFlowKeepsEveryFieldThroughItsJsonForm) {
  const NewFlow flow = fullFlow();
  const json::Value value = json::to(flow);
  EXPECT_EQ(value.at("sourceAppAuditToken"),
            (json::Value{{"pid", 4242}, {"startTime", 9}, {"executableDevice", 2049}, {"executableInode", 77}}));
  EXPECT_EQ(value.at("direction"), "inbound");
  EXPECT_EQ(value.at("remoteHostname"), "Example.COM.") << "the host passes names on as they came";
  EXPECT_EQ(json::from<NewFlow>(value), flow);
}

TEST(FilterHostJsonTest, ABareNewFlowReadsWithItsDefaults) {
  auto flow = json::fromText<NewFlow>(
      R"({"identifier": "0f9a7c38-2b1e-4c55-9d2a-6b7e1c0d4e21", "socketProtocol": 6, "direction": "outbound"})");
  ASSERT_TRUE(flow.has_value()) << flow.error().message;
  EXPECT_TRUE(flow->isSocketFlow);
  EXPECT_TRUE(flow->sourceAppAuditToken.empty());
  EXPECT_FALSE(flow->remoteEndpoint.has_value());
  EXPECT_FALSE(flow->remoteHostname.has_value());
  EXPECT_FALSE(flow->localEndpoint.has_value());
  // Written back, an absent part stays absent.
  const json::Value written = json::to(*flow);
  EXPECT_FALSE(written.contains("sourceAppAuditToken"));
  EXPECT_FALSE(written.contains("remoteEndpoint"));
}

TEST(FilterHostJsonTest, MalformedFlowsAreRefusedWithASentence) {
  const std::vector<std::string> cases = {
      R"({"socketProtocol": 6, "direction": "outbound"})",
      R"({"identifier": "nope", "socketProtocol": 6, "direction": "outbound"})",
      R"({"identifier": "0F9A7C38-2B1E-4C55-9D2A-6B7E1C0D4E21", "socketProtocol": 6, "direction": "sideways"})",
      R"({"identifier": "0F9A7C38-2B1E-4C55-9D2A-6B7E1C0D4E21", "socketProtocol": 256, "direction": "outbound"})",
      R"({"identifier": "0F9A7C38-2B1E-4C55-9D2A-6B7E1C0D4E21", "socketProtocol": 6, "direction": "outbound",
          "remoteEndpoint": {"address": "1.2.3.4", "port": 65536}})",
      R"({"identifier": "0F9A7C38-2B1E-4C55-9D2A-6B7E1C0D4E21", "socketProtocol": 6, "direction": "outbound",
          "sourceAppAuditToken": {"pid": 1, "startTime": -1, "executableDevice": 0, "executableInode": 0}})",
      R"({"identifier": "0F9A7C38-2B1E-4C55-9D2A-6B7E1C0D4E21", "socketProtocol": 6, "direction": "outbound",
          "isSocketFlow": "yes"})",
  };
  for (const std::string& text : cases) {
    auto flow = json::fromText<NewFlow>(text);
    ASSERT_FALSE(flow.has_value()) << text;
    EXPECT_FALSE(flow.error().message.empty());
    EXPECT_EQ(flow.error().message.back(), '.') << flow.error().message;
  }
}

TEST(FilterHostJsonTest, ATokenOfAnotherLengthCannotBeWritten) {
  NewFlow flow = fullFlow();
  flow.sourceProcessAuditToken.resize(31);
  auto text = json::toText(flow);
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().message.find("31 bytes"), std::string::npos) << text.error().message;
}

TEST(FilterHostJsonTest, VerdictsAreObjectsWithOneKeyNamedAfterTheCase) {
  const std::vector<std::pair<NewFlowVerdict, std::string>> flowCases = {
      {NewFlowVerdict::allow(), R"({"allow":{}})"},
      {NewFlowVerdict::drop(), R"({"drop":{}})"},
      {NewFlowVerdict::pause(), R"({"pause":{}})"},
      {NewFlowVerdict::filterData(true, 65535, false, 1048576),
       R"({"filterData":{"filterInbound":true,"filterOutbound":false,"peekInboundBytes":65535,"peekOutboundBytes":1048576}})"},
  };
  for (const auto& [verdict, text] : flowCases) {
    EXPECT_EQ(json::toText(verdict), text);
    EXPECT_EQ(json::fromText<NewFlowVerdict>(text), verdict) << text;
  }
  const std::vector<std::pair<DataVerdict, std::string>> dataCases = {
      {DataVerdict::allow(), R"({"allow":{}})"},
      {DataVerdict::drop(), R"({"drop":{}})"},
      {DataVerdict::passAndPeek(10, 20), R"({"passAndPeek":{"passBytes":10,"peekBytes":20}})"},
  };
  for (const auto& [verdict, text] : dataCases) {
    EXPECT_EQ(json::toText(verdict), text);
    EXPECT_EQ(json::fromText<DataVerdict>(text), verdict) << text;
  }
  for (const char* bad : {R"({})", R"({"allow":{},"drop":{}})", R"({"allow":true})",
                          R"({"passAndPeek":{"passBytes":-1,"peekBytes":0}})", R"({"filterData":{}})"}) {
    EXPECT_FALSE(json::fromText<NewFlowVerdict>(bad).has_value()) << bad;
    EXPECT_FALSE(json::fromText<DataVerdict>(bad).has_value()) << bad;
  }
}

TEST(FilterHostJsonTest, ControlRepliesKeepTheirFields) {
  SimulatedFilterHost::FlowState state;
  state.status = SimulatedFilterHost::FlowStatus::filtering;
  state.verdict = NewFlowVerdict::filterData(true, 1, true, 2);
  state.resumed = true;
  state.outboundPassed = 3;
  state.inboundPassed = 4;
  state.outboundWaiting = 5;
  state.inboundWaiting = 6;
  state.inboundComplete = true;
  const FilterHostControl::DataReply reply{Uuid::random(),
                                           {{DataVerdict::passAndPeek(1, 2), DataVerdict::drop()}, state}};
  EXPECT_EQ(json::from<FilterHostControl::DataReply>(json::to(reply)), reply);

  const SimulatedFilterHost::Resume resume{Uuid::random(), NewFlowVerdict::drop()};
  EXPECT_EQ(json::from<SimulatedFilterHost::Resume>(json::to(resume)), resume);
}

TEST(FilterHostJsonTest, FlowBytesAreStrictBase64) {
  const std::vector<std::pair<std::string, std::string>> valid = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& [raw, text] : valid) {
    const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    EXPECT_EQ(FilterHostControl::encodeBytes(bytes), text);
    EXPECT_EQ(FilterHostControl::decodeBytes(text), bytes) << text;
  }
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "====", "Zm9v\n", "Zg==Zg==", "Zm 9v", "Zm-v"}) {
    EXPECT_FALSE(FilterHostControl::decodeBytes(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace corvane
