#pragma once
// Agent calls for the tests: one program, one start, a given latency and usage; and price lists
// of given models.

#include <string>

#include "corvane/app/inspector/agents/AgentPriceList.hpp"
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

// A verified list of these models, updated 2026-12-01.
inline agents::AgentPrices pricesOf(std::vector<agents::ModelPrice> models) {
  agents::AgentPrices out;
  out.list.updated = "2026-12-01";
  out.list.models = std::move(models);
  return out;
}

}  // namespace corvane::testing
