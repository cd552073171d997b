#pragma once
// The application as it starts against a filter daemon of the test's own: connected, with the
// filter's settings in hand, and a sleeping program of the test's whose new connections the
// filter judges.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "SleepingProgram.hpp"
#include "TempFolder.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"

namespace corvane::testing {

class RunningApplicationTest : public ::testing::Test {
 protected:
  // Skips without root; a derived SetUp goes on only when this one neither skipped nor failed.
  void SetUp() override {
    if (auto why = unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    daemon = startFilterForApplication(folder.path() / "filter");
    ASSERT_NE(daemon, nullptr);
    app = std::make_unique<CorvaneApp>(applicationEnvironment(folder.path(), mainThread));
    AppModel& model = app->model();
    ASSERT_NE(model.centres().client(), nullptr);
    ASSERT_TRUE(until([&] {
      return model.centres().client()->isConnected() && model.centres().rules().hasFilterSettings();
    })) << daemon->log();
    control = daemon->control();
    ASSERT_NE(control, nullptr);
    ASSERT_GT(program.pid, 0);
  }
  bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

  // A derived TearDown drops what it made of the application first, then calls this.
  void TearDown() override {
    if (app) app->model().centres().quit(CrashGuard::QuitRequest::ownQuit);
    app.reset();
  }

  // Unknown connections pass, so nothing waits for a prompt.
  void allowUnknownConnections() {
    FilterSettings settings = app->model().centres().rules().settings();
    settings.defaultVerdict = Verdict::allow;
    app->model().centres().rules().updateSettings(settings);
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return processEventsUntil(done, limit);
  }

  // A new connection of the sleeping program: the filter's own verdict for it.
  NewFlowVerdict open(const NewFlow& flow) {
    auto judged = control->newFlowOfProcess(flow, program.pid);
    EXPECT_TRUE(judged.has_value()) << (judged ? "" : judged.error().message);
    return judged ? judged->verdict : NewFlowVerdict::drop();
  }

  TempFolder folder;
  std::unique_ptr<FilterDaemon> daemon;
  std::shared_ptr<MainThreadScheduler> mainThread = std::make_shared<MainThreadScheduler>();
  std::unique_ptr<CorvaneApp> app;
  std::unique_ptr<FilterHostControlClient> control;
  SleepingProgram program;
};

}  // namespace corvane::testing
