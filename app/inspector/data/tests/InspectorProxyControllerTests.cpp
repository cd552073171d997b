// The Inspector proxy controller against a fake filter whose answers the test hands back when and
// in the order it likes.

#include "corvane/app/inspector/data/InspectorProxyController.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Failure = InspectorProxyLink::Failure;

// A filter holding Inspector settings. Each request waits until the test answers it; a load
// reads `held` when answered, a save changes it when answered (unless `keeps` is false).
class FakeFilterLink final : public InspectorProxyLink {
 public:
  InspectorSettings held;
  std::optional<Failure> loadFailure;
  std::optional<Failure> saveFailure;
  bool keeps = true;
  bool answersAtOnce = false;

  std::vector<InspectorSettings> saves;  // in the order they were asked
  std::vector<std::string> requests;     // "load" or "save", in order
  std::size_t mostPendingAtOnce = 0;

  void load(Done<InspectorSettings> done) override {
    requests.push_back("load");
    queue([this, done] {
      if (loadFailure) {
        done(std::unexpected(*loadFailure));
      } else {
        done(held);
      }
    });
  }

  void save(const InspectorSettings& configuration, Done<void> done) override {
    requests.push_back("save");
    saves.push_back(configuration);
    queue([this, configuration, done] {
      if (saveFailure) {
        done(std::unexpected(*saveFailure));
        return;
      }
      if (keeps) {
        held.enabled = configuration.enabled;
        if (configuration.enabled) {
          held.apps = configuration.apps;
          held.ports = configuration.ports;
          held.rawPorts = configuration.rawPorts;
        }
      }
      done({});
    });
  }

  std::size_t pendingCount() const { return pending_.size(); }
  // Answers the oldest waiting request; false when none waits.
  bool answerOldest() {
    if (pending_.empty()) return false;
    auto answer = std::move(pending_.front());
    pending_.erase(pending_.begin());
    answer();
    return true;
  }
  // Answers the newest waiting request first: overlapping requests would come back out of order.
  bool answerNewest() {
    if (pending_.empty()) return false;
    auto answer = std::move(pending_.back());
    pending_.pop_back();
    answer();
    return true;
  }
  void answerAll() {
    while (answerNewest()) {
    }
  }

 private:
  void queue(std::function<void()> answer) {
    if (answersAtOnce) {
      answer();
      return;
    }
    pending_.push_back(std::move(answer));
    mostPendingAtOnce = std::max(mostPendingAtOnce, pending_.size());
  }

  std::vector<std::function<void()>> pending_;
};

InspectorSettings inspector(bool enabled, std::vector<AppMatcher> apps, std::vector<std::uint16_t> ports = {443}) {
  InspectorSettings settings;
  settings.enabled = enabled;
  settings.apps = std::move(apps);
  settings.ports = std::move(ports);
  return settings;
}

const AppMatcher curl = AppMatcher::path("/usr/bin/curl");
const AppMatcher browser = AppMatcher::signedBy("org.example.browser");

class InspectorProxyControllerTest : public ::testing::Test {
 protected:
  InspectorProxyControllerTest() { controller.setLink(link); }

  std::vector<std::string> messages(LogLevel level) const {
    std::vector<std::string> out;
    for (const LogLine& line : capture.sink().lines()) {
      EXPECT_EQ(line.subsystem, "quillot.corvane");
      EXPECT_EQ(line.category, "inspector");
      if (line.level == level) out.push_back(line.message);
    }
    return out;
  }

  mutable ScopedLogCapture capture;
  std::shared_ptr<FakeFilterLink> link = std::make_shared<FakeFilterLink>();
  InspectorProxyController controller;
  QSignalSpy failures{&controller, &InspectorProxyController::failed};
};

// ---- bringing the filter in line

TEST_F(InspectorProxyControllerTest, WritesOnlyWhatTheFilterDoesNotHoldAndReadsTheResultBack) {
  struct Case {
    std::string name;
    InspectorSettings held;
    InspectorSettings asked;
    std::vector<std::string> requests;
    bool running;
  };
  const std::vector<Case> cases{
      {"off, and the filter is off", inspector(false, {curl}), inspector(false, {}), {"load"}, false},
      {"on, and the filter is off", inspector(false, {}), inspector(true, {curl}), {"load", "save", "load"}, true},
      {"on, and the filter already holds it", inspector(true, {curl}), inspector(true, {curl}), {"load"}, true},
      {"on, with other programs on the filter",
       inspector(true, {browser}),
       inspector(true, {curl}),
       {"load", "save", "load"},
       true},
      {"on, with other ports on the filter",
       inspector(true, {curl}, {443, 80}),
       inspector(true, {curl}, {80, 443}),
       {"load", "save", "load"},
       true},
      {"off, and the filter is on", inspector(true, {curl}), inspector(false, {curl}), {"load", "save", "load"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto filter = std::make_shared<FakeFilterLink>();
    filter->held = c.held;
    filter->answersAtOnce = true;
    InspectorProxyController proxy;
    proxy.setLink(filter);
    proxy.apply(c.asked);
    EXPECT_EQ(filter->requests, c.requests);
    EXPECT_EQ(proxy.isRunning(), c.running);
    EXPECT_FALSE(proxy.isApplying());
    EXPECT_TRUE(proxy.errorText().isEmpty());
    EXPECT_TRUE(holdsProxyConfiguration(filter->held, c.asked));
    if (!filter->saves.empty()) {
      EXPECT_EQ(filter->saves.back().enabled, c.asked.enabled);
    }
  }
}

TEST_F(InspectorProxyControllerTest, LogsTheRequestAndEachStartButNoStop) {
  link->answersAtOnce = true;
  controller.apply(inspector(true, {curl, browser}));
  controller.apply(inspector(false, {curl, browser}));
  EXPECT_EQ(messages(LogLevel::info),
            (std::vector<std::string>{"inspector proxy apply: enabled true, 2 watched programs",
                                      "inspector proxy configuration saved and started",
                                      "inspector proxy apply: enabled false, 2 watched programs"}));
  EXPECT_TRUE(messages(LogLevel::error).empty());
  EXPECT_EQ(controller.applyCount(), 2u);
}

TEST_F(InspectorProxyControllerTest, RulesNeverReachTheConfiguration) {
  link->answersAtOnce = true;
  InspectorSettings asked = inspector(true, {curl});
  InspectorRule rule;
  rule.id = Uuid::random();
  rule.title = "block";
  rule.action = InspectorRuleAction::block(403);
  asked.rules = {rule};
  controller.apply(asked);
  ASSERT_EQ(link->saves.size(), 1u);
  EXPECT_TRUE(link->saves[0].rules.empty());
}

// ---- failures: a sentence for the user, never "running"

TEST_F(InspectorProxyControllerTest, AFailedStepIsASentenceAndNeverRunning) {
  struct Case {
    std::string name;
    bool enabled;
    std::optional<Failure> loadFailure;
    std::optional<Failure> saveFailure;
    bool keeps;
    std::string sentence;
  };
  const std::vector<Case> cases{
      {"not connected", true, Failure::notConnected, std::nullopt, true,
       "The Inspector could not be switched on because the filter is not connected."},
      {"silent filter", true, Failure::noAnswer, std::nullopt, true,
       "The Inspector could not be switched on because the filter did not answer."},
      {"refused read", true, Failure::refused, std::nullopt, true,
       "The Inspector could not be switched on because the filter refused its settings."},
      {"refused write", true, std::nullopt, Failure::refused, true,
       "The Inspector could not be switched on because the filter refused its settings."},
      {"silent write", true, std::nullopt, Failure::noAnswer, true,
       "The Inspector could not be switched on because the filter did not answer."},
      {"write not kept", true, std::nullopt, std::nullopt, false,
       "The Inspector could not be switched on because the filter did not keep its settings."},
      {"switching off, silent write", false, std::nullopt, Failure::noAnswer, true,
       "The Inspector could not be switched off because the filter did not answer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    auto filter = std::make_shared<FakeFilterLink>();
    filter->answersAtOnce = true;
    filter->held = inspector(!c.enabled, {curl});
    InspectorProxyController proxy;
    proxy.setLink(filter);
    QSignalSpy failed(&proxy, &InspectorProxyController::failed);
    filter->loadFailure = c.loadFailure;
    filter->saveFailure = c.saveFailure;
    filter->keeps = c.keeps;
    proxy.apply(inspector(c.enabled, {curl}));

    EXPECT_EQ(proxy.errorText().toStdString(), c.sentence);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString().toStdString(), c.sentence);
    EXPECT_FALSE(proxy.isApplying());
    if (c.enabled) {
      EXPECT_FALSE(proxy.isRunning());
    }
    EXPECT_FALSE(log.sink().contains("saved and started"));
    EXPECT_TRUE(log.sink().contains("inspector proxy configuration failed: " + c.sentence));
  }
}

TEST_F(InspectorProxyControllerTest, AProxyThatCouldNotBeSwitchedOffStillCountsAsRunning) {
  link->answersAtOnce = true;
  controller.apply(inspector(true, {curl}));
  ASSERT_TRUE(controller.isRunning());
  link->saveFailure = Failure::refused;
  controller.apply(inspector(false, {curl}));
  EXPECT_TRUE(controller.isRunning());
  EXPECT_EQ(controller.errorText().toStdString(),
            "The Inspector could not be switched off because the filter refused its settings.");
}

TEST_F(InspectorProxyControllerTest, WithoutALinkTheFilterIsNotConnected) {
  InspectorProxyController alone;
  QSignalSpy failed(&alone, &InspectorProxyController::failed);
  alone.apply(inspector(true, {curl}));
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(alone.errorText().toStdString(),
            "The Inspector could not be switched on because the filter is not connected.");
  EXPECT_FALSE(alone.isRunning());
}

TEST_F(InspectorProxyControllerTest, ASuccessClearsTheLastErrorAndSignalsOnlyChanges) {
  link->answersAtOnce = true;
  QSignalSpy changes(&controller, &InspectorProxyController::stateChanged);
  link->saveFailure = Failure::noAnswer;
  controller.apply(inspector(true, {curl}));
  EXPECT_FALSE(controller.errorText().isEmpty());
  const int afterFailure = changes.count();
  EXPECT_EQ(afterFailure, 1) << "answered at once: one change, from idle to failed";

  link->saveFailure.reset();
  controller.apply(inspector(true, {curl}));
  EXPECT_TRUE(controller.isRunning());
  EXPECT_TRUE(controller.errorText().isEmpty());
  EXPECT_EQ(changes.count(), afterFailure + 1);

  controller.apply(inspector(true, {curl}));  // already in force: nothing to show anew
  EXPECT_EQ(changes.count(), afterFailure + 1);
}

// ---- one at a time, the latest wins

TEST_F(InspectorProxyControllerTest, QuickChangesWaitAndOnlyTheLatestFollows) {
  controller.apply(inspector(true, {curl}));
  EXPECT_TRUE(controller.isApplying());
  controller.apply(inspector(true, {browser}));
  controller.apply(inspector(true, {curl, browser}, {8443}));
  EXPECT_EQ(link->pendingCount(), 1u) << "nothing is asked while an answer is awaited";

  link->answerAll();
  EXPECT_EQ(link->mostPendingAtOnce, 1u);
  ASSERT_EQ(link->saves.size(), 1u) << "the first gave way at its answer, the middle one never ran";
  EXPECT_EQ(link->saves[0].apps, (std::vector<AppMatcher>{curl, browser}));
  EXPECT_EQ(link->held.ports, std::vector<std::uint16_t>{8443});
  EXPECT_TRUE(controller.isRunning());
  EXPECT_FALSE(controller.isApplying());
  EXPECT_EQ(failures.count(), 0);
}

TEST_F(InspectorProxyControllerTest, ADelayedWriteOfAnEarlierChangeNeverLandsAfterALaterOne) {
  controller.apply(inspector(true, {curl}));
  ASSERT_TRUE(link->answerOldest());  // the first read
  ASSERT_EQ(link->saves.size(), 1u);  // its write is on its way, slowly
  controller.apply(inspector(false, {curl}));
  EXPECT_EQ(link->pendingCount(), 1u) << "the switch-off waits for the write";

  link->answerAll();
  EXPECT_EQ(link->mostPendingAtOnce, 1u);
  ASSERT_EQ(link->saves.size(), 2u);
  EXPECT_TRUE(link->saves[0].enabled);
  EXPECT_FALSE(link->saves[1].enabled);
  EXPECT_FALSE(link->held.enabled) << "the later change is what the filter keeps";
  EXPECT_FALSE(controller.isRunning());
  EXPECT_EQ(failures.count(), 0);
}

TEST_F(InspectorProxyControllerTest, AFailureOfAnAbandonedApplyIsNotReported) {
  link->loadFailure = Failure::noAnswer;
  controller.apply(inspector(true, {curl}));
  controller.apply(inspector(false, {}));
  ASSERT_TRUE(link->answerOldest());  // the first's read fails, but a newer request waits
  link->loadFailure.reset();
  link->answerAll();
  EXPECT_EQ(failures.count(), 0);
  EXPECT_TRUE(controller.errorText().isEmpty());
  EXPECT_FALSE(controller.isRunning());
}

TEST_F(InspectorProxyControllerTest, ASupersededWriteIsNoErrorAndClaimsNothing) {
  link->answersAtOnce = true;
  link->saveFailure = Failure::superseded;
  controller.apply(inspector(true, {curl}));
  EXPECT_EQ(failures.count(), 0);
  EXPECT_FALSE(controller.isRunning()) << "the filter does not hold it";
  EXPECT_FALSE(controller.isApplying());
}

TEST_F(InspectorProxyControllerTest, AnswersAfterTheControllerIsGoneAreDropped) {
  auto proxy = std::make_unique<InspectorProxyController>();
  proxy->setLink(link);
  proxy->apply(inspector(true, {curl}));
  proxy.reset();
  EXPECT_TRUE(link->answerOldest());
  EXPECT_TRUE(link->saves.empty());
}

}  // namespace
}  // namespace corvane
