// The crash-watch records byte for byte, which inputs each one reads or refuses, the run marker's
// same-boot test and the application's wording.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {
namespace {

template <class T>
std::string written(const T& record) {
  auto text = json::toText(record);
  return text ? *text : "<" + text.error().message + ">";
}

const WatchdogIncident kHung{WatchdogIncident::Kind::appHung, Date{757382400.5}, true};
const WatchdogIncident kFilterCrash{WatchdogIncident::Kind::filterCrashed, Date{-12}, false};

AppWatch fullWatch() {
  return AppWatch{AppWatch::Phase::gone, Date{100}, Date{105.25}, Date{110}, true, false, {kHung, kFilterCrash}};
}

CrashWatchStatus fullStatus() {
  return CrashWatchStatus{CrashResponse::block, true, false, {kHung}, "1.4.2-812", Date{50.5}, true};
}

TEST(CrashWatchJson, ExactForms) {
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"incident", written(kHung), R"({"date":757382400.5,"kind":"appHung","locked":true})"},
      {"incident of a filter crash", written(kFilterCrash), R"({"date":-12.0,"kind":"filterCrashed","locked":false})"},
      {"incident of an app crash", written(WatchdogIncident{WatchdogIncident::Kind::appCrashed, Date{0}, false}),
       R"({"date":0.0,"kind":"appCrashed","locked":false})"},
      {"full watch", written(fullWatch()),
       R"({"blocking":true,"goneSince":105.25,"incidents":[{"date":757382400.5,"kind":"appHung","locked":true},)"
       R"({"date":-12.0,"kind":"filterCrashed","locked":false}],"lastSeen":100.0,"lastTick":110.0,)"
       R"("phase":"gone","restartGrace":false})"},
      {"fresh watch leaves out its dates", written(AppWatch{}),
       R"({"blocking":false,"incidents":[],"phase":"absent","restartGrace":false})"},
      {"quit watch with grace",
       written(AppWatch{AppWatch::Phase::quit, Date{1}, std::nullopt, std::nullopt, false, true, {}}),
       R"({"blocking":false,"incidents":[],"lastSeen":1.0,"phase":"quit","restartGrace":true})"},
      {"run marker", written(RunMarker{"812", Date{757380000}, Date{757382400.125}, true, std::nullopt}),
       R"({"bootTime":757380000.0,"build":"812","running":true,"started":757382400.125})"},
      {"run marker with boot id",
       written(RunMarker{"", Date::distantPast(), Date{3}, false, "4c1f6a56-0d55-4a3e-9b9a-3c5b8f0f7e21"}),
       R"({"bootId":"4c1f6a56-0d55-4a3e-9b9a-3c5b8f0f7e21","bootTime":-63114076800.0,"build":"","running":false,)"
       R"("started":3.0})"},
      {"status", written(fullStatus()),
       R"({"blocking":true,"filterBuild":"1.4.2-812","filterRunning":true,"filterStarted":50.5,)"
       R"("incidents":[{"date":757382400.5,"kind":"appHung","locked":true}],"response":"block","safeMode":false})"},
      {"status without the optional flags",
       written(CrashWatchStatus{CrashResponse::keepOpen, std::nullopt, true, {}, "", Date{0}, std::nullopt}),
       R"({"filterBuild":"","filterStarted":0.0,"incidents":[],"response":"keepOpen","safeMode":true})"},
      {"status reporting false flags",
       written(CrashWatchStatus{CrashResponse::keepOpen, false, false, {}, "7", Date{1}, false}),
       R"({"blocking":false,"filterBuild":"7","filterRunning":false,"filterStarted":1.0,"incidents":[],)"
       R"("response":"keepOpen","safeMode":false})"},
      {"status telling whether the scan passes",
       written(CrashWatchStatus{CrashResponse::keepOpen, std::nullopt, false, {}, "7", Date{1}, std::nullopt, true}),
       R"({"filterBuild":"7","filterStarted":1.0,"incidents":[],"lanScanPasses":true,"response":"keepOpen",)"
       R"("safeMode":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(CrashWatchJson, IsoDocumentsStillCarryNumericDates) {
  EXPECT_EQ(*json::toText(kHung, json::DateForm::iso8601), R"({"date":757382400.5,"kind":"appHung","locked":true})");
  auto back = json::fromText<AppWatch>(written(fullWatch()), json::DateForm::iso8601);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, fullWatch());
}

TEST(CrashWatchJson, RoundTripsGiveEqualRecords) {
  for (const AppWatch& w : {AppWatch{}, fullWatch()}) {
    auto back = json::fromText<AppWatch>(written(w));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, w);
  }
  for (const RunMarker& m :
       {RunMarker{"812", Date{1.5}, Date{2}, true, std::nullopt}, RunMarker{"812", Date{1.5}, Date{2}, false, "id"}}) {
    auto back = json::fromText<RunMarker>(written(m));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, m);
  }
  CrashWatchStatus partial = fullStatus();
  partial.blocking.reset();
  for (const CrashWatchStatus& s : {fullStatus(), partial}) {
    auto back = json::fromText<CrashWatchStatus>(written(s));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, s);
  }
}

enum class Record { incident, watch, marker, status };

bool reads(Record record, const char* text) {
  switch (record) {
    case Record::incident: return json::fromText<WatchdogIncident>(text).has_value();
    case Record::watch: return json::fromText<AppWatch>(text).has_value();
    case Record::marker: return json::fromText<RunMarker>(text).has_value();
    case Record::status: return json::fromText<CrashWatchStatus>(text).has_value();
  }
  return false;
}

TEST(CrashWatchJson, ReadingTable) {
  const struct {
    Record record;
    const char* input;
    bool reads;
  } cases[] = {
      {Record::incident, "{}", false},
      {Record::incident, R"({"kind":"appHung","date":1,"locked":false,"extra":[]})", true},
      {Record::incident, R"({"kind":"appHung","date":1})", false},
      {Record::incident, R"({"kind":"appHung","date":1,"locked":null})", false},
      {Record::incident, R"({"kind":"AppHung","date":1,"locked":false})", false},
      {Record::incident, R"({"kind":"appFroze","date":1,"locked":false})", false},
      {Record::incident, R"({"kind":"appHung","date":"1","locked":false})", false},
      {Record::incident, R"({"kind":"appHung","date":1,"locked":0})", false},

      {Record::watch, "{}", true},
      {Record::watch,
       R"({"phase":null,"lastSeen":null,"goneSince":null,"lastTick":null,"blocking":null,)"
       R"("restartGrace":null,"incidents":null})",
       true},
      {Record::watch, R"({"phase":"hung","lastTick":12.5,"future":true})", true},
      {Record::watch, R"({"phase":"sleeping"})", false},
      {Record::watch, R"({"phase":3})", false},
      {Record::watch, R"({"lastSeen":"2024-01-01T00:00:00Z"})", false},
      {Record::watch, R"({"blocking":"false"})", false},
      {Record::watch, R"({"incidents":{}})", false},
      {Record::watch, R"({"incidents":[{"kind":"appHung","date":1}]})", false},
      {Record::watch, R"([])", false},

      {Record::marker, "{}", false},
      {Record::marker, R"({"build":"1","bootTime":1,"started":2,"running":true})", true},
      {Record::marker, R"({"build":"1","bootTime":1,"started":2,"running":true,"bootId":null})", true},
      {Record::marker, R"({"build":"1","bootTime":1,"started":2})", false},
      {Record::marker, R"({"build":1,"bootTime":1,"started":2,"running":true})", false},
      {Record::marker, R"({"build":"1","bootTime":null,"started":2,"running":true})", false},
      {Record::marker, R"({"build":"1","bootTime":1,"started":2,"running":true,"bootId":7})", false},

      {Record::status, "{}", false},
      {Record::status, R"({"response":"block","safeMode":false,"incidents":[],"filterBuild":"1","filterStarted":0})",
       true},
      {Record::status,
       R"({"response":"block","blocking":null,"safeMode":false,"incidents":[],"filterBuild":"1",)"
       R"("filterStarted":0,"filterRunning":null})",
       true},
      {Record::status, R"({"response":"block","incidents":[],"filterBuild":"1","filterStarted":0})", false},
      {Record::status, R"({"safeMode":false,"incidents":[],"filterBuild":"1","filterStarted":0})", false},
      {Record::status, R"({"response":"explode","safeMode":false,"incidents":[],"filterBuild":"1","filterStarted":0})",
       false},
      {Record::status, R"({"response":"block","safeMode":false,"filterBuild":"1","filterStarted":0})", false},
      {Record::status, R"({"response":"block","safeMode":false,"incidents":[],"filterStarted":0})", false},
      {Record::status, R"({"response":"block","safeMode":false,"incidents":[],"filterBuild":"1"})", false},
      {Record::status,
       R"({"response":"block","safeMode":false,"incidents":[],"filterBuild":"1","filterStarted":0,)"
       R"("blocking":"yes"})",
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reads(c.record, c.input), c.reads) << static_cast<int>(c.record) << " " << c.input;
}

TEST(CrashWatchJson, TolerantReadsGiveTheirDefaults) {
  auto empty = json::fromText<AppWatch>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, AppWatch{});

  auto hung = json::fromText<AppWatch>(R"({"phase":"hung","lastTick":12.5,"blocking":true})");
  ASSERT_TRUE(hung);
  EXPECT_EQ(*hung, (AppWatch{AppWatch::Phase::hung, std::nullopt, std::nullopt, Date{12.5}, true, false, {}}));

  auto status = json::fromText<CrashWatchStatus>(
      R"({"response":"keepOpen","safeMode":true,"incidents":[{"kind":"appCrashed","date":4,"locked":true}],)"
      R"("filterBuild":"9","filterStarted":3})");
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (CrashWatchStatus{CrashResponse::keepOpen,
                                       std::nullopt,
                                       true,
                                       {WatchdogIncident{WatchdogIncident::Kind::appCrashed, Date{4}, true}},
                                       "9",
                                       Date{3},
                                       std::nullopt}));

  auto bad = json::fromText<AppWatch>(R"({"phase":"sleeping"})");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("\"phase\""), std::string::npos) << bad.error().message;
}

TEST(CrashWatch, EqualityCoversEveryField) {
  const std::function<void(AppWatch&)> changes[] = {
      [](AppWatch& w) { w.phase = AppWatch::Phase::crashed; },
      [](AppWatch& w) { w.lastSeen.reset(); },
      [](AppWatch& w) { w.goneSince = Date{105.5}; },
      [](AppWatch& w) { w.lastTick.reset(); },
      [](AppWatch& w) { w.blocking = false; },
      [](AppWatch& w) { w.restartGrace = true; },
      [](AppWatch& w) { w.incidents[1].locked = true; },
      [](AppWatch& w) { std::swap(w.incidents[0], w.incidents[1]); },
  };
  for (const auto& change : changes) {
    AppWatch w = fullWatch();
    change(w);
    EXPECT_NE(w, fullWatch()) << written(w);
  }
}

TEST(RunMarker, SameBootTable) {
  const Date boot{757380000};
  const struct {
    const char* name;
    RunMarker marker;
    BootTime current;
    bool same;
  } cases[] = {
      {"same moment", {"1", boot, {}, true, {}}, {boot, {}}, true},
      {"1.9 s later", {"1", boot, {}, true, {}}, {boot + 1.9, {}}, true},
      {"1.9 s earlier", {"1", boot, {}, true, {}}, {boot - 1.9, {}}, true},
      {"2 s apart", {"1", boot, {}, true, {}}, {boot + 2, {}}, false},
      {"3 s apart", {"1", boot, {}, true, {}}, {boot - 3, {}}, false},
      {"both unreadable", {"1", Date::distantPast(), {}, true, {}}, {std::nullopt, {}}, true},
      {"now unreadable", {"1", boot, {}, true, {}}, {std::nullopt, {}}, false},
      {"same id, drifted moment", {"1", boot, {}, true, "a"}, {boot + 30, "a"}, true},
      {"other id, same moment", {"1", boot, {}, true, "a"}, {boot, "b"}, false},
      {"id only in the marker", {"1", boot, {}, true, "a"}, {boot + 1, {}}, true},
      {"id only now", {"1", boot, {}, true, {}}, {boot + 5, "a"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.marker.isSameBoot(c.current), c.same) << c.name;
}

TEST(RunMarker, MakeRecordsTheBootAsRead) {
  const RunMarker read = RunMarker::make("812", BootTime{Date{10}, "abc"}, Date{20}, true);
  EXPECT_EQ(read, (RunMarker{"812", Date{10}, Date{20}, true, "abc"}));
  const RunMarker unreadable = RunMarker::make("812", BootTime{}, Date{20}, false);
  EXPECT_EQ(unreadable, (RunMarker{"812", Date::distantPast(), Date{20}, false, std::nullopt}));
  EXPECT_TRUE(unreadable.isSameBoot(BootTime{}));
}

TEST(CrashWatchWording, CaseTextsLabelsAndNotice) {
  EXPECT_EQ(text(CrashResponse::keepOpen), "keepOpen");
  EXPECT_EQ(parseCrashResponse("block"), CrashResponse::block);
  EXPECT_EQ(parseCrashResponse("keepopen"), std::nullopt);
  EXPECT_EQ(parseCrashResponseChoice("upgrade"), CrashResponseChoice::upgrade);
  EXPECT_EQ(text(CrashResponseChoice::owner), "owner");
  EXPECT_EQ(label(CrashResponse::keepOpen), "Keep the network working");
  EXPECT_EQ(label(CrashResponse::block), "Block everything until Corvane is back");

  const std::string before =
      "Before this version, apps Corvane would ask about were let through while the Corvane app was not running. "
      "Any program could close Corvane to get that. Now they are blocked until Corvane is back. ";
  const std::string after = "\n\nYou can choose between the two in Settings, General, If Corvane stops working.";
  EXPECT_EQ(
      upgradeNoticeText(CrashResponse::keepOpen),
      before + "Your setting is Keep the network working: apps with a rule keep working as their rule says." + after);
  EXPECT_EQ(upgradeNoticeText(CrashResponse::block),
            before +
                "Your setting is Block everything until Corvane is back. The block now lasts until Corvane runs "
                "again, with no time limit, also after repeated crashes. If Corvane will not start, turn protection "
                "off: run sudo /usr/libexec/corvane/corvane-filter-switch off in a terminal." +
                after);
}

}  // namespace
}  // namespace corvane
