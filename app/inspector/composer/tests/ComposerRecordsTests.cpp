// The Composer's records and their JSON form: the lenient request and row, the strict records
// inside and around them, the collection operations, flows and run records with their derived
// values, and the method rule with the recent custom methods.

#include <gtest/gtest.h>

#include <functional>

#include "corvane/app/inspector/composer/ComposerMethods.hpp"
#include "corvane/app/inspector/composer/ComposerRecords.hpp"

namespace corvane {
namespace {

using json::DateForm;

template <class T>
json::Result<T> read(const json::Value& value) {
  return json::from<T>(value, DateForm::iso8601);
}

template <class T>
json::Value write(const T& record) {
  return json::to(record, DateForm::iso8601);
}

json::Value bodyJSON() {
  return {{"kind", "none"},
          {"text", ""},
          {"rawContentType", "text/plain"},
          {"form", json::Value::array()},
          {"parts", json::Value::array()},
          {"graphQLQuery", ""},
          {"graphQLVariables", ""}};
}

TEST(ComposerRequestRecord, AnEmptyObjectReadsAsTheDefaultsOfAReadRequest) {
  const auto request = read<ComposerRequest>(json::Value::object());
  ASSERT_TRUE(request) << request.error().message;
  const auto other = read<ComposerRequest>(json::Value::object());
  EXPECT_NE(request->id, other->id);
  EXPECT_EQ(request->name, "Request");
  EXPECT_EQ(request->kind, ComposerRequestKind::http);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->url, "");
  EXPECT_TRUE(request->params.empty() && request->headers.empty() && request->checks.empty() &&
              request->extractions.empty());
  EXPECT_EQ(request->auth.kind, ComposerAuthKind::none);
  EXPECT_EQ(request->auth.headerName, "X-API-Key");
  EXPECT_TRUE(Uuid::parse(request->auth.secretRef));
  EXPECT_NE(request->auth.secretRef, other->auth.secretRef);
  EXPECT_EQ(request->body, (ComposerBody{}));
  EXPECT_EQ(request->options, (ComposerOptions{true, 30, false}));
  EXPECT_FALSE(request->captureSequence);
  // Null reads as missing for the lenient record.
  const auto nulls = read<ComposerRequest>({{"name", nullptr}, {"params", nullptr}, {"auth", nullptr}});
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->name, "Request");
}

TEST(ComposerRequestRecord, ANewRequestIsTheEditorsStartingDraft) {
  const ComposerRequest request;
  EXPECT_EQ(request.name, "New request");
  EXPECT_EQ(request.url, "{{baseUrl}}/");
  EXPECT_EQ(request.method, "GET");
  EXPECT_NE(request.auth.secretRef, ComposerRequest{}.auth.secretRef);
}

TEST(ComposerRequestRecord, AValuePresentButWrongFailsTheReadWithoutFallingBack) {
  const std::vector<std::pair<const char*, json::Value>> cases = {
      {"an unknown kind", {{"kind", "soap"}}},
      {"a kind in the wrong case", {{"kind", "HTTP"}}},
      {"auth without its secret reference",
       {{"auth", {{"kind", "none"}, {"username", ""}, {"headerName", "X-API-Key"}}}}},
      {"a body lacking its GraphQL variables",
       {{"body",
         [] {
           json::Value b = bodyJSON();
           b.erase("graphQLVariables");
           return b;
         }()}}},
      {"a time-out written as text",
       {{"options", {{"followRedirects", true}, {"timeout", "30"}, {"shareCookies", false}}}}},
      {"a malformed id", {{"id", "not-a-uuid"}}},
      {"a method of the wrong type", {{"method", 3}}},
      {"a null under a required key of auth",
       {{"auth", {{"kind", nullptr}, {"username", ""}, {"headerName", "X-API-Key"}, {"secretRef", "r"}}}}},
      {"a part without its enabled flag",
       {{"body",
         [] {
           json::Value b = bodyJSON();
           b["parts"] = json::Value::array({{{"id", Uuid::random().text()}, {"name", "a"}, {"value", ""}}});
           return b;
         }()}}},
      {"a check with an unknown operator",
       {{"checks", json::Value::array({{{"id", Uuid::random().text()},
                                        {"subject", "status"},
                                        {"op", "=~"},
                                        {"expected", "2"},
                                        {"enabled", true}}})}}},
      {"a fractional capture sequence", {{"captureSequence", 1.5}}},
  };
  for (const auto& [why, value] : cases) {
    SCOPED_TRACE(why);
    EXPECT_FALSE(read<ComposerRequest>(value));
  }
}

TEST(ComposerRequestRecord, AWholeRequestRoundTripsAndLeavesAbsentOptionalKeysOut) {
  ComposerRequest request;
  request.kind = ComposerRequestKind::graphql;
  request.method = "patch";
  request.params = {{Uuid::random(), "q", "a b", false}};
  request.headers = {{Uuid::random(), "X-Trace", "1", true}};
  request.auth.kind = ComposerAuthKind::apiKey;
  request.body.kind = ComposerBodyKind::multipart;
  request.body.parts = {ComposerPart{Uuid::random(), "file", "", "/tmp/a b.txt", "text/plain", true},
                        ComposerPart{Uuid::random(), "note", "hi", std::nullopt, std::nullopt, false}};
  request.checks = {ComposerCheck{Uuid::random(), "status", ComposerCheckOperator::lessOrEqual, "299", true}};
  request.extractions = {ComposerExtraction{Uuid::random(), "token", "body.token", true}};
  request.options = {false, 2.5, true};
  const json::Value written = write(request);
  EXPECT_FALSE(written.contains("captureSequence"));
  EXPECT_FALSE(written["body"]["parts"][1].contains("filePath"));
  EXPECT_FALSE(written["body"]["parts"][1].contains("contentType"));
  EXPECT_EQ(written["id"], request.id.text());
  EXPECT_EQ(written["checks"][0]["op"], "<=");
  EXPECT_EQ(written["auth"]["kind"], "apiKey");
  EXPECT_EQ(read<ComposerRequest>(written), request);

  request.captureSequence = 0;
  EXPECT_EQ(write(request)["captureSequence"], 0);
  EXPECT_EQ(read<ComposerRequest>(write(request)), request);
  // Unknown keys are ignored.
  json::Value extra = write(request);
  extra["future"] = {{"x", 1}};
  EXPECT_EQ(read<ComposerRequest>(extra), request);
}

TEST(ComposerRequestRecord, UuidsAreWrittenUpperCaseAndReadInEitherCase) {
  ComposerPair pair{Uuid::random(), "a", "b", true};
  const std::string text = write(pair)["id"];
  EXPECT_EQ(text, pair.id.text());
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower, text);
  EXPECT_EQ(read<ComposerPair>({{"id", lower}, {"name", "a"}, {"value", "b"}, {"enabled", true}}), pair);
}

TEST(ComposerPairRecord, MissingKeysTakeDefaultsAndPresentOnesMustHaveTheirForm) {
  const auto onlyName = read<ComposerPair>({{"name", "page"}});
  ASSERT_TRUE(onlyName);
  EXPECT_EQ(onlyName->name, "page");
  EXPECT_EQ(onlyName->value, "");
  EXPECT_TRUE(onlyName->enabled);
  const auto nulls = read<ComposerPair>({{"id", nullptr}, {"value", nullptr}, {"enabled", nullptr}});
  ASSERT_TRUE(nulls);
  EXPECT_TRUE(nulls->enabled);
  EXPECT_FALSE(read<ComposerPair>({{"enabled", "yes"}}));
  EXPECT_FALSE(read<ComposerPair>({{"id", "x"}}));
  EXPECT_FALSE(read<ComposerPair>(json::Value::array()));
}

TEST(ComposerCheckSummary, EachOperatorHasItsLine) {
  const std::vector<std::tuple<std::string, ComposerCheckOperator, std::string, std::string>> cases = {
      {"body.id", ComposerCheckOperator::exists, "ignored", "body.id exists"},
      {"body.name", ComposerCheckOperator::contains, "Ada", "body.name contains Ada"},
      {"status", ComposerCheckOperator::equals, "200", "status == 200"},
      {"time", ComposerCheckOperator::less, "500", "time < 500 ms"},
      {"duration", ComposerCheckOperator::less, "500", "duration < 500"},
      {"Time", ComposerCheckOperator::greaterOrEqual, "5", "Time >= 5"},
      {"code", ComposerCheckOperator::notEquals, "404", "code != 404"},
  };
  for (const auto& [subject, op, expected, summary] : cases) {
    EXPECT_EQ((ComposerCheck{Uuid::random(), subject, op, expected, true}.summary()), summary);
  }
}

TEST(ComposerMethodRule, TheTypedMethodIsTrimmedOfSpacesAndTabsAndMustBeAShortToken) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  PURGE\t", "PURGE"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::string(33, 'A'), std::nullopt},
      {std::string(32, 'A'), std::string(32, 'A')},
      {"GET /", std::nullopt},
      {"G\xC3\x89T", std::nullopt},
      {"M-SEARCH", "M-SEARCH"},
      {"patch", "patch"},
      {"GET\n", std::nullopt},
      {"!#$%&'*+-.^_`|~", "!#$%&'*+-.^_`|~"},
      {"A\"B", std::nullopt},
  };
  for (const auto& [typed, method] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(normalizedMethod(typed), method);
  }
}

TEST(ComposerMethodRule, RecentCustomMethodsKeepFiveValidOnesMostRecentFirst) {
  EXPECT_EQ(customMethods("PURGE  GET x/y LINK"), (std::vector<std::string>{"PURGE", "LINK"}));
  EXPECT_EQ(customMethods(""), std::vector<std::string>{});
  EXPECT_EQ(addingCustomMethod("LINK", "A B LINK C D"), "LINK A B C D");
  EXPECT_EQ(addingCustomMethod("E", "A B C D F"), "E A B C D");
  EXPECT_EQ(addingCustomMethod("GET", "A  B"), "A  B");
  EXPECT_EQ(addingCustomMethod("get", "A"), "get A");
  EXPECT_EQ(addingCustomMethod("X", "GET y/z X"), "X");
  const auto standard = standardMethods();
  EXPECT_EQ(std::vector<std::string_view>(standard.begin(), standard.end()),
            (std::vector<std::string_view>{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}));
}

ComposerRequest named(const std::string& name, Uuid id = Uuid::random()) {
  ComposerRequest request;
  request.id = id;
  request.name = name;
  return request;
}

TEST(ComposerCollectionRecord, RequestsAreListedReplacedRemovedAndFoundByFolder) {
  const Uuid shared = Uuid::random(), twice = Uuid::random(), nowhere = Uuid::random();
  ComposerCollection collection;
  collection.requests = {named("top", shared), named("alone")};
  collection.folders = {ComposerFolder{Uuid::random(), "Users", {named("in users", shared), named("t1", twice)}},
                        ComposerFolder{Uuid::random(), "Orders", {named("t2", twice)}},
                        ComposerFolder{Uuid::random(), "Empty", {}}};
  std::vector<std::string> names;
  for (const auto& r : collection.allRequests()) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"top", "alone", "in users", "t1", "t2"}));
  EXPECT_EQ(collection.folderName(shared), "Users");  // the top level is not searched
  EXPECT_EQ(collection.folderName(twice), "Users");
  EXPECT_EQ(collection.folderName(collection.requests[1].id), std::nullopt);

  ComposerCollection replaced = collection;
  EXPECT_TRUE(replaced.replace(named("new top", shared)));
  EXPECT_EQ(replaced.requests[0].name, "new top");
  EXPECT_EQ(replaced.folders[0].requests[0].name, "in users");
  EXPECT_TRUE(replaced.replace(named("new t", twice)));
  EXPECT_EQ(replaced.folders[0].requests[1].name, "new t");
  EXPECT_EQ(replaced.folders[1].requests[0].name, "t2");
  ComposerCollection unchanged = collection;
  EXPECT_FALSE(unchanged.replace(named("x", nowhere)));
  EXPECT_EQ(unchanged, collection);

  ComposerCollection removed = collection;
  removed.removeRequest(shared);
  removed.removeRequest(twice);
  EXPECT_EQ(removed.requests.size(), 1u);
  ASSERT_EQ(removed.folders.size(), 3u);
  EXPECT_TRUE(removed.folders[0].requests.empty() && removed.folders[1].requests.empty());
  removed.removeRequest(nowhere);
  EXPECT_EQ(removed.folders.size(), 3u);
  EXPECT_TRUE(ComposerCollection{}.allRequests().empty());

  ComposerCollection swapped = collection;
  std::swap(swapped.folders[0], swapped.folders[1]);
  EXPECT_NE(swapped, collection);
}

TEST(ComposerCollectionRecord, ReadsStrictlyAndDropsUnknownKeysOnTheNextWrite) {
  ComposerCollection collection;
  collection.name = "API";
  collection.variables = {{Uuid::random(), "host", "x", true}};
  collection.folders = {ComposerFolder{Uuid::random(), "F", {named("r")}}};
  json::Value written = write(collection);
  EXPECT_EQ(read<ComposerCollection>(written), collection);
  written["unknown"] = true;
  const auto withExtra = read<ComposerCollection>(written);
  ASSERT_TRUE(withExtra);
  EXPECT_FALSE(write(*withExtra).contains("unknown"));
  json::Value noFolders = written;
  noFolders.erase("folders");
  EXPECT_FALSE(read<ComposerCollection>(noFolders));
  json::Value stringFolders = written;
  stringFolders["folders"] = "none";
  EXPECT_FALSE(read<ComposerCollection>(stringFolders));
  json::Value folderWithoutName = written;
  folderWithoutName["folders"][0].erase("name");
  EXPECT_FALSE(read<ComposerCollection>(folderWithoutName));
}

TEST(ComposerHistoryRecord, AnEntryWithoutAnOutcomeLeavesItsOptionalKeysOut) {
  ComposerHistoryEntry entry{Uuid::random(), Date::fromUnix(1767225601.75), named("r"), "http://x/", {}, {}, {}};
  json::Value written = write(entry);
  EXPECT_EQ(written["date"], "2026-01-01T00:00:01Z");
  for (const char* key : {"status", "duration", "error"}) EXPECT_FALSE(written.contains(key)) << key;
  const auto back = read<ComposerHistoryEntry>(written);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->date, Date::fromUnix(1767225601));
  EXPECT_FALSE(back->status || back->duration || back->error);
  entry.status = 201;
  entry.duration = 0.25;
  entry.error = "timed out";
  entry.date = Date::fromUnix(1767225601);
  EXPECT_EQ(read<ComposerHistoryEntry>(write(entry)), entry);
  json::Value badDate = write(entry);
  badDate["date"] = "2026-01-01 00:00:01";
  EXPECT_FALSE(read<ComposerHistoryEntry>(badDate));
}

FlowStepRecord stepRecord(FlowStepState state, std::optional<double> duration) {
  FlowStepRecord record;
  record.stepID = Uuid::random();
  record.state = state;
  record.duration = duration;
  return record;
}

TEST(FlowRunRecordValues, PassedCountAndTotalDurationFollowTheStepStates) {
  struct Case {
    const char* why;
    std::vector<FlowStepRecord> steps;
    bool passed;
    std::size_t count;
    double total;
  };
  const std::vector<Case> cases = {
      {"no steps", {}, true, 0, 0},
      {"passed, failed, skipped",
       {stepRecord(FlowStepState::passed, 0.5), stepRecord(FlowStepState::failed, 0.25),
        stepRecord(FlowStepState::skipped, std::nullopt)},
       false,
       1,
       0.75},
      {"all passed, one without a duration",
       {stepRecord(FlowStepState::passed, 1), stepRecord(FlowStepState::passed, std::nullopt),
        stepRecord(FlowStepState::passed, 2)},
       true,
       3,
       3},
      {"an error step", {stepRecord(FlowStepState::error, std::nullopt)}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FlowRunRecord run;
    run.steps = c.steps;
    EXPECT_EQ(run.passed(), c.passed);
    EXPECT_EQ(run.passedCount(), c.count);
    EXPECT_DOUBLE_EQ(run.totalDuration(), c.total);
  }
}

TEST(FlowRecords, AFlowWithStepsAndRunsRoundTripsAndEachRequiredKeyIsRequired) {
  ComposerFlow flow;
  flow.name = "Login";
  FlowStep byRef{Uuid::random(), Uuid::random(), std::nullopt, {}, {}};
  FlowStep inlined{Uuid::random(),
                   std::nullopt,
                   named("inline"),
                   {ComposerCheck{Uuid::random(), "status", ComposerCheckOperator::equals, "200", true}},
                   {ComposerExtraction{Uuid::random(), "id", "body.id", true}}};
  FlowStep neither{Uuid::random(), std::nullopt, std::nullopt, {}, {}};
  flow.steps = {byRef, inlined, neither};
  FlowStepRecord record = stepRecord(FlowStepState::failed, 0.125);
  record.name = "inline";
  record.method = "GET";
  record.url = "http://x/";
  record.status = 500;
  record.checks = {CheckOutcome{"status == 200", false, "500"}, CheckOutcome{"body.a exists", false, std::nullopt}};
  record.saved = {{Uuid::random(), "id", "7", true}};
  record.responsePreview = "{}";
  record.responseHeaders = {{"Content-Type", "application/json"}};
  flow.runs = {FlowRunRecord{Uuid::random(), Date::fromUnix(1767225600), "staging", {record}}};
  const json::Value written = write(flow);
  EXPECT_EQ(written["steps"][1]["inline"]["name"], "inline");
  EXPECT_FALSE(written["steps"][2].contains("requestRef") || written["steps"][2].contains("inline"));
  EXPECT_FALSE(written["runs"][0]["steps"][0]["checks"][1].contains("actual"));
  EXPECT_FALSE(written.contains("collectionID") || written.contains("environmentID"));
  EXPECT_EQ(written["runs"][0]["steps"][0]["state"], "failed");
  EXPECT_EQ(read<ComposerFlow>(written), flow);

  const std::vector<std::pair<const char*, std::function<void(json::Value&)>>> breaks = {
      {"a step without checks", [](json::Value& v) { v["steps"][0].erase("checks"); }},
      {"a step without extractions", [](json::Value& v) { v["steps"][0].erase("extractions"); }},
      {"an unknown step state", [](json::Value& v) { v["runs"][0]["steps"][0]["state"] = "Passed"; }},
      {"no continueOnFailure", [](json::Value& v) { v.erase("continueOnFailure"); }},
      {"a run without its date", [](json::Value& v) { v["runs"][0].erase("date"); }},
      {"an outcome without passed", [](json::Value& v) { v["runs"][0]["steps"][0]["checks"][0].erase("passed"); }},
      {"a record without response headers", [](json::Value& v) { v["runs"][0]["steps"][0].erase("responseHeaders"); }},
      {"a status of the wrong type", [](json::Value& v) { v["runs"][0]["steps"][0]["status"] = "500"; }},
  };
  for (const auto& [why, change] : breaks) {
    SCOPED_TRACE(why);
    json::Value broken = written;
    change(broken);
    EXPECT_FALSE(read<ComposerFlow>(broken));
  }
  ComposerFlow laterRun = flow;
  laterRun.runs[0].date = laterRun.runs[0].date + 1;
  EXPECT_NE(laterRun, flow);
  EXPECT_EQ((CheckOutcome{"a", true, "b"}), (CheckOutcome{"a", true, "b"}));
}

TEST(ComposerEnvironmentRecord, DefaultsAreMadeAfreshWithTheSameContent) {
  const auto first = ComposerEnvironment::defaults(), second = ComposerEnvironment::defaults();
  ASSERT_EQ(first.size(), 3u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NE(first[i].id, second[i].id);
    EXPECT_EQ(first[i].name, second[i].name);
    ASSERT_EQ(first[i].variables.size(), 1u);
    EXPECT_EQ(first[i].variables[0].name, "baseUrl");
    EXPECT_EQ(first[i].variables[0].value, second[i].variables[0].value);
    EXPECT_TRUE(first[i].variables[0].enabled);
    EXPECT_NE(first[i].variables[0].value.back(), '/');
  }
  EXPECT_EQ(first[0].name, "local");
  EXPECT_EQ(first[0].variables[0].value, "http://localhost:3000");
}

}  // namespace
}  // namespace corvane
