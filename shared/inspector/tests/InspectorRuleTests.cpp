// Inspector rules: the JSON form of every action, the strict single-rule reader and the lenient list
// reader that drops bad and later-format rules.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {
namespace {

constexpr const char* kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

InspectorRule ruleWith(InspectorRuleAction action) {
  InspectorRule rule;
  rule.id = *Uuid::parse(kId);
  rule.title = "Stub";
  rule.match = InspectorRuleMatch{std::nullopt, std::nullopt, "api.example.com", "/v1/*"};
  rule.action = std::move(action);
  return rule;
}

std::string written(const InspectorRule& rule) { return *json::toText(rule); }

json::Value parsed(std::string_view text) { return *json::parse(text); }

// A valid version-1 block rule as JSON, which cases edit.
json::Value blockRule() { return json::to(ruleWith(InspectorRuleAction::block(403))); }

TEST(InspectorRuleJson, ExactFormOfEachAction) {
  LocalAnswer answer{201, {{"Content-Type", "text/plain"}, {"X-A", "1"}, {"X-A", "2"}}, {'h', 'i', '!'}, "hi.txt"};
  const struct {
    InspectorRuleAction action;
    const char* json;
  } cases[] = {
      {InspectorRuleAction::breakpoint({true, false}),
       R"({"breakpoint":{"_0":{"pauseRequest":true,"pauseResponse":false}}})"},
      {InspectorRuleAction::mapLocal(answer),
       R"({"mapLocal":{"_0":{"body":"aGkh","fileName":"hi.txt","headers":[{"name":"Content-Type","value":"text/plain"},)"
       R"({"name":"X-A","value":"1"},{"name":"X-A","value":"2"}],"status":201}}})"},
      {InspectorRuleAction::mapLocal(LocalAnswer{200, {}, {}, std::nullopt}),
       R"({"mapLocal":{"_0":{"body":"","headers":[],"status":200}}})"},
      {InspectorRuleAction::mapRemote({"https", "staging.example.com", 8443}),
       R"({"mapRemote":{"_0":{"host":"staging.example.com","port":8443,"scheme":"https"}}})"},
      {InspectorRuleAction::mapRemote({"http", "localhost", std::nullopt}),
       R"({"mapRemote":{"_0":{"host":"localhost","scheme":"http"}}})"},
      {InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-Debug", "1")},
                                     {RewriteSide::response, RewriteOperation::Op::removeHeader("Set-Cookie")},
                                     {RewriteSide::response, RewriteOperation::Op::setJSON("items.0.price", "0")},
                                     {RewriteSide::request, RewriteOperation::Op::replaceText("gpt-4", "gpt-5")}}),
       R"({"rewrite":{"_0":[{"op":{"setHeader":{"name":"X-Debug","value":"1"}},"side":"request"},)"
       R"({"op":{"removeHeader":{"name":"Set-Cookie"}},"side":"response"},)"
       R"({"op":{"setJSON":{"path":"items.0.price","value":"0"}},"side":"response"},)"
       R"({"op":{"replaceText":{"find":"gpt-4","replace":"gpt-5"}},"side":"request"}]}})"},
      {InspectorRuleAction::slow({250, 512}), R"({"slow":{"_0":{"kbitPerSecond":512,"latencyMs":250}}})"},
      // Written unchanged even outside the limits reading applies.
      {InspectorRuleAction::slow({-1, 99999999}), R"({"slow":{"_0":{"kbitPerSecond":99999999,"latencyMs":-1}}})"},
      {InspectorRuleAction::block(451), R"({"block":{"status":451}})"},
  };
  for (const auto& c : cases) {
    const std::string expected = std::string(R"({"action":)") + c.json +
                                 R"(,"enabled":true,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
                                 R"("match":{"host":"api.example.com","path":"/v1/*"},"title":"Stub","version":1})";
    EXPECT_EQ(written(ruleWith(c.action)), expected);
  }
}

TEST(InspectorRuleJson, MatchWithProgramAndMethod) {
  InspectorRule rule = ruleWith(InspectorRuleAction::block(403));
  rule.match.app = AppMatcher::signedBy("com.example.agent", "ABCDE12345");
  rule.match.method = "POST";
  rule.enabled = false;
  EXPECT_EQ(written(rule),
            R"({"action":{"block":{"status":403}},"enabled":false,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
            R"("match":{"app":{"signed":{"identifier":"com.example.agent","teamIdentifier":"ABCDE12345"}},)"
            R"("host":"api.example.com","method":"POST","path":"/v1/*"},"title":"Stub","version":1})");
  auto back = json::fromText<InspectorRule>(written(rule));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, rule);
}

TEST(InspectorRuleJson, RoundTripKeepsEveryActionAndClampsSlowProfiles) {
  const InspectorRuleAction actions[] = {
      InspectorRuleAction::breakpoint({false, false}),
      InspectorRuleAction::mapLocal({599, {{"A", "b"}}, {0, 255, 10}, std::nullopt}),
      InspectorRuleAction::mapRemote({"https", "h", 0}),
      InspectorRuleAction::rewrite({}),
      InspectorRuleAction::slow({600000, 10000000}),
      InspectorRuleAction::block(-1),
  };
  for (const auto& action : actions) {
    auto back = json::fromText<InspectorRule>(written(ruleWith(action)));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, ruleWith(action)) << written(ruleWith(action));
  }
  auto clamped = json::fromText<InspectorRule>(written(ruleWith(InspectorRuleAction::slow({-5, 20000000}))));
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->action, InspectorRuleAction::slow({0, 10000000}));
  clamped = json::fromText<InspectorRule>(written(ruleWith(InspectorRuleAction::slow({700000, 5}))));
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->action, InspectorRuleAction::slow({600000, 5}));
}

// Each case edits the block rule's JSON and says whether the single-rule reader takes it.
struct EditCase {
  const char* name;
  std::function<void(json::Value&)> edit;
  bool reads;
};

TEST(InspectorRuleJson, SingleRuleReadingTable) {
  const json::Value slowOnly = parsed(R"({"slow":{"_0":{"latencyMs":1,"kbitPerSecond":2}}})");
  const EditCase cases[] = {
      {"as written", [](json::Value&) {}, true},
      {"lower-case id", [](json::Value& v) { v["id"] = "0f8fad5b-d9cb-469f-a165-70867728950e"; }, true},
      {"version 2 is read alone", [](json::Value& v) { v["version"] = 2; }, true},
      {"unknown keys",
       [](json::Value& v) {
         v["extra"] = 1;
         v["match"]["extra"] = true;
       },
       true},
      {"block beside a non-case member", [](json::Value& v) { v["action"]["note"] = "x"; }, true},
      {"block 999", [](json::Value& v) { v["action"]["block"]["status"] = 999; }, true},
      {"method null", [](json::Value& v) { v["match"]["method"] = nullptr; }, true},
      {"app null", [](json::Value& v) { v["match"]["app"] = nullptr; }, true},
      {"empty host and path",
       [](json::Value& v) {
         v["match"]["host"] = "";
         v["match"]["path"] = "";
       },
       true},

      {"enabled missing", [](json::Value& v) { v.erase("enabled"); }, false},
      {"title null", [](json::Value& v) { v["title"] = nullptr; }, false},
      {"version fractional", [](json::Value& v) { v["version"] = 1.5; }, false},
      {"version as text", [](json::Value& v) { v["version"] = "1"; }, false},
      {"id not a UUID", [](json::Value& v) { v["id"] = "rule-1"; }, false},
      {"host missing", [](json::Value& v) { v["match"].erase("host"); }, false},
      {"app invalid", [](json::Value& v) { v["match"]["app"] = parsed(R"({"nobody":{}})"); }, false},
      {"two cases", [slowOnly](json::Value& v) { v["action"]["slow"] = slowOnly["slow"]; }, false},
      {"no case", [](json::Value& v) { v["action"] = parsed(R"({"stop":{}})"); }, false},
      {"action not an object", [](json::Value& v) { v["action"] = "block"; }, false},
      {"case not an object", [](json::Value& v) { v["action"]["block"] = 403; }, false},
      {"block without status", [](json::Value& v) { v["action"]["block"] = json::Value::object(); }, false},
      {"breakpoint without _0", [](json::Value& v) { v["action"] = parsed(R"({"breakpoint":{}})"); }, false},
      {"slow without kbitPerSecond", [](json::Value& v) { v["action"] = parsed(R"({"slow":{"_0":{"latencyMs":1}}})"); },
       false},
      {"slow beyond 64 bits",
       [](json::Value& v) { v["action"] = parsed(R"({"slow":{"_0":{"latencyMs":1e19,"kbitPerSecond":1}}})"); }, false},
      {"rewrite side capitalised",
       [](json::Value& v) {
         v["action"] = parsed(R"({"rewrite":{"_0":[{"side":"Request","op":{"removeHeader":{"name":"A"}}}]}})");
       },
       false},
      {"rewrite op with two cases",
       [](json::Value& v) {
         v["action"] = parsed(R"({"rewrite":{"_0":[{"side":"request","op":{"removeHeader":{"name":"A"},)"
                              R"("replaceText":{"find":"a","replace":"b"}}}]}})");
       },
       false},
      {"rewrite with one bad operation",
       [](json::Value& v) {
         v["action"] = parsed(R"({"rewrite":{"_0":[{"side":"request","op":{"removeHeader":{"name":"A"}}},)"
                              R"({"side":"request","op":{"setJSON":{"path":"a"}}}]}})");
       },
       false},
      {"rewrite _0 not an array", [](json::Value& v) { v["action"] = parsed(R"({"rewrite":{"_0":{}}})"); }, false},
      {"map remote port 70000",
       [](json::Value& v) {
         v["action"] = parsed(R"({"mapRemote":{"_0":{"scheme":"https","host":"h","port":70000}}})");
       },
       false},
      {"local answer body not Base64",
       [](json::Value& v) { v["action"] = parsed(R"({"mapLocal":{"_0":{"status":200,"headers":[],"body":"a b"}}})"); },
       false},
      {"local answer header without value",
       [](json::Value& v) {
         v["action"] = parsed(R"({"mapLocal":{"_0":{"status":200,"headers":[{"name":"A"}],"body":""}}})");
       },
       false},
      {"rewrite operations read",
       [](json::Value& v) {
         v["action"] = parsed(R"({"rewrite":{"_0":[{"side":"response","op":{"setJSON":{"path":"a","value":"1"}}}]}})");
       },
       true},
  };
  const json::Value base = blockRule();
  for (const EditCase& c : cases) {
    json::Value v = base;
    c.edit(v);
    auto read = json::from<InspectorRule>(v);
    EXPECT_EQ(read.has_value(), c.reads) << c.name << (read ? "" : ": " + read.error().message);
  }
}

TEST(InspectorRuleJson, TwoCasesFailWithTheFixedSentence) {
  json::Value v = blockRule();
  v["action"]["slow"] = parsed(R"({"_0":{"latencyMs":1,"kbitPerSecond":2}})");
  auto read = json::from<InspectorRule>(v);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "Invalid number of keys found, expected one.");
}

TEST(InspectorRuleJson, OptionalPayloadFieldsReadAsAbsent) {
  const json::Value base = blockRule();
  json::Value v = base;
  v["action"] = parsed(R"({"mapRemote":{"_0":{"scheme":"http","host":"h","port":null}}})");
  auto remote = json::from<InspectorRule>(v);
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->action, InspectorRuleAction::mapRemote({"http", "h", std::nullopt}));
  v["action"] = parsed(R"({"mapLocal":{"_0":{"status":204,"headers":[],"body":"","fileName":null}}})");
  auto local = json::from<InspectorRule>(v);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->action, InspectorRuleAction::mapLocal({204, {}, {}, std::nullopt}));
}

TEST(InspectorRule, EqualityIsOverEveryFieldAndOrder) {
  const InspectorRule a = ruleWith(InspectorRuleAction::mapLocal({200, {{"A", "1"}, {"B", "2"}}, {}, std::nullopt}));
  InspectorRule b = a;
  EXPECT_EQ(a, b);
  b.title = "Other";
  EXPECT_NE(a, b);
  b = ruleWith(InspectorRuleAction::mapLocal({200, {{"B", "2"}, {"A", "1"}}, {}, std::nullopt}));
  EXPECT_NE(a, b);
  b = a;
  b.id = Uuid::random();
  EXPECT_NE(a, b);
  EXPECT_NE(InspectorRuleAction::block(403), InspectorRuleAction::breakpoint({}));
}

TEST(LossyRules, KeepsReadableRulesOfVersionOneOrLowerInOrder) {
  auto versioned = [](std::int64_t version, const char* title) {
    json::Value v = blockRule();
    v["version"] = version;
    v["title"] = title;
    return v;
  };
  json::Value noEnabled = versioned(1, "no enabled");
  noEnabled.erase("enabled");
  const json::Value list = {versioned(1, "first"), "a text",
                            versioned(2, "later"), noEnabled,
                            versioned(0, "zero"),  versioned(-3, "negative"),
                            versioned(1, "first"), 42};
  LossyRules read = LossyRules::read(list, "rules");
  std::vector<std::string> titles;
  for (const InspectorRule& rule : read.rules) titles.push_back(rule.title);
  // Duplicate ids stay; nothing is sorted.
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "zero", "negative", "first"}));

  EXPECT_TRUE(LossyRules::read(json::Value::array(), "rules").rules.empty());
  auto notArray = json::decode([] { return LossyRules::read(json::Value::object(), "inspector.rules"); });
  ASSERT_FALSE(notArray);
  EXPECT_NE(notArray.error().message.find("\"inspector.rules\""), std::string::npos) << notArray.error().message;
}

}  // namespace
}  // namespace corvane
