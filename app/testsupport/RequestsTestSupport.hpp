#pragma once
// The Requests tab's test bench: a fixed Inspector environment whose store reads a scripted log on
// manual time, and sessions of each kind made to order.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/requests/FixedInspectorEnvironment.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::testing {

// The filter's log as the test writes it: each table fetch waits for deliver().
class ScriptedLog final : public InspectorSessionFeed {
 public:
  void fetch(std::int64_t, std::int64_t, bool bodies, Done done) override {
    (bodies ? detailFetches : fetches).push_back(std::move(done));
  }
  void inspectorCA(const std::string&, CADone done) override { caWaiting.push_back(std::move(done)); }
  std::deque<Done> fetches;
  std::deque<Done> detailFetches;
  std::deque<CADone> caWaiting;
};

struct SessionShape {
  std::int64_t sequence = 1;
  std::string host = "api.example.com";
  std::string program = "/usr/bin/curl";
  std::optional<std::string> signing;
  std::optional<std::int64_t> status = 200;
  std::string method = "GET";
  std::string path = "/v1/items";
};

inline InspectorSession session(const SessionShape& shape) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = shape.sequence;
  s.started = Date::fromUnix(1'800'000'000 + static_cast<double>(shape.sequence));
  s.app.path = shape.program;
  s.app.signingIdentifier = shape.signing;
  s.remote = {"93.184.216.34", 443, std::nullopt};
  s.serverName = shape.host;
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{shape.method, shape.path, "HTTP/1.1", {}, {}};
  if (shape.status) s.response = HTTPResponseRecord{*shape.status, "", {{"Content-Type", "application/json"}}, {}};
  s.timing.completed = 0.25;
  s.bytesSent = 100;
  s.bytesReceived = 900;
  return s;
}

class RequestsBench {
 public:
  explicit RequestsBench(std::size_t maxEntries = 5000)
      : clock(std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000))),
        scheduler(std::make_shared<ManualScheduler>(clock)),
        log(std::make_shared<ScriptedLog>()),
        environment(log, scheduler, maxEntries) {
    InspectorSettings settings;
    settings.enabled = true;
    settings.apps = {AppMatcher::path("/usr/bin/curl")};
    environment.applyInspector(settings);
    environment.inspectorStore().startViewing();
  }

  InspectorStore& store() { return environment.inspectorStore(); }

  // Answers the store's waiting table fetch with these sessions (none: the filter is silent),
  // then lets the frame's publication run.
  void deliver(std::optional<std::vector<InspectorSession>> sessions, bool missed = false) {
    for (int i = 0; i < 20 && log->fetches.empty(); ++i) scheduler->advance(std::chrono::milliseconds(100));
    ASSERT_FALSE(log->fetches.empty()) << "the store asked for no page";
    auto done = std::move(log->fetches.front());
    log->fetches.pop_front();
    if (!sessions) {
      done(std::nullopt);
    } else {
      cursor += static_cast<std::int64_t>(sessions->size()) + 1;
      done(InspectorSessionBatch{std::move(*sessions), cursor, missed});
    }
    scheduler->advance(InspectorStore::frameInterval * 2);
  }
  void deliver(std::initializer_list<InspectorSession> sessions) { deliver(std::vector<InspectorSession>(sessions)); }

  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<ManualScheduler> scheduler;
  std::shared_ptr<ScriptedLog> log;
  FixedInspectorEnvironment environment;
  std::int64_t cursor = 0;
};

}  // namespace corvane::testing
