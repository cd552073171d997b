// The filter's client against a fake filter service, on a manual clock: the connection's thread
// hands over through the manual scheduler, which each test runs.

#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/protocol/FilterServiceClient.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "FakeFilterServer.hpp"
#include "TempFolder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeFilterServer;
using testing::TempFolder;
using Kind = FilterServiceClient::Note::Kind;

constexpr const char* service = "test.filter";

struct Harness {
  explicit Harness(std::vector<std::string> names = {service}, XPCClientRole role = XPCClientRole::app,
                   bool registers = true) {
    ::setenv("CORVANE_RUN_DIR", (folder.path() / "run").c_str(), 1);
    server = std::make_unique<FakeFilterServer>(service);
    FilterServiceClient::Settings settings;
    settings.role = role;
    settings.serviceNames = std::move(names);
    settings.serverPolicy = IpcPeerPolicy{{::getuid()}, {}, false};
    settings.scheduler = scheduler;
    settings.registers = registers;
    FilterServiceClient::Handlers handlers;
    handlers.state = [this](FilterLinkState state) { states.push_back(state); };
    handlers.note = [this](const FilterServiceClient::Note& note) { notes.push_back(note); };
    handlers.flow = [this](FlowEvent flow) { flows.push_back(flow.remote.port); };
    handlers.rulesChanged = [this](std::vector<Rule> rules) { ruleCounts.push_back(rules.size()); };
    client = std::make_unique<FilterServiceClient>(std::move(settings), std::move(handlers));
  }
  ~Harness() {
    client.reset();
    ::unsetenv("CORVANE_RUN_DIR");
  }

  // Runs the main thread's hand-overs until `done` holds.
  bool pump(const std::function<bool()>& done) { return testing::pumpUntil(*scheduler, done); }
  bool connect() {
    if (!server->listen()) return false;
    client->start();
    return pump([&] { return client->isRegistered(); });
  }
  std::vector<FilterServiceClient::Duration> waits() const {
    std::vector<FilterServiceClient::Duration> out;
    for (const auto& note : notes) {
      if (note.kind == Kind::waiting) out.push_back(note.delay);
    }
    return out;
  }

  TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::unique_ptr<FakeFilterServer> server;
  std::vector<FilterLinkState> states;
  std::vector<FilterServiceClient::Note> notes;
  std::vector<int> flows;
  std::vector<std::size_t> ruleCounts;
  std::unique_ptr<FilterServiceClient> client;
};

// One request: its selector and time-out, a reply the filter may give, what the call delivers as
// text ("answered:<value>" or "neutral:<value>"), and the neutral text.
struct RequestCase {
  const char* name;
  const char* method;
  json::Value goodReply;
  const char* good;
  const char* neutral;
  std::function<void(FilterServiceClient&, std::vector<std::string>&)> call;
};

template <class T>
FilterServiceClient::Done<T> record(std::vector<std::string>& into, std::function<std::string(const T&)> show) {
  return [&into, show](FilterReply<T> reply) {
    into.push_back(std::string(reply.answered ? "answered:" : "neutral:") + show(reply.value));
  };
}

std::string yesNo(const bool& value) { return value ? "true" : "false"; }

std::vector<RequestCase> requestCases() {
  FilterSettings settings;
  settings.promptTimeout = 61;
  CrashWatchStatus status;
  status.filterBuild = "77";
  const auto t = 3000ms;
  return {
      {"rules", "fetchRulesWithReply:", json::Value::array(), "answered:0", "neutral:0",
       [t](FilterServiceClient& c, std::vector<std::string>& out) {
         c.fetchRules(t, record<std::vector<Rule>>(out, [](const auto& r) { return std::to_string(r.size()); }));
       }},
      {"settings", "fetchSettingsWithReply:", json::to(settings), "answered:61", "neutral:none",
       [t](FilterServiceClient& c, std::vector<std::string>& out) {
         c.fetchSettings(t, record<std::optional<FilterSettings>>(out, [](const auto& s) {
                           return s ? std::to_string(static_cast<int>(s->promptTimeout)) : std::string("none");
                         }));
       }},
      {"version", "fetchFilterVersionWithReply:", json::Value("4.1"), "answered:4.1", "neutral:",
       [t](FilterServiceClient& c, std::vector<std::string>& out) {
         c.fetchFilterVersion(t, record<std::string>(out, [](const std::string& v) { return v; }));
       }},
      {"check-in", "appCheckInWithReply:", json::to(status), "answered:77", "neutral:none",
       [t](FilterServiceClient& c, std::vector<std::string>& out) {
         c.appCheckIn(t, record<std::optional<CrashWatchStatus>>(
                             out, [](const auto& s) { return s ? s->filterBuild : std::string("none"); }));
       }},
      {"blocklist index", "updateBlocklistIndex:sha256:withReply:", json::Value(12), "answered:12", "neutral:-1",
       [t](FilterServiceClient& c, std::vector<std::string>& out) {
         const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
         c.updateBlocklistIndex(file, "abc", t,
                                record<std::int64_t>(out, [](const auto& n) { return std::to_string(n); }));
         ::close(file);
       }},
      {"rules update", "updateRules:withReply:", json::Value(true), "answered:true", "neutral:false",
       [t](FilterServiceClient& c, std::vector<std::string>& out) { c.updateRules({}, t, record<bool>(out, yesNo)); }},
      {"Inspector CA", "inspectorCA:withReply:", json::Value::object({{"state", "trusted"}}), "answered:trusted",
       "neutral:none",
       [t](FilterServiceClient& c, std::vector<std::string>& out) {
         c.inspectorCA("status", t, record<FilterServiceClient::InspectorRecord>(out, [](const auto& r) {
                         return r ? (*r)["state"].template get<std::string>() : std::string("none");
                       }));
       }},
  };
}

TEST(FilterServiceClient, EachRequestDecodesItsReplyAndAnswersItsNeutralValueForSilenceOtherShapesAndNoConnection) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    Harness h;
    std::vector<std::string> delivered;
    c.call(*h.client, delivered);  // no connection: at once, nothing sent
    EXPECT_EQ(delivered, std::vector<std::string>{c.neutral});
    ASSERT_TRUE(h.connect());

    h.server->answer(c.method, c.goodReply);
    delivered.clear();
    c.call(*h.client, delivered);
    ASSERT_TRUE(h.pump([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<std::string>{c.good});

    // Valid JSON of another shape is no answer.
    h.server->answer(c.method, c.goodReply.is_object() ? json::Value::array({1, 2}) : json::Value::object());
    delivered.clear();
    c.call(*h.client, delivered);
    ASSERT_TRUE(h.pump([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<std::string>{c.neutral});

    // Silence: the neutral value exactly at the time-out, and a late reply changes nothing.
    h.server->silence(c.method);
    delivered.clear();
    c.call(*h.client, delivered);
    ASSERT_TRUE(h.pump([&] { return h.server->heldRequest(c.method).has_value(); }));
    h.scheduler->advance(3000ms - 1ms);
    EXPECT_TRUE(delivered.empty());
    h.scheduler->advance(1ms);
    EXPECT_EQ(delivered, std::vector<std::string>{c.neutral});
    h.server->reply(*h.server->heldRequest(c.method), c.goodReply);
    // A marker behind the late reply: once its answer is handed over, so was the late reply.
    bool marked = false;
    h.client->fetchInspectorRuleState(1s, [&](FilterReply<FilterServiceClient::InspectorRecord>) { marked = true; });
    ASSERT_TRUE(h.pump([&] { return marked; }));
    h.scheduler->advance(1s);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(h.server->count(c.method), 3u);
  }
}

TEST(FilterServiceClient, ARequestOfAnotherRoleIsNeitherSentNorAnsweredOtherThanNeutrally) {
  Harness h({service}, XPCClientRole::cli);
  ASSERT_TRUE(h.connect());
  std::vector<std::string> delivered;
  h.client->updateRules({}, 1s, record<bool>(delivered, yesNo));
  h.client->fetchFilterVersion(1s, record<std::string>(delivered, [](const std::string& v) { return v; }));
  ASSERT_TRUE(h.pump([&] { return delivered.size() == 2; }));
  EXPECT_EQ(delivered, (std::vector<std::string>{"neutral:false", "answered:7"}));
  EXPECT_EQ(h.server->count("updateRules:withReply:"), 0u);
}

TEST(FilterServiceClient, RetriesAfterOneTwoFourEightSixteenThenEveryThirtySecondsAndFromOneAfterRegistering) {
  Harness h;
  h.client->start();  // nobody listens yet
  ASSERT_TRUE(h.pump([&] { return h.client->isRetryPending(); }));
  std::uint64_t generation = h.client->generation();
  for (const auto delay : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
    SCOPED_TRACE(delay.count());
    h.scheduler->advance(delay - 1ms);
    h.scheduler->runPending();
    EXPECT_EQ(h.client->generation(), generation) << "no attempt before the delay passed";
    h.scheduler->advance(1ms);
    ASSERT_TRUE(h.pump([&] { return h.client->isRetryPending(); }));
    EXPECT_EQ(h.client->generation(), generation + 1) << "one attempt exactly at the delay";
    generation = h.client->generation();
  }
  using D = FilterServiceClient::Duration;
  EXPECT_EQ(h.waits(), (std::vector<D>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}));

  ASSERT_TRUE(h.server->listen());
  h.scheduler->advance(30s);
  ASSERT_TRUE(h.pump([&] { return h.client->isRegistered(); }));
  EXPECT_EQ(h.client->nextDelay(), 1000ms);
  h.server->dropConnections();
  ASSERT_TRUE(h.pump([&] { return h.client->isRetryPending(); }));
  EXPECT_EQ(h.waits().back(), D{1s});
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.client->isRegistered(); }));
}

TEST(FilterServiceClient, TheStateSaysWhyTheFilterCannotBeReachedOnceForEachReason) {
  Harness h({"test.filter.2", service});
  h.client->start();
  ASSERT_TRUE(h.pump([&] { return h.client->isRetryPending(); }));
  // Both names tried, the second at once.
  EXPECT_EQ(h.client->generation(), 2u);
  EXPECT_EQ(h.states, (std::vector<FilterLinkState>{FilterLinkState::connecting, FilterLinkState::noSocket}));

  h.scheduler->advance(1s);  // still nothing there: the same reason, not said again
  ASSERT_TRUE(h.pump([&] { return h.client->generation() == 4 && h.client->isRetryPending(); }));
  EXPECT_EQ(h.states.size(), 2u);

  // A socket nobody answers on is another reason; so is a refused registration.
  const std::filesystem::path stale = h.client->sockets().front();
  std::filesystem::create_directories(stale.parent_path());
  ::chmod(stale.parent_path().c_str(), 0755);
  std::ofstream(stale) << "";
  h.scheduler->advance(2s);
  ASSERT_TRUE(h.pump([&] { return h.client->generation() == 6 && h.client->isRetryPending(); }));
  EXPECT_EQ(h.states.back(), FilterLinkState::unreachable);
  std::filesystem::remove(stale);

  h.server->answer("registerWithReply:", json::Value(false));
  ASSERT_TRUE(h.server->listen());
  h.scheduler->advance(4s);
  ASSERT_TRUE(h.pump([&] { return h.server->registrations() == 1 && h.client->isRetryPending(); }));
  EXPECT_FALSE(h.client->hasConnection());
  EXPECT_EQ(h.states.back(), FilterLinkState::unreachable);

  h.server->answer("registerWithReply:", json::Value(true));
  h.scheduler->advance(8s);
  ASSERT_TRUE(h.pump([&] { return h.client->isRegistered(); }));
  EXPECT_EQ(h.client->serviceIndex(), 1u);
  h.server->stop();
  ASSERT_TRUE(h.pump([&] { return h.client->isRetryPending(); }));
  h.scheduler->advance(1s);
  ASSERT_TRUE(h.pump([&] { return h.states.back() == FilterLinkState::noSocket; }));
  const std::vector<FilterLinkState> expected{FilterLinkState::connecting,  FilterLinkState::noSocket,
                                              FilterLinkState::unreachable, FilterLinkState::up,
                                              FilterLinkState::lost,        FilterLinkState::noSocket};
  EXPECT_EQ(h.states, expected);
}

// A one-shot command's link: the filter is checked by a settings fetch and never hears a
// registration, so it never counts the command among its monitors.
TEST(FilterServiceClient, ALinkThatDoesNotRegisterIsUpOnceTheSettingsFetchIsAnswered) {
  Harness h({"test.filter.2", service}, XPCClientRole::cli, false);
  h.server->answer("fetchSettingsWithReply:", json::to(FilterSettings{}));
  ASSERT_TRUE(h.connect());
  EXPECT_EQ(h.states.back(), FilterLinkState::up);
  EXPECT_EQ(h.server->registrations(), 0);
  EXPECT_EQ(h.server->methods(), std::vector<std::string>{"fetchSettingsWithReply:"});
  EXPECT_EQ(h.client->serviceIndex(), 1u);

  h.server->answer("inspectorCA:withReply:", json::Value({{"state", "missing"}}));
  std::vector<std::string> delivered;
  h.client->inspectorCA("status", 5s, record<FilterServiceClient::InspectorRecord>(delivered, [](const auto& v) {
                          return v ? v->dump() : std::string("none");
                        }));
  ASSERT_TRUE(h.pump([&] { return !delivered.empty(); }));
  EXPECT_EQ(delivered, std::vector<std::string>{R"(answered:{"state":"missing"})"});
  EXPECT_EQ(h.server->registrations(), 0);

  // A filter that takes the connection and does not answer the fetch is unreachable, as one that
  // does not answer the registration is.
  h.server->silence("fetchSettingsWithReply:");
  h.client->reconnect();
  ASSERT_TRUE(h.pump([&] { return h.server->count("fetchSettingsWithReply:") == 2; }));
  h.scheduler->advance(10s);
  ASSERT_TRUE(h.pump([&] { return h.client->isRetryPending(); }));
  EXPECT_FALSE(h.client->hasConnection());
  EXPECT_EQ(h.states.back(), FilterLinkState::unreachable);
  EXPECT_EQ(h.server->registrations(), 0);
}

TEST(FilterServiceClient, EventsArriveDecodedAndNothingOfAReplacedConnectionIsDelivered) {
  Harness h;
  h.server->silence("fetchFilterVersionWithReply:");
  ASSERT_TRUE(h.connect());
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.remote.port = 443;
  h.server->push("flowEvent:", json::to(flow));
  h.server->push("flowEvent:", json::Value::object());  // does not decode: dropped
  h.server->push("rulesChanged:", json::Value::array());
  ASSERT_TRUE(h.pump([&] { return h.ruleCounts.size() == 1; }));
  EXPECT_EQ(h.flows, std::vector<int>{443});

  std::vector<std::string> delivered;
  h.client->fetchFilterVersion(5s, record<std::string>(delivered, [](const std::string& v) { return v; }));
  ASSERT_TRUE(h.pump([&] { return h.server->heldRequest("fetchFilterVersionWithReply:").has_value(); }));
  // What the first connection sends once it is being replaced reaches nobody.
  h.server->reply(*h.server->heldRequest("fetchFilterVersionWithReply:"), json::Value("4.1"));
  h.server->push("flowEvent:", json::to(flow));
  ASSERT_TRUE(testing::eventually([&] { return h.scheduler->pendingTasks() >= 2; }));
  h.client->reconnect();
  ASSERT_TRUE(h.pump([&] { return h.client->isRegistered() && !delivered.empty(); }));
  EXPECT_EQ(delivered, std::vector<std::string>{"neutral:"});
  EXPECT_EQ(h.flows, std::vector<int>{443});
  EXPECT_EQ(h.client->generation(), 2u);
  EXPECT_EQ(h.server->connections(), 2u);
}

TEST(FilterServiceClient, TheSentencesNameTheSocketsAndTheState) {
  const std::vector<std::filesystem::path> sockets{"/run/corvane/a.sock", "/run/corvane/b.sock"};
  const std::pair<FilterLinkState, std::string> cases[] = {
      {FilterLinkState::idle, ""},
      {FilterLinkState::connecting, ""},
      {FilterLinkState::up, "connected to the filter"},
      {FilterLinkState::lost, "filter connection lost, retrying"},
      {FilterLinkState::noSocket,
       "the filter's socket /run/corvane/a.sock or /run/corvane/b.sock does not exist (is the filter running?); "
       "retrying"},
      {FilterLinkState::unreachable,
       "could not connect to the filter at /run/corvane/a.sock or /run/corvane/b.sock; retrying"},
  };
  for (const auto& [state, sentence] : cases) EXPECT_EQ(filterLinkSentence(state, sockets), sentence);
}

TEST(FilterServiceClient, GoodbyeWaitsForTheAnswerOnTheCallingThreadAndAtMostItsTimeOut) {
  Harness h;
  EXPECT_FALSE(h.client->appGoodbye(20s)) << "no connection: nothing sent, nothing waited for";
  ASSERT_TRUE(h.connect());
  // The calling thread is the scheduler's: the answer must not need it.
  EXPECT_TRUE(h.client->appGoodbye(20s));
  h.server->silence("appGoodbyeWithReply:");
  EXPECT_FALSE(h.client->appGoodbye(50ms));
  EXPECT_EQ(h.server->count("appGoodbyeWithReply:"), 2u);
}

// The callbacks' thread is the program's choice (the application's main thread, corvanectl's
// queue): a client given none refuses to start rather than make one of its own.
TEST(FilterServiceClient, ASchedulerIsRequired) {
  FilterServiceClient::Settings settings;
  settings.serviceNames = {service};
  EXPECT_THROW(FilterServiceClient(std::move(settings), FilterServiceClient::Handlers{}), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
