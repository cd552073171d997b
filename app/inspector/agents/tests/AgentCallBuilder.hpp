#pragma once
// Agent calls for the tests: one program, one start, a given latency and usage.

#include <string>

#include "corvane/app/inspector/data/AgentCall.hpp"

namespace corvane::testing {

inline const Date testEpoch = Date::fromUnix(1'800'000'000);

inline AgentCall callAt(double secondsAfterEpoch, std::string program = "/usr/bin/claude",
                        std::optional<double> latency = 0.0) {
  AgentCall call;
  call.id = Uuid::random();
  call.started = testEpoch + secondsAfterEpoch;
  call.app.path = std::move(program);
  call.host = "api.anthropic.com";
  call.latency = latency;
  call.isComplete = true;
  call.status = 200;
  return call;
}

}  // namespace corvane::testing
