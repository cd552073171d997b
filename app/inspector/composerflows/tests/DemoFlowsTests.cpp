// Demo mode's flows: their runs are the runner's own records against the recorded answers, the
// store is seeded once, and the held order keeps a run on its step until it is stopped.

#include <gtest/gtest.h>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composerflows/DemoFlows.hpp"

namespace corvane {
namespace {

using testing::processEventsUntil;

TEST(DemoFlows, TheCheckoutsRunsAreRealRecordsAndTheStoreIsSeededOnce) {
  testing::TempFolder temp;
  ComposerStore store(ComposerStorage(temp.path() / "composer", nullptr), std::make_shared<MemorySecretStore>());
  const Date now = Date::fromUnix(1'800'000'000);
  addDemoFlows(store, now);
  ASSERT_EQ(store.flows().size(), 3u);
  const ComposerFlow& checkout = store.flows()[0];
  EXPECT_EQ(store.selectedFlowID(), checkout.id);
  ASSERT_EQ(checkout.runs.size(), 3u);
  const FlowRunRecord& newest = checkout.runs[0];
  EXPECT_TRUE(newest.passed());
  EXPECT_EQ(newest.date, now - 540);
  // The login's token went on to the cart, whose bearer header it filled.
  EXPECT_EQ(newest.steps[0].saved.at(0).name, "token");
  EXPECT_EQ(newest.steps[2].status, 201);
  EXPECT_EQ(newest.steps[2].saved.at(0).value, "ord_8841");
  const FlowRunRecord& failed = checkout.runs[1];
  EXPECT_FALSE(failed.passed());
  EXPECT_EQ(failed.steps[2].state, FlowStepState::failed);
  EXPECT_EQ(failed.steps[2].status, 409);
  EXPECT_TRUE(store.flows()[2].runs.empty());

  addDemoFlows(store, now);
  EXPECT_EQ(store.flows().size(), 3u);

  // The screenshots' store starts from the demo's flows whatever an earlier session left.
  store.newFlow("Left over");
  addDemoFlows(store, now, true);
  ASSERT_EQ(store.flows().size(), 3u);
  EXPECT_EQ(store.flows()[0].name, "Checkout");
  EXPECT_EQ(store.selectedFlowID(), store.flows()[0].id);
}

TEST(DemoFlows, AHeldOrderWaitsUntilTheRunIsStopped) {
  testing::TempFolder temp;
  ComposerStore store(ComposerStorage(temp.path() / "composer", nullptr), std::make_shared<MemorySecretStore>());
  store.setTransport(std::make_shared<DemoFlowTransport>(false, true));
  addDemoFlows(store, Date::fromUnix(1'800'000'000));
  const ComposerFlow checkout = store.flows()[0];
  store.runFlow(checkout.id);
  ASSERT_TRUE(processEventsUntil([&] { return store.liveRun().size() == 2; }));
  EXPECT_TRUE(store.isRunningFlow());
  store.stopFlow();
  ASSERT_TRUE(processEventsUntil([&] { return !store.isRunningFlow(); }));
  const FlowRunRecord& run = store.flows()[0].runs.at(0);
  EXPECT_EQ(run.steps[2].state, FlowStepState::error);
  EXPECT_EQ(run.steps[2].error, "Cancelled");
}

}  // namespace
}  // namespace corvane
