// The Inspector's settings: the exact JSON form, tolerant reading of missing keys with strict reading
// of present ones, and the derived port queries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorSettings.hpp"

namespace corvane {
namespace {

using Ports = std::vector<std::uint16_t>;

std::string written(const InspectorSettings& s) { return *json::toText(s); }

std::string validRule(int version, const char* title) {
  return R"({"version":)" + std::to_string(version) + R"(,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":")" +
         title + R"(","enabled":true,"match":{"host":"*","path":""},"action":{"block":{"status":403}}})";
}

TEST(InspectorSettingsJson, DefaultRecordWritesAllNineKeys) {
  EXPECT_EQ(written(InspectorSettings{}),
            R"({"apps":[],"decryptTLS":false,"enabled":false,"hosts":[],"ports":[80,443,8080,8443,3000],)"
            R"("rawPorts":[],"rules":[],"unsecure":false,"userExclusions":[]})");
}

TEST(InspectorSettingsJson, PopulatedRecordExactFormAndRoundTrip) {
  InspectorSettings s;
  s.enabled = true;
  s.apps = {AppMatcher::path("/usr/bin/curl"), AppMatcher::any()};
  s.ports = {8443, 443, 443};
  s.hosts = {"*.example.com", "api.test"};
  s.userExclusions = {"bank.example"};
  s.decryptTLS = true;
  s.unsecure = true;
  s.rawPorts = {5432};
  auto rule = json::fromText<InspectorRule>(validRule(1, "Block all"));
  ASSERT_TRUE(rule);
  s.rules = {*rule};
  EXPECT_EQ(written(s),
            R"({"apps":[{"path":{"_0":"/usr/bin/curl"}},{"any":{}}],"decryptTLS":true,"enabled":true,)"
            R"("hosts":["*.example.com","api.test"],"ports":[8443,443,443],"rawPorts":[5432],)"
            R"("rules":[{"action":{"block":{"status":403}},"enabled":true,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
            R"("match":{"host":"*","path":""},"title":"Block all","version":1}],"unsecure":true,)"
            R"("userExclusions":["bank.example"]})");
  auto back = json::fromText<InspectorSettings>(written(s));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, s);
}

TEST(InspectorSettingsJson, ReadingTable) {
  const struct {
    const char* name;
    std::string input;
    Ports ports;
    Ports rawPorts;
    std::vector<std::string> titles;
  } cases[] = {
      {"empty object", "{}", {80, 443, 8080, 8443, 3000}, {}, {}},
      {"ports null", R"({"ports":null,"rawPorts":null,"rules":null})", {80, 443, 8080, 8443, 3000}, {}, {}},
      {"ports empty", R"({"ports":[]})", {}, {}, {}},
      {"raw ports only", R"({"rawPorts":[5432,6379]})", {80, 443, 8080, 8443, 3000}, {5432, 6379}, {}},
      {"ports kept in order with duplicates", R"({"ports":[443,80,443,0,65535]})", {443, 80, 443, 0, 65535}, {}, {}},
      {"unknown keys", R"({"ports":[1],"future":{"x":1}})", {1}, {}, {}},
      {"lossy rules",
       R"({"rules":[)" + validRule(1, "one") + R"(,"junk",)" + validRule(2, "later") + "," + validRule(0, "zero") +
           R"(,{"version":1}]})",
       {80, 443, 8080, 8443, 3000},
       {},
       {"one", "zero"}},
  };
  for (const auto& c : cases) {
    auto read = json::fromText<InspectorSettings>(c.input);
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    EXPECT_EQ(read->ports, c.ports) << c.name;
    EXPECT_EQ(read->rawPorts, c.rawPorts) << c.name;
    std::vector<std::string> titles;
    for (const InspectorRule& rule : read->rules) titles.push_back(rule.title);
    EXPECT_EQ(titles, c.titles) << c.name;
  }
  auto empty = json::fromText<InspectorSettings>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, InspectorSettings{});
}

TEST(InspectorSettingsJson, PresentValuesThatCannotBeReadFailTheRecord) {
  const struct {
    const char* input;
    const char* named;
  } cases[] = {
      {R"({"rules":{}})", "\"rules\""},
      {R"({"enabled":"true"})", "\"enabled\""},
      {R"({"ports":[70000]})", "\"ports[0]\""},
      {R"({"ports":[443,-1]})", "\"ports[1]\""},
      {R"({"ports":[80.5]})", "\"ports[0]\""},
      {R"({"ports":443})", "\"ports\""},
      {R"({"rawPorts":["22"]})", "\"rawPorts[0]\""},
      {R"({"apps":[{"signed":{}}]})", "\"apps[0].signed.identifier\""},
      {R"({"apps":[{"any":{},"path":{"_0":"/x"}}]})", "Invalid number of keys"},
      {R"({"hosts":["a",1]})", "\"hosts[1]\""},
      {R"({"userExclusions":[null]})", "\"userExclusions[0]\""},
      {R"({"decryptTLS":0})", "\"decryptTLS\""},
      {R"({"unsecure":"no"})", "\"unsecure\""},
  };
  for (const auto& c : cases) {
    auto read = json::fromText<InspectorSettings>(c.input);
    ASSERT_FALSE(read) << c.input;
    EXPECT_NE(read.error().message.find(c.named), std::string::npos) << c.input << ": " << read.error().message;
  }
}

TEST(InspectorSettings, EqualityIsInOrder) {
  InspectorSettings a, b;
  a.ports = {80, 443};
  b.ports = {443, 80};
  EXPECT_NE(a, b);
  b.ports = {80, 443};
  EXPECT_EQ(a, b);
  b.userExclusions = {"x"};
  EXPECT_NE(a, b);
}

TEST(InspectorSettings, InterceptedAndRawPorts) {
  const struct {
    Ports ports;
    Ports rawPorts;
    Ports intercepted;
    Ports raw;
    Ports notRaw;
  } cases[] = {
      {{443, 80}, {6379, 443}, {80, 443, 6379}, {6379}, {443, 80, 22}},
      {{}, {5432}, {5432}, {5432}, {80}},
      {{80, 80}, {}, {80}, {}, {80}},
      {{}, {}, {}, {}, {0}},
  };
  for (const auto& c : cases) {
    InspectorSettings s;
    s.ports = c.ports;
    s.rawPorts = c.rawPorts;
    EXPECT_EQ(s.interceptedPorts(), c.intercepted);
    EXPECT_EQ(s.proxiedPorts(), c.intercepted);
    for (std::uint16_t port : c.raw) EXPECT_TRUE(s.isRawPort(port)) << port;
    for (std::uint16_t port : c.notRaw) EXPECT_FALSE(s.isRawPort(port)) << port;
  }
}

}  // namespace
}  // namespace corvane
