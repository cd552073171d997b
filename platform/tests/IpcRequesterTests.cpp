// Requests and their replies over one connection: matching, time-outs, and closing.

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IpcTestSupport.hpp"
#include "corvane/platform/linux/IpcRequester.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Kind = IpcRequester::Outcome::Kind;
using testing::eventually;
using testing::Inbox;
using testing::SocketPair;

// Every completion, by the label its request was given.
class Completions {
 public:
  IpcRequester::Completion record(std::string label) {
    return [this, label](IpcRequester::Outcome outcome) {
      std::lock_guard lock(mutex_);
      got_.emplace(label, std::make_pair(outcome.kind, outcome.reply));
      changed_.notify_all();
    };
  }
  bool waitFor(std::size_t count) {
    return eventually(mutex_, changed_, [&] { return got_.size() >= count; });
  }
  std::size_t count(const std::string& label) const {
    std::lock_guard lock(mutex_);
    return got_.count(label);
  }
  std::pair<Kind, json::Value> of(const std::string& label) const {
    std::lock_guard lock(mutex_);
    return got_.find(label)->second;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return got_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::string, std::pair<Kind, json::Value>> got_;
};

class IpcRequesterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketPair pair;
    auto clientPeer = IpcPeer::ofSocket(pair.here.get());
    auto serverPeer = IpcPeer::ofSocket(pair.there.get());
    ASSERT_TRUE(clientPeer && serverPeer);
    server = IpcConnection::adopt(*loop, std::move(pair.there), *serverPeer);
    server->start(serverInbox.handlers());
    requester =
        IpcRequester::start(IpcConnection::adopt(*loop, std::move(pair.here), *clientPeer), timers, events.handlers());
  }

  // The requests the server has received, once there are `count`.
  std::vector<json::Value> requests(std::size_t count) {
    EXPECT_TRUE(serverInbox.waitForMessages(count));
    return serverInbox.bodies();
  }

  void reply(const json::Value& request, json::Value value) {
    ASSERT_EQ(server->send(json::Value{{"id", request.at("id")}, {"reply", std::move(value)}}), IpcSendStatus::queued);
  }

  Completions completions;
  Inbox serverInbox;
  Inbox events;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualScheduler> timers = std::make_shared<ManualScheduler>(clock);
  std::unique_ptr<IpcLoop> loop = std::make_unique<IpcLoop>("ipc.test");
  IpcConnectionPtr server;
  std::shared_ptr<IpcRequester> requester;
};

TEST_F(IpcRequesterTest, RepliesFindTheirRequestsInAnyOrder) {
  requester->request("fetchRulesWithReply:", json::Value::array(), 3s, "[]", completions.record("rules"));
  requester->request("fetchFilterVersionWithReply:", json::Value::array(), 3s, "", completions.record("version"));
  std::vector<json::Value> sent = requests(2);
  EXPECT_EQ(sent[0], (json::Value{{"id", 1}, {"method", "fetchRulesWithReply:"}, {"args", json::Value::array()}}));
  EXPECT_EQ(sent[1].at("id"), 2);

  reply(sent[1], "1.4");
  reply(sent[0], json::Value::array({{{"id", "r1"}}}));
  ASSERT_TRUE(completions.waitFor(2));
  EXPECT_EQ(completions.of("version"), std::make_pair(Kind::replied, json::Value("1.4")));
  EXPECT_EQ(completions.of("rules"), std::make_pair(Kind::replied, json::Value::array({{{"id", "r1"}}})));
  EXPECT_EQ(requester->pendingCount(), 0u);
}

TEST_F(IpcRequesterTest, OtherFramesPassThroughAndStrayRepliesAreIgnored) {
  requester->request("registerWithReply:", json::Value::array(), 3s, false, completions.record("register"));
  std::vector<json::Value> sent = requests(1);
  ASSERT_EQ(server->send(json::Value{{"id", 99}, {"reply", true}}), IpcSendStatus::queued);
  ASSERT_EQ(server->send(json::Value{{"event", "rulesChanged:"}, {"args", json::Value::array({nullptr})}}),
            IpcSendStatus::queued);
  reply(sent[0], true);
  ASSERT_TRUE(completions.waitFor(1));
  ASSERT_TRUE(events.waitForMessages(1));
  EXPECT_EQ(events.bodies(), std::vector<json::Value>{
                                 (json::Value{{"event", "rulesChanged:"}, {"args", json::Value::array({nullptr})}})});
  EXPECT_EQ(completions.of("register"), std::make_pair(Kind::replied, json::Value(true)));
}

TEST_F(IpcRequesterTest, ClosingCompletesEveryPendingRequestOnceWithItsNeutralValue) {
  requester->request("registerWithReply:", json::Value::array(), 3s, false, completions.record("register"));
  requester->request("fetchSettingsWithReply:", json::Value::array(), 3s, nullptr, completions.record("settings"));
  requester->request("updateBlocklistIndex:sha256:withReply:", json::Value::array(), 3s, -1,
                     completions.record("index"));
  std::vector<json::Value> sent = requests(3);
  server->close();
  ASSERT_TRUE(events.waitForClose());
  EXPECT_EQ(completions.of("register"), std::make_pair(Kind::closed, json::Value(false)));
  EXPECT_EQ(completions.of("settings"), std::make_pair(Kind::closed, json::Value(nullptr)));
  EXPECT_EQ(completions.of("index"), std::make_pair(Kind::closed, json::Value(-1)));

  // Made after the close: completes too, later and not inside the call.
  requester->request("appGoodbyeWithReply:", json::Value::array(), 3s, false, completions.record("goodbye"));
  EXPECT_EQ(completions.count("goodbye"), 0u);
  timers->runPending();
  EXPECT_EQ(completions.of("goodbye"), std::make_pair(Kind::closed, json::Value(false)));

  timers->advance(10s);  // the cancelled time-outs fire nothing
  loop.reset();
  EXPECT_EQ(completions.size(), 4u);
  EXPECT_EQ(timers->activeTimers(), 0u);
}

TEST_F(IpcRequesterTest, ASilentServerTimesOutAndItsLateReplyIsIgnored) {
  requester->request("appCheckInWithReply:", json::Value::array(), 3s, nullptr, completions.record("checkIn"));
  requester->request("fetchRulesWithReply:", json::Value::array(), 10s, "[]", completions.record("rules"));
  std::vector<json::Value> sent = requests(2);
  timers->advance(2999ms);
  EXPECT_EQ(completions.size(), 0u);
  timers->advance(1ms);
  EXPECT_EQ(completions.of("checkIn"), std::make_pair(Kind::timedOut, json::Value(nullptr)));

  reply(sent[0], {{"state", "late"}});
  reply(sent[1], "[1]");
  ASSERT_TRUE(completions.waitFor(2));
  EXPECT_EQ(completions.of("rules"), std::make_pair(Kind::replied, json::Value("[1]")));
  timers->advance(20s);
  loop.reset();
  EXPECT_EQ(completions.count("checkIn"), 1u);
  EXPECT_EQ(completions.size(), 2u);
}

TEST_F(IpcRequesterTest, ARequestThatCannotBeSentCompletesAsNotSent) {
  const int badFd = -1;
  requester->request("updateBlocklistIndex:sha256:withReply:", json::Value::array(), 3s, -1,
                     completions.record("index"), std::span<const int>(&badFd, 1));
  EXPECT_EQ(completions.size(), 0u);
  timers->runPending();
  EXPECT_EQ(completions.of("index"), std::make_pair(Kind::notSent, json::Value(-1)));
  EXPECT_EQ(requester->pendingCount(), 0u);
  EXPECT_EQ(timers->activeTimers(), 0u);
}

}  // namespace
}  // namespace corvane
