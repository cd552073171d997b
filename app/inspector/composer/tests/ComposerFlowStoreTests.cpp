// The store's flows against a loopback server: a login step's token is what the next step sends,
// each step's state shows while the run goes on, a failing check stops the run unless the flow
// goes on after failures, a stop ends the step in flight, the runs are kept (the newest 20) through
// a restart, and the flow file goes out and comes back without losing anything.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <future>

#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::processEventsUntil;
using testing::RecordingHttpServer;

bool answer(int client, std::string_view status, const std::string& body) {
  RecordingHttpServer::write(client, "HTTP/1.1 " + std::string(status) +
                                         "\r\nContent-Type: application/json\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  return false;
}

// "/login" gives a token, "/orders" wants it as a bearer token, "/slow" answers once the test
// lets it go (or the connection is closed), "/missing" is a 404.
struct ComposerFlowStoreTest : ::testing::Test {
  std::promise<void> slowReleased;
  std::shared_future<void> released = slowReleased.get_future().share();
  std::atomic<int> slowArrived{0};
  RecordingHttpServer server{[this](int client, const RecordingHttpServer::Request& r) {
    if (r.target == "/login") return answer(client, "200 OK", R"({"token":"tok-1"})");
    if (r.target == "/orders") {
      return r.header("Authorization") == "Bearer tok-1" ? answer(client, "200 OK", R"({"orders":[1,2]})")
                                                         : answer(client, "401 Unauthorized", "{}");
    }
    if (r.target == "/slow") {
      ++slowArrived;
      released.wait_for(std::chrono::seconds(20));
      return answer(client, "200 OK", "{}");
    }
    return answer(client, "404 Not Found", "{}");
  }};
  testing::TempFolder temp;
  fs::path folder = temp.path() / "composer";
  std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
  std::unique_ptr<ComposerStore> store = make(folder);
  ComposerRequest login;
  ComposerRequest orders;

  ~ComposerFlowStoreTest() override {
    slowReleased.set_value();
    store.reset();
  }

  std::unique_ptr<ComposerStore> make(const fs::path& at) {
    auto made = std::make_unique<ComposerStore>(ComposerStorage(at, nullptr), keyring);
    made->setTransport(std::make_shared<CurlComposerTransport>(
        CurlComposerTransport::Settings{temp.path() / "cookies.txt", std::nullopt}));
    made->loadIfNeeded();
    return made;
  }

  void SetUp() override {
    ComposerEnvironment environment = store->environments().front();
    environment.variables = {{Uuid::random(), "baseUrl", server.base(), true}};
    store->updateEnvironment(environment);
    store->setEnvironmentID(environment.id);
    login = saveNew("Log in", "POST", "/login");
    login.extractions = {*parseExtraction("token = body.token")};
    store->setDraft(login, login.id);
    store->saveDraft();
    orders = saveNew("Orders", "GET", "/orders");
    orders.auth.kind = ComposerAuthKind::bearer;
    store->setDraft(orders, orders.id);
    store->saveDraft();
    keyring->setSecret("{{token}}", orders.auth.secretRef);
  }

  ComposerRequest saveNew(const std::string& name, const std::string& method, const std::string& path) {
    ComposerRequest request;
    request.name = name;
    request.method = method;
    request.url = "{{baseUrl}}" + path;
    store->setDraft(request, std::nullopt);
    store->saveDraft();
    return request;
  }

  Uuid flowOf(const std::vector<Uuid>& requests) {
    store->newFlow("Checkout");
    const Uuid id = store->flows().back().id;
    for (const Uuid& request : requests) store->addStep(id, request);
    return id;
  }
  const ComposerFlow& flow(const Uuid& id) {
    return *std::find_if(store->flows().begin(), store->flows().end(),
                         [&](const ComposerFlow& f) { return f.id == id; });
  }
  bool finished() {
    return processEventsUntil([&] { return !store->isRunningFlow(); });
  }
  std::vector<FlowStepState> states(const FlowRunRecord& run) {
    std::vector<FlowStepState> out;
    for (const FlowStepRecord& record : run.steps) out.push_back(record.state);
    return out;
  }
};

TEST_F(ComposerFlowStoreTest, TheLoginsTokenIsWhatTheNextStepSendsAndEachStepShowsAsItEnds) {
  const Uuid id = flowOf({login.id, orders.id});
  std::vector<std::size_t> seen;
  QObject::connect(store.get(), &ComposerStore::liveRunChanged, [&] { seen.push_back(store->liveRun().size()); });
  store->runFlow(id);
  EXPECT_EQ(store->runningFlowID(), id);
  EXPECT_TRUE(store->liveRun().empty());
  ASSERT_TRUE(finished());

  // One record at a time, before the end puts them all in place.
  EXPECT_NE(std::find(seen.begin(), seen.end(), 1u), seen.end());
  const FlowRunRecord run = flow(id).runs.at(0);
  EXPECT_EQ(states(run), (std::vector{FlowStepState::passed, FlowStepState::passed}));
  EXPECT_EQ(run.environment, store->environments().front().name);
  EXPECT_EQ(run.steps[1].status, 200);
  EXPECT_EQ(run.steps[1].url, server.base() + "/orders");
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(store->liveRun().at(run.steps[0].stepID), run.steps[0]);
  ASSERT_EQ(store->saved().size(), 1u);
  EXPECT_EQ(store->saved()[0].name, "token");
  EXPECT_EQ(store->saved()[0].value, "tok-1");

  // The run and the token live on through a restart.
  store.reset();
  store = make(folder);
  ASSERT_EQ(flow(id).runs.size(), 1u);
  EXPECT_EQ(flow(id).runs[0].id, run.id);
  EXPECT_EQ(flow(id).runs[0].steps, run.steps);
  EXPECT_EQ(store->saved().at(0).value, "tok-1");
}

TEST_F(ComposerFlowStoreTest, AFailingCheckStopsTheRunUnlessTheFlowGoesOnAfterFailures) {
  // Orders before the login: no token yet, so its check fails.
  const Uuid id = flowOf({orders.id, login.id});
  ComposerFlow edited = flow(id);
  edited.steps[0].checks = {*parseCheck("status == 200")};
  store->updateFlow(edited);

  store->runFlow(id);
  ASSERT_TRUE(finished());
  const FlowRunRecord stopped = flow(id).runs.at(0);
  EXPECT_EQ(states(stopped), (std::vector{FlowStepState::failed, FlowStepState::skipped}));
  EXPECT_EQ(stopped.steps[0].checks.at(0).actual, "401");
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(store->saved().empty());

  edited = flow(id);
  edited.continueOnFailure = true;
  store->updateFlow(edited);
  store->runFlow(id);
  ASSERT_TRUE(finished());
  ASSERT_EQ(flow(id).runs.size(), 2u);
  EXPECT_EQ(states(flow(id).runs[0]), (std::vector{FlowStepState::failed, FlowStepState::passed}));
  EXPECT_EQ(flow(id).runs[1], stopped);
  EXPECT_EQ(store->saved().at(0).value, "tok-1");
}

TEST_F(ComposerFlowStoreTest, AStopEndsTheStepInFlightSkipsTheRestAndKeepsTheRun) {
  const ComposerRequest slow = saveNew("Slow", "GET", "/slow");
  const Uuid id = flowOf({login.id, slow.id, orders.id});
  const Uuid other = flowOf({login.id});
  store->runFlow(id);
  ASSERT_TRUE(processEventsUntil([&] { return slowArrived.load() == 1; }));
  ASSERT_TRUE(processEventsUntil([&] { return store->liveRun().size() == 1; }));

  // Only one flow runs at a time: this changes nothing.
  store->runFlow(other);
  EXPECT_EQ(store->runningFlowID(), id);
  EXPECT_EQ(store->liveRun().size(), 1u);

  store->stopFlow();
  ASSERT_TRUE(finished());
  const FlowRunRecord& run = flow(id).runs.at(0);
  EXPECT_EQ(states(run), (std::vector{FlowStepState::passed, FlowStepState::error, FlowStepState::skipped}));
  EXPECT_EQ(run.steps[1].error, "Cancelled");
  EXPECT_TRUE(flow(other).runs.empty());
  // The login's token was taken before the stop, and is kept.
  EXPECT_EQ(store->saved().at(0).value, "tok-1");
}

TEST_F(ComposerFlowStoreTest, TheFlowsOwnEnvironmentIsUsedAndOneThatIsGoneMeansNone) {
  const Uuid id = flowOf({login.id});
  ComposerFlow edited = flow(id);
  edited.environmentID = Uuid::random();
  store->updateFlow(edited);
  store->runFlow(id);
  ASSERT_TRUE(finished());
  const FlowStepRecord& step = flow(id).runs.at(0).steps.at(0);
  EXPECT_EQ(step.state, FlowStepState::error);
  EXPECT_EQ(step.url, "{{baseUrl}}/login");
  EXPECT_EQ(flow(id).runs[0].environment, std::nullopt);
  EXPECT_TRUE(server.requests().empty());

  // The collection's variables stand in when the flow names an environment without the value.
  store->addEnvironment("Empty");
  edited.environmentID = store->environments().back().id;
  store->updateFlow(edited);
  ComposerCollection collection = *store->collectionContaining(login.id);
  collection.variables = {{Uuid::random(), "baseUrl", server.base(), true}};
  store->updateCollection(collection);
  store->runFlow(id);
  ASSERT_TRUE(finished());
  EXPECT_EQ(flow(id).runs.at(0).steps.at(0).state, FlowStepState::passed);
  EXPECT_EQ(flow(id).runs[0].environment, "Empty");
}

TEST_F(ComposerFlowStoreTest, RunsAreCappedAtTwentyAndADeletedFlowLosesItsRun) {
  const Uuid empty = flowOf({});
  std::vector<Uuid> runIDs;
  for (int i = 0; i < 21; ++i) {
    store->runFlow(empty);
    ASSERT_TRUE(finished());
    runIDs.push_back(flow(empty).runs.front().id);
  }
  ASSERT_EQ(flow(empty).runs.size(), ComposerStore::flowRunLimit);
  EXPECT_TRUE(flow(empty).runs.front().passed());
  EXPECT_EQ(flow(empty).runs.front().id, runIDs.back());
  EXPECT_EQ(flow(empty).runs.back().id, runIDs[1]);

  const Uuid id = flowOf({login.id});
  store->runFlow(id);
  store->deleteFlow(id);
  ASSERT_TRUE(finished());
  EXPECT_EQ(store->flows().size(), 1u);
  EXPECT_EQ(store->selectedFlowID(), empty);
  store->deleteFlow(empty);
  EXPECT_TRUE(store->flows().empty());
  EXPECT_EQ(store->selectedFlowID(), std::nullopt);
}

TEST_F(ComposerFlowStoreTest, AnExportedFlowRunsFromItsOwnCopiesWhereTheRequestsAreUnknown) {
  const Uuid id = flowOf({login.id, orders.id});
  store->runFlow(id);
  ASSERT_TRUE(finished());
  const auto bytes = store->exportFlow(id);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(store->exportFlow(id), bytes);
  const auto file = json::parse(*bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->at("flow").at("runs").is_array() && file->at("flow").at("runs").empty());
  EXPECT_NE(bytes->find("\"url\" : \"{{baseUrl}}/login\""), std::string::npos);
  EXPECT_EQ(bytes->find("\\/"), std::string::npos);
  EXPECT_EQ(store->exportFlow(Uuid::random()), std::unexpected(std::string("The flow no longer exists.")));

  // Another Composer, without these collections: the steps keep only their copies.
  std::unique_ptr<ComposerStore> elsewhere = make(temp.path() / "elsewhere");
  ComposerEnvironment environment = elsewhere->environments().front();
  environment.variables = {{Uuid::random(), "baseUrl", server.base(), true}};
  elsewhere->updateEnvironment(environment);
  elsewhere->setEnvironmentID(environment.id);
  ASSERT_TRUE(elsewhere->importFlow(*bytes).has_value());
  ASSERT_TRUE(elsewhere->importFlow(*bytes).has_value());
  ASSERT_EQ(elsewhere->flows().size(), 2u);
  const ComposerFlow imported = elsewhere->flows().front();
  EXPECT_NE(imported.id, id);
  EXPECT_NE(elsewhere->flows()[1].id, imported.id);
  EXPECT_EQ(elsewhere->selectedFlowID(), elsewhere->flows()[1].id);
  EXPECT_EQ(imported.name, "Checkout");
  EXPECT_TRUE(imported.runs.empty());
  EXPECT_EQ(imported.steps[0].requestRef, std::nullopt);
  EXPECT_EQ(imported.steps[0].inlineRequest->url, "{{baseUrl}}/login");
  EXPECT_EQ(imported.steps[0].id, flow(id).steps[0].id);
  // Its environment is not known here either: it follows this Composer's own.
  ComposerFlow following = imported;
  following.environmentID.reset();
  elsewhere->updateFlow(following);
  elsewhere->runFlow(imported.id);
  ASSERT_TRUE(processEventsUntil([&] { return !elsewhere->isRunningFlow(); }));
  EXPECT_TRUE(elsewhere->flows().front().runs.at(0).steps.at(0).state == FlowStepState::passed);

  // Here the steps keep naming the saved requests.
  ASSERT_TRUE(store->importFlow(*bytes).has_value());
  EXPECT_EQ(store->flows().back().steps[1].requestRef, orders.id);
}

TEST_F(ComposerFlowStoreTest, AFileThatIsNoFlowFileIsRefusedWithWhatIsWrongAndNothingChanges) {
  const Uuid id = flowOf({login.id});
  const std::string good = *store->exportFlow(id);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> error;  // a piece of the sentence; none: imported
  };
  const std::vector<Case> cases = {
      {"not JSON", "name,url\nlogin,/login", ""},
      {"an array", "[]", "object"},
      {"no version", replaced("\"version\" : 1", "\"versio\" : 1"), "version"},
      {"a version that is text", replaced("\"version\" : 1", "\"version\" : \"1\""), "version"},
      {"a step without its id", replaced("\"id\" : \"" + flow(id).steps[0].id.text() + "\"", "\"x\" : 1"), "id"},
      {"no flow", "{\"format\":\"corvane.flow\",\"version\":1}", "flow"},
      {"another format", replaced("corvane.flow", "someone.else"), std::nullopt},
      {"version 2", replaced("\"version\" : 1", "\"version\" : 2"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = store->flows().size();
    const auto imported = store->importFlow(c.bytes);
    if (!c.error) {
      EXPECT_TRUE(imported.has_value()) << imported.error();
      EXPECT_EQ(store->flows().size(), before + 1);
      continue;
    }
    ASSERT_FALSE(imported.has_value());
    EXPECT_NE(imported.error().find(*c.error), std::string::npos) << imported.error();
    EXPECT_EQ(imported.error().back(), '.') << imported.error();
    EXPECT_EQ(store->flows().size(), before);
  }
}

TEST_F(ComposerFlowStoreTest, StepsAndEditsGoThroughTheStoreAndAnUnknownFlowChangesNothing) {
  const Uuid id = flowOf({login.id});
  QSignalSpy changed(store.get(), &ComposerStore::flowsChanged);
  ComposerFlow unknown = flow(id);
  unknown.id = Uuid::random();
  unknown.name = "Elsewhere";
  store->updateFlow(unknown);
  store->addStep(Uuid::random(), orders.id);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(flow(id).name, "Checkout");

  store->addStep(id, Uuid::random());
  ASSERT_EQ(flow(id).steps.size(), 2u);
  EXPECT_EQ(flow(id).steps[1].inlineRequest, std::nullopt);
  store->runFlow(id);
  ASSERT_TRUE(finished());
  const FlowStepRecord& missing = flow(id).runs.at(0).steps.at(1);
  EXPECT_EQ(missing.state, FlowStepState::error);
  EXPECT_EQ(missing.name, "Missing request");
  EXPECT_EQ(missing.error, "The request was deleted from the collection.");
}

}  // namespace
}  // namespace corvane
