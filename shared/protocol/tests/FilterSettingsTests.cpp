// The filter's settings: the exact JSON form with its two swapped keys, decoding of old, partial and
// damaged files with the verdict and crash-response migrations, and the owner's crash-response choice.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {
namespace {

constexpr const char* kDefaultInspector =
    R"({"apps":[],"decryptTLS":false,"enabled":false,"hosts":[],"ports":[80,443,8080,8443,3000],)"
    R"("rawPorts":[],"rules":[],"unsecure":false,"userExclusions":[]})";

std::string written(const FilterSettings& s, json::DateForm form = json::DateForm::referenceSeconds) {
  auto text = json::toText(s, form);
  return text ? *text : "<" + text.error().message + ">";
}

FilterSettings populated() {
  FilterSettings s;
  s.defaultVerdict = Verdict::deny;
  s.allowSystemPrograms = false;
  s.answerPromptsFromCLI = true;
  s.inspectorFromCLI = true;
  s.networkLock = true;
  s.travelMode = false;
  s.promptTimeout = 12.5;
  s.reAskInterval = 60;
  s.measureTraffic = false;
  s.blockTrackers = true;
  s.blockInbound = true;
  s.killSwitchActive = true;
  s.vpnServerEndpoints = {"2001:db8::1", "198.51.100.7"};
  s.vpnClients = {VPNClient{"com.example.vpn", "ABCDE12345"}, VPNClient{"net.other.tunnel", "ZZZ9"}};
  s.preferExactHost = false;
  s.updateLockUntil = Date{757382400.5};
  s.crashResponse = CrashResponse::block;
  s.crashResponseChoice = CrashResponseChoice::owner;
  s.inspector.enabled = true;
  s.inspector.apps = {AppMatcher::signedBy("com.example.browser")};
  s.inspector.ports = {443};
  return s;
}

TEST(FilterSettingsJson, DefaultRecordExactForm) {
  EXPECT_EQ(written(FilterSettings{}),
            std::string(R"({"allowAppleSystem":true,"answerPromptsFromCLI":false,"blockInbound":false,)"
                        R"("blockTrackers":false,"crashResponse":"keepOpen","crashResponseChoice":"unset",)"
                        R"("defaultVerdict":"ask","inspector":)") +
                kDefaultInspector +
                R"(,"inspectorFromCLI":false,"killSwitchActive":false,"measureTraffic":true,)"
                R"("networkCutoff":false,"networkLock":false,"preferExactHost":true,"promptTimeout":30.0,)"
                R"("reAskInterval":300.0,"verdictSchema":3,"vpnClients":[],"vpnServerEndpoints":[]})");
}

TEST(FilterSettingsJson, PopulatedRecordExactFormCarriesTheSwappedKeys) {
  // networkLock on, travel mode off: "networkCutoff" is true and "networkLock" false.
  EXPECT_EQ(written(populated()),
            R"({"allowAppleSystem":false,"answerPromptsFromCLI":true,"blockInbound":true,"blockTrackers":true,)"
            R"("crashResponse":"block","crashResponseChoice":"owner","defaultVerdict":"deny","inspector":)"
            R"({"apps":[{"signed":{"identifier":"com.example.browser"}}],"decryptTLS":false,"enabled":true,)"
            R"("hosts":[],"ports":[443],"rawPorts":[],"rules":[],"unsecure":false,"userExclusions":[]},)"
            R"("inspectorFromCLI":true,"killSwitchActive":true,"measureTraffic":false,"networkCutoff":true,)"
            R"("networkLock":false,"preferExactHost":false,"promptTimeout":12.5,"reAskInterval":60.0,)"
            R"("updateLockUntil":757382400.5,"verdictSchema":3,)"
            R"("vpnClients":[{"bundleIdentifier":"com.example.vpn","teamIdentifier":"ABCDE12345"},)"
            R"({"bundleIdentifier":"net.other.tunnel","teamIdentifier":"ZZZ9"}],)"
            R"("vpnServerEndpoints":["198.51.100.7","2001:db8::1"]})");
  FilterSettings travel;
  travel.travelMode = true;
  const std::string text = written(travel);
  EXPECT_NE(text.find(R"("networkCutoff":false)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("networkLock":true)"), std::string::npos) << text;
}

TEST(FilterSettingsJson, UpdateLockIsNumericEvenInIsoDocuments) {
  FilterSettings s;
  s.updateLockUntil = Date{100.25};
  EXPECT_NE(written(s, json::DateForm::iso8601).find(R"("updateLockUntil":100.25)"), std::string::npos);
  auto back = json::fromText<FilterSettings>(written(s, json::DateForm::iso8601), json::DateForm::iso8601);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->updateLockUntil, Date{100.25});
}

TEST(FilterSettingsJson, RoundTripGivesAnEqualRecord) {
  for (const FilterSettings& s : {FilterSettings{}, populated()}) {
    auto back = json::fromText<FilterSettings>(written(s));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, s) << written(s);
  }
}

TEST(FilterSettingsJson, NonFiniteDurationCannotBeWritten) {
  FilterSettings s;
  s.reAskInterval = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(json::toText(s));
}

// Each case reads `input`; `expect` edits a default record into the one it must give.
struct ReadCase {
  const char* name;
  const char* input;
  std::function<void(FilterSettings&)> expect;
};

TEST(FilterSettingsJson, DecodingAndMigrationTable) {
  using S = FilterSettings&;
  const ReadCase cases[] = {
      // Missing keys and nulls keep the defaults; a record without a schema is of schema 1.
      {"empty object", "{}", [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"every key null",
       R"({"defaultVerdict":null,"verdictSchema":null,"allowAppleSystem":null,"answerPromptsFromCLI":null,)"
       R"("inspectorFromCLI":null,"networkCutoff":null,"networkLock":null,"promptTimeout":null,)"
       R"("reAskInterval":null,"measureTraffic":null,"blockTrackers":null,"blockInbound":null,)"
       R"("killSwitchActive":null,"vpnServerEndpoints":null,"vpnClients":null,"preferExactHost":null,)"
       R"("updateLockUntil":null,"crashResponse":null,"crashResponseChoice":null,"inspector":null})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"current schema alone", R"({"verdictSchema":3})", [](S) {}},
      {"later schema becomes current", R"({"verdictSchema":7})", [](S) {}},
      {"unknown keys ignored", R"({"verdictSchema":3,"futureSetting":{"a":[1]},"networkLockV2":true})", [](S) {}},

      // Verdict migration: allow was the stock default up to schema 1.
      {"allow without schema becomes ask", R"({"defaultVerdict":"allow"})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"allow of schema 1 becomes ask", R"({"defaultVerdict":"allow","verdictSchema":1})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"allow of schema 0 becomes ask", R"({"defaultVerdict":"allow","verdictSchema":0})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"allow of a negative schema becomes ask", R"({"defaultVerdict":"allow","verdictSchema":-4})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"allow with null schema becomes ask", R"({"defaultVerdict":"allow","verdictSchema":null})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"allow of schema 2 stays", R"({"defaultVerdict":"allow","verdictSchema":2})",
       [](S s) {
         s.defaultVerdict = Verdict::allow;
         s.crashResponseChoice = CrashResponseChoice::upgrade;
       }},
      {"allow of schema 3 stays", R"({"defaultVerdict":"allow","verdictSchema":3})",
       [](S s) { s.defaultVerdict = Verdict::allow; }},
      {"whole-number float schema", R"({"defaultVerdict":"allow","verdictSchema":3.0})",
       [](S s) { s.defaultVerdict = Verdict::allow; }},
      {"deny without schema stays", R"({"defaultVerdict":"deny"})",
       [](S s) {
         s.defaultVerdict = Verdict::deny;
         s.crashResponseChoice = CrashResponseChoice::upgrade;
       }},

      // Crash-response choice: missing or unreadable means upgrade before the current schema.
      {"schema 2 without choice", R"({"verdictSchema":2})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"schema 3 without choice", R"({"verdictSchema":3})", [](S) {}},
      {"unknown choice of schema 3 is unset", R"({"verdictSchema":3,"crashResponseChoice":"maybe"})", [](S) {}},
      {"unknown choice of schema 2 is upgrade", R"({"verdictSchema":2,"crashResponseChoice":"maybe"})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::upgrade; }},
      {"mistyped choice is missing", R"({"verdictSchema":3,"crashResponseChoice":2})", [](S) {}},
      {"stored choice wins over the schema", R"({"verdictSchema":1,"crashResponseChoice":"owner"})",
       [](S s) { s.crashResponseChoice = CrashResponseChoice::owner; }},
      {"unset stays unset on an old schema", R"({"crashResponseChoice":"unset"})", [](S) {}},

      // Crash response and VPN clients fall back instead of failing the record.
      {"block", R"({"verdictSchema":3,"crashResponse":"block"})", [](S s) { s.crashResponse = CrashResponse::block; }},
      {"unknown crash response", R"({"verdictSchema":3,"crashResponse":"explode"})", [](S) {}},
      {"crash response in other letter case", R"({"verdictSchema":3,"crashResponse":"Block"})", [](S) {}},
      {"mistyped crash response", R"({"verdictSchema":3,"crashResponse":true})", [](S) {}},
      {"vpnClients a number", R"({"verdictSchema":3,"vpnClients":5})", [](S) {}},
      {"vpnClients with one bad entry",
       R"({"verdictSchema":3,"vpnClients":[)"
       R"({"bundleIdentifier":"com.example.vpn","teamIdentifier":"ABCDE12345"},{"bundleIdentifier":"x"}]})",
       [](S) {}},
      {"vpnClients duplicates collapse",
       R"({"verdictSchema":3,"vpnClients":[)"
       R"({"bundleIdentifier":"com.example.vpn","teamIdentifier":"T1"},)"
       R"({"teamIdentifier":"T1","bundleIdentifier":"com.example.vpn"}]})",
       [](S s) {
         s.vpnClients = {VPNClient{"com.example.vpn", "T1"}};
       }},

      // The two swapped keys.
      {"networkLock key is travel mode", R"({"verdictSchema":3,"networkLock":true})", [](S s) { s.travelMode = true; }},
      {"networkCutoff key is the network lock", R"({"verdictSchema":3,"networkCutoff":true})",
       [](S s) { s.networkLock = true; }},
      {"both keys", R"({"verdictSchema":3,"networkCutoff":true,"networkLock":true})",
       [](S s) {
         s.networkLock = true;
         s.travelMode = true;
       }},
      {"no field-name key is read", R"({"verdictSchema":3,"travelMode":true})", [](S) {}},

      // Other values.
      {"fractional durations", R"({"verdictSchema":3,"promptTimeout":7.25,"reAskInterval":0})",
       [](S s) {
         s.promptTimeout = 7.25;
         s.reAskInterval = 0;
       }},
      {"update lock", R"({"verdictSchema":3,"updateLockUntil":757382400.5})",
       [](S s) { s.updateLockUntil = Date{757382400.5}; }},
      {"server endpoints as a set", R"({"verdictSchema":3,"vpnServerEndpoints":["10.0.0.1","::1","10.0.0.1"]})",
       [](S s) {
         s.vpnServerEndpoints = {"::1", "10.0.0.1"};
       }},
      {"partial inspector keeps its defaults", R"({"verdictSchema":3,"inspector":{"enabled":true}})",
       [](S s) { s.inspector.enabled = true; }},

      // A file from before the verdict schema and the crash response existed.
      {"old settings file",
       R"({"defaultVerdict":"allow","allowAppleSystem":false,"networkLock":true,"promptTimeout":45,)"
       R"("reAskInterval":600,"measureTraffic":false,"blockTrackers":true,"preferExactHost":false,)"
       R"("vpnClients":[{"bundleIdentifier":"com.example.vpn"}]})",
       [](S s) {
         s.allowSystemPrograms = false;
         s.travelMode = true;
         s.promptTimeout = 45;
         s.reAskInterval = 600;
         s.measureTraffic = false;
         s.blockTrackers = true;
         s.preferExactHost = false;
         s.crashResponseChoice = CrashResponseChoice::upgrade;
       }},
  };
  for (const ReadCase& c : cases) {
    FilterSettings expected;
    c.expect(expected);
    auto read = json::fromText<FilterSettings>(c.input);
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    EXPECT_EQ(read->verdictSchema, FilterSettings::currentVerdictSchema) << c.name;
    EXPECT_EQ(*read, expected) << c.name << "\n  read: " << written(*read) << "\n  want: " << written(expected);
  }
}

TEST(FilterSettingsJson, UnreadableValuesFailTheWholeRecord) {
  const struct {
    const char* input;
    const char* named;  // the key the message must name
  } cases[] = {
      {R"({"promptTimeout":"30"})", "\"promptTimeout\""},
      {R"({"reAskInterval":true})", "\"reAskInterval\""},
      {R"({"defaultVerdict":"Allow"})", "\"defaultVerdict\""},
      {R"({"defaultVerdict":1})", "\"defaultVerdict\""},
      {R"({"verdictSchema":2.5})", "\"verdictSchema\""},
      {R"({"verdictSchema":"3"})", "\"verdictSchema\""},
      {R"({"verdictSchema":9223372036854775808})", "\"verdictSchema\""},
      {R"({"allowAppleSystem":1})", "\"allowAppleSystem\""},
      {R"({"networkCutoff":"true"})", "\"networkCutoff\""},
      {R"({"networkLock":0})", "\"networkLock\""},
      {R"({"killSwitchActive":[]})", "\"killSwitchActive\""},
      {R"({"vpnServerEndpoints":"10.0.0.1"})", "\"vpnServerEndpoints\""},
      {R"({"vpnServerEndpoints":["10.0.0.1",7]})", "\"vpnServerEndpoints[1]\""},
      {R"({"updateLockUntil":"2024-01-01T00:00:00Z"})", "\"updateLockUntil\""},
      {R"({"inspector":[]})", "\"inspector\""},
      {R"({"inspector":{"ports":[70000]}})", "\"inspector.ports[0]\""},
      {R"({"inspector":{"enabled":"yes"}})", "\"inspector.enabled\""},
      {R"({"inspector":{"rules":{}}})", "\"inspector.rules\""},
  };
  for (const auto& c : cases) {
    auto read = json::fromText<FilterSettings>(c.input);
    ASSERT_FALSE(read) << c.input;
    EXPECT_NE(read.error().message.find(c.named), std::string::npos) << c.input << ": " << read.error().message;
    EXPECT_EQ(read.error().message.back(), '.') << read.error().message;
  }
  EXPECT_FALSE(json::fromText<FilterSettings>("[]"));
  EXPECT_FALSE(json::fromText<FilterSettings>(R"({"verdictSchema":3)"));
}

TEST(FilterSettings, EqualityComparesSetsAsSetsAndEveryField) {
  auto a = json::fromText<FilterSettings>(R"({"verdictSchema":3,"vpnServerEndpoints":["a","b"],"vpnClients":[)"
                                          R"({"bundleIdentifier":"x.y","teamIdentifier":"T"},)"
                                          R"({"bundleIdentifier":"p.q","teamIdentifier":"T"}]})");
  auto b = json::fromText<FilterSettings>(R"({"verdictSchema":3,"vpnServerEndpoints":["b","a"],"vpnClients":[)"
                                          R"({"bundleIdentifier":"p.q","teamIdentifier":"T"},)"
                                          R"({"bundleIdentifier":"x.y","teamIdentifier":"T"}]})");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);

  const std::function<void(FilterSettings&)> changes[] = {
      [](FilterSettings& s) { s.networkLock = true; },
      [](FilterSettings& s) { s.travelMode = true; },
      [](FilterSettings& s) { s.promptTimeout = 30.5; },
      [](FilterSettings& s) { s.updateLockUntil = Date{0}; },
      [](FilterSettings& s) { s.crashResponseChoice = CrashResponseChoice::owner; },
      [](FilterSettings& s) { s.vpnServerEndpoints.insert("c"); },
      [](FilterSettings& s) {
        s.inspector.ports = {443, 80, 8080, 8443, 3000};
      },
  };
  for (const auto& change : changes) {
    FilterSettings changed = *a;
    change(changed);
    EXPECT_NE(changed, *a) << written(changed);
  }
}

TEST(FilterSettings, ChoosingCrashResponse) {
  const struct {
    CrashResponse current;
    CrashResponseChoice choice;
    CrashResponse chosen;
    bool answersCopy;
  } cases[] = {
      {CrashResponse::block, CrashResponseChoice::upgrade, CrashResponse::block, true},
      {CrashResponse::block, CrashResponseChoice::owner, CrashResponse::block, false},
      {CrashResponse::block, CrashResponseChoice::owner, CrashResponse::keepOpen, true},
      {CrashResponse::keepOpen, CrashResponseChoice::unset, CrashResponse::keepOpen, true},
      {CrashResponse::keepOpen, CrashResponseChoice::owner, CrashResponse::keepOpen, false},
  };
  for (const auto& c : cases) {
    FilterSettings s = populated();
    s.crashResponse = c.current;
    s.crashResponseChoice = c.choice;
    std::optional<FilterSettings> copy = s.choosingCrashResponse(c.chosen);
    ASSERT_EQ(copy.has_value(), c.answersCopy) << text(c.current) << " " << text(c.choice) << " " << text(c.chosen);
    if (!copy) continue;
    FilterSettings expected = s;
    expected.crashResponse = c.chosen;
    expected.crashResponseChoice = CrashResponseChoice::owner;
    EXPECT_EQ(*copy, expected);
  }
}

}  // namespace
}  // namespace corvane
