// What the flow views say: the list's subtitle and result, the step's badge, tile and state chip,
// the checks line, the summary, the run rows and the proposed file name.

#include <gtest/gtest.h>

#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composerflows/FlowTexts.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane::flowtexts {
namespace {

FlowStepRecord record(FlowStepState state, std::optional<int> status = std::nullopt,
                      std::optional<double> duration = std::nullopt) {
  FlowStepRecord r;
  r.state = state;
  r.status = status;
  r.duration = duration;
  return r;
}

FlowRunRecord run(std::vector<FlowStepRecord> steps, std::optional<std::string> environment = std::nullopt) {
  FlowRunRecord r;
  r.date = Date::fromUnix(1'800'000'000.123);
  r.steps = std::move(steps);
  r.environment = std::move(environment);
  return r;
}

TEST(FlowTexts, TheListSaysStepsForEveryCountAndTheNewestRunsTimeAndResult) {
  ComposerFlow flow;
  flow.steps.resize(1);
  EXPECT_EQ(listSubtitle(flow), "1 steps");
  EXPECT_EQ(newestResult(flow), RunResult::none);
  flow.steps.resize(3);
  // The newest run failed though an older one passed: the square is red.
  flow.runs = {run({record(FlowStepState::passed), record(FlowStepState::failed)}),
               run({record(FlowStepState::passed)})};
  EXPECT_EQ(listSubtitle(flow), "3 steps, last " + InspectorFormat::clockTime(flow.runs[0].date));
  EXPECT_EQ(newestResult(flow), RunResult::failed);
  flow.runs.erase(flow.runs.begin());
  EXPECT_EQ(newestResult(flow), RunResult::passed);
  flow.runs = {run({})};
  EXPECT_EQ(newestResult(flow), RunResult::passed);
}

TEST(FlowTexts, BadgesFollowTheRequestsKindAndMethodExactly) {
  struct Case {
    ComposerRequestKind kind;
    std::string method;
    std::string badge;
  };
  const std::vector<Case> cases = {
      {ComposerRequestKind::http, "DELETE", "DEL"},  {ComposerRequestKind::http, "delete", "delete"},
      {ComposerRequestKind::http, "POST", "POST"},   {ComposerRequestKind::http, "GET", "GET"},
      {ComposerRequestKind::http, "PATCH", "PATCH"}, {ComposerRequestKind::graphql, "POST", "GQL"},
      {ComposerRequestKind::websocket, "GET", "WS"}, {ComposerRequestKind::grpc, "POST", "GRPC"},
  };
  for (const Case& c : cases) {
    ComposerRequest request;
    request.kind = c.kind;
    request.method = c.method;
    EXPECT_EQ(badge(&request), c.badge);
  }
  EXPECT_EQ(badge(nullptr), "?");
}

TEST(FlowTexts, TilesAndChipsFollowTheRecordsState) {
  struct Case {
    std::optional<FlowStepRecord> record;
    bool current;
    TileLook tile;
    bool progress;
    std::optional<std::string> chip;
    Tone tone;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true, TileLook::waiting, true, std::nullopt, Tone::Secondary},
      {std::nullopt, false, TileLook::waiting, false, std::nullopt, Tone::Secondary},
      {record(FlowStepState::passed, 201), false, TileLook::passed, false, "201", Tone::Success},
      {record(FlowStepState::failed, 404), false, TileLook::failed, false, "404", Tone::Red},
      {record(FlowStepState::failed), false, TileLook::failed, false, "-", Tone::Red},
      {record(FlowStepState::error), false, TileLook::failed, false, "error", Tone::Red},
      {record(FlowStepState::skipped), false, TileLook::skipped, false, "skipped", Tone::Secondary},
  };
  for (const Case& c : cases) {
    const FlowStepRecord* r = c.record ? &*c.record : nullptr;
    EXPECT_EQ(tileLook(r), c.tile);
    const StateIndicator indicator = stateIndicator(r, c.current);
    EXPECT_EQ(indicator.progress, c.progress);
    EXPECT_EQ(indicator.chip, c.chip);
    EXPECT_EQ(indicator.tone, c.tone);
  }
}

TEST(FlowTexts, TheChecksLineCountsOutcomesElseListsTheConfiguredChecks) {
  FlowStep step;
  ComposerRequest request;
  EXPECT_EQ(checksText(step, nullptr, nullptr), "status < 400");
  request.checks = {*parseCheck("status == 200")};
  request.checks.push_back(*parseCheck("body.id exists"));
  request.checks.back().enabled = false;
  step.checks = {*parseCheck("time < 500 ms")};
  EXPECT_EQ(checksText(step, &request, nullptr), "status == 200, time < 500 ms");

  FlowStepRecord made = record(FlowStepState::passed, 200);
  // A record without outcomes falls back to the configured checks.
  EXPECT_EQ(checksText(step, &request, &made), "status == 200, time < 500 ms");
  made.checks = {{"status == 200", true, "200"}, {"body.ok == true", true, "true"}, {"time < 500 ms", true, "12"}};
  EXPECT_EQ(checksText(step, &request, &made), "3 of 3 passed");
  made.checks[1].passed = false;
  EXPECT_EQ(checksText(step, &request, &made), "2 of 3 passed: body.ok == true");

  request.extractions = {*parseExtraction("token = body.token")};
  step.extractions = {*parseExtraction("id = body.id")};
  EXPECT_EQ(extractionText(step, &request), "token = body.token, id = body.id");
  step.extractions[0].enabled = false;
  EXPECT_EQ(extractionText(step, &request), "token = body.token");
  EXPECT_EQ(extractionText(FlowStep{}, nullptr), "");
}

TEST(FlowTexts, TheSummaryNamesTheCollectionTheEnvironmentAndTheNewestRun) {
  ComposerFlow flow;
  EXPECT_EQ(summary(std::nullopt, std::nullopt, false, flow), "environment none");
  EXPECT_EQ(summary("Shop", "Local", true, flow), "Shop  \u00B7  environment Local  \u00B7  running");
  flow.runs = {run({record(FlowStepState::passed, 200, 0.25), record(FlowStepState::failed, 500, 0.5),
                    record(FlowStepState::skipped)}),
               run({})};
  EXPECT_EQ(summary("Shop", "Local", false, flow), "Shop  \u00B7  environment Local  \u00B7  last run " +
                                                       InspectorFormat::clockTime(flow.runs[0].date) +
                                                       ", 1 of 3 passed in 750 ms");
  EXPECT_EQ(runDetail(flow.runs[0]), "1 of 3 passed, 750 ms");
  EXPECT_EQ(runDetail(run({record(FlowStepState::passed, 200, 1.5)}, "Staging")), "1 of 1 passed, 1.50 s, Staging");
}

TEST(FlowTexts, TheProposedFileNameIsSafeForAnyName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Checkout", "Checkout.flow.json"}, {"Log in/out: v2", "Log in out  v2.flow.json"},
      {"a//b", "a b.flow.json"},          {"", "export.flow.json"},
      {"/:*", "export.flow.json"},        {"Ünïcode \"quoted\"", "Ünïcode  quoted.flow.json"},
  };
  for (const auto& [name, proposed] : cases) EXPECT_EQ(proposedFileName(name), proposed) << name;
}

}  // namespace
}  // namespace corvane::flowtexts
