// Held items, decisions and the rule state: the editable copies with their size rule, the exact
// JSON form, and what readers refuse.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorPausedItem.hpp"

namespace corvane {
namespace {

using Action = InspectorPauseDecision::Action;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

const Uuid itemID = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid ruleID = *Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
const AppIdentity app{"com.example.tool", std::nullopt, "/usr/bin/tool", std::nullopt};

TEST(EditableCopies, BodySizeRule) {
  const RequestURL url{"https", "api.example.com", 443, "/v1"};
  const struct {
    std::size_t size;
    std::size_t carried;
    bool editable;
  } cases[] = {
      {0, 0, true}, {10, 10, true}, {2097152, 2097152, true}, {2097153, 65536, false}, {5000000, 65536, false}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> body(c.size);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
    const EditableRequest request =
        EditableRequest::of(RuleRequest{"POST", "/v1", "HTTP/1.1", {{"A", "1"}}, body}, url);
    EXPECT_EQ(request.bodySize, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(request.bodyEditable, c.editable) << c.size;
    ASSERT_EQ(request.body.size(), c.carried) << c.size;
    EXPECT_TRUE(std::equal(request.body.begin(), request.body.end(), body.begin())) << "the beginning of the body";
    const EditableResponse response =
        EditableResponse::of(RuleResponse{"HTTP/1.1", 201, "Created", {{"B", "2"}}, body});
    EXPECT_EQ(response.bodySize, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(response.bodyEditable, c.editable);
    EXPECT_EQ(response.body.size(), c.carried);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.headers, (std::vector<HTTPHeader>{{"B", "2"}}));
  }
}

TEST(EditableCopies, URLTable) {
  const struct {
    RequestURL url;
    const char* text;
  } cases[] = {
      {{"https", "api.example.com", 443, "/v1?x=1"}, "https://api.example.com/v1?x=1"},
      {{"https", "api.example.com", 8443, "/"}, "https://api.example.com:8443/"},
      {{"http", "example.com", 80, "/a"}, "http://example.com/a"},
      {{"http", "example.com", 443, "/a"}, "http://example.com:443/a"},
      {{"https", "2001:db8::2", 443, "/"}, "https://[2001:db8::2]/"},
      {{"http", "::1", 8080, "/"}, "http://[::1]:8080/"},
  };
  for (const auto& c : cases) {
    const EditableRequest request = EditableRequest::of(RuleRequest{"GET", "/ignored", "HTTP/1.1", {}, {}}, c.url);
    EXPECT_EQ(request.url, c.text);
    EXPECT_EQ(request.method, "GET");
  }
}

TEST(InspectorPausedItemJson, ExactFormAndRoundTrip) {
  InspectorPausedItem item{
      itemID,
      ruleID,
      "Hold checkout",
      InspectorPausedItem::Phase::request,
      app,
      Date{1000.5},
      Date{1060.5},
      EditableRequest{"POST", "https://shop.example/pay", {{"Content-Type", "text/plain"}}, bytes("hi"), 2, true},
      std::nullopt};
  const json::Value written = json::to(item);
  EXPECT_EQ(
      json::write(written),
      R"({"app":{"path":"/usr/bin/tool","signingIdentifier":"com.example.tool"},"deadline":1060.5,"id":"11111111-2222-4333-8444-555555555555",)"
      R"("pausedAt":1000.5,"phase":"request","request":{"body":"aGk=","bodyEditable":true,"bodySize":2,)"
      R"("headers":[{"name":"Content-Type","value":"text/plain"}],"method":"POST","url":"https://shop.example/pay"},)"
      R"("ruleID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","ruleTitle":"Hold checkout"})");
  EXPECT_EQ(json::from<InspectorPausedItem>(written), item);

  item.phase = InspectorPausedItem::Phase::response;
  item.response = EditableResponse{404, {}, {}, 0, true};
  const json::Value withResponse = json::to(item);
  EXPECT_EQ(json::write(withResponse["response"]),
            R"({"body":"","bodyEditable":true,"bodySize":0,"headers":[],"status":404})");
  EXPECT_EQ(withResponse["phase"], "response");
  EXPECT_EQ(json::from<InspectorPausedItem>(withResponse), item);

  // A null response reads as none; a phase in other letters, a missing key or bad Base64 do not read.
  json::Value nullResponse = written;
  nullResponse["response"] = nullptr;
  EXPECT_EQ(json::from<InspectorPausedItem>(nullResponse)->response, std::nullopt);
  const std::function<void(json::Value&)> breaks[] = {
      [](json::Value& v) { v["phase"] = "Request"; },      [](json::Value& v) { v.erase("deadline"); },
      [](json::Value& v) { v["request"]["body"] = "@@"; }, [](json::Value& v) { v["request"].erase("bodyEditable"); },
      [](json::Value& v) { v["id"] = "not-a-uuid"; },      [](json::Value& v) { v["request"]["bodySize"] = 1.5; },
  };
  for (const auto& change : breaks) {
    json::Value broken = written;
    change(broken);
    EXPECT_FALSE(json::from<InspectorPausedItem>(broken)) << json::write(broken);
  }
}

TEST(InspectorPausedItemRecord, HeldNowForSixtySeconds) {
  const InspectorRulePlan::Pause pause{ruleID, "Hold", {true, false}};
  const InspectorPausedItem a =
      InspectorPausedItem::held(pause, InspectorPausedItem::Phase::request, app, Date{500}, {});
  const InspectorPausedItem b =
      InspectorPausedItem::held(pause, InspectorPausedItem::Phase::request, app, Date{500}, {});
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.ruleID, ruleID);
  EXPECT_EQ(a.ruleTitle, "Hold");
  EXPECT_EQ(a.pausedAt, Date{500});
  EXPECT_EQ(a.deadline - a.pausedAt, 60.0);
  EXPECT_FALSE(a.response);
}

TEST(InspectorPauseDecisionJson, ReadingTable) {
  const struct {
    const char* json;
    std::optional<InspectorPauseDecision> decision;
  } cases[] = {
      {R"({"action":"delay","delaySeconds":5,"pauseResponse":false})",
       InspectorPauseDecision{Action::delay, {}, {}, 5, false}},
      {R"({"action":"continueUnchanged","delaySeconds":0,"pauseResponse":true,"request":null,"extra":1})",
       InspectorPauseDecision{Action::continueUnchanged, {}, {}, 0, true}},
      {R"({"action":"mock","delaySeconds":0.25,"pauseResponse":false,"response":{"status":201,"headers":[],"body":"eA==","bodySize":1,"bodyEditable":true}})",
       InspectorPauseDecision{Action::mock, {}, EditableResponse{201, {}, bytes("x"), 1, true}, 0.25, false}},
      {R"({"action":"Delay","delaySeconds":5,"pauseResponse":false})", std::nullopt},
      {R"({"action":"delay","delaySeconds":5})", std::nullopt},
      {R"({"action":"delay","pauseResponse":false})", std::nullopt},
      {R"({"action":"delay","delaySeconds":"5","pauseResponse":false})", std::nullopt},
      {R"({"action":"pause","delaySeconds":5,"pauseResponse":false})", std::nullopt},
      {R"({"action":"execute","delaySeconds":0,"pauseResponse":false,"request":{"method":"GET"}})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = json::fromText<InspectorPauseDecision>(c.json);
    if (c.decision) {
      ASSERT_TRUE(read) << c.json << ": " << read.error().message;
      EXPECT_EQ(*read, *c.decision) << c.json;
      EXPECT_EQ(json::from<InspectorPauseDecision>(json::to(*read)), read) << "round trip of " << c.json;
    } else {
      EXPECT_FALSE(read) << c.json;
    }
  }
  for (Action action : {Action::continueUnchanged, Action::execute, Action::mock, Action::drop, Action::delay}) {
    EXPECT_EQ(parsePauseAction(text(action)), action);
  }
  EXPECT_EQ(InspectorPauseDecision::unchanged(), (InspectorPauseDecision{Action::continueUnchanged, {}, {}, 0, false}));
}

TEST(InspectorRuleStateJson, Form) {
  EXPECT_EQ(json::write(json::to(InspectorRuleState{})), R"({"hits":{},"paused":[]})");
  InspectorRuleState state;
  state.hits[ruleID.text()] = 3;
  const json::Value written = json::to(state);
  EXPECT_EQ(json::write(written), R"({"hits":{"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE":3},"paused":[]})");
  EXPECT_EQ(json::from<InspectorRuleState>(written), state);
  EXPECT_FALSE(json::fromText<InspectorRuleState>(R"({"paused":[]})"));
  EXPECT_FALSE(json::fromText<InspectorRuleState>(R"({"paused":[],"hits":{"A":"3"}})"));
}

}  // namespace
}  // namespace corvane
