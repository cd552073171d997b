#include "corvane/app/filtercontrol/FilterHealth.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Verdict = FilterHealth::Verdict;

constexpr Date t0{800'000'000};

struct Step {
  bool enabled;
  std::optional<bool> running;
  double at;  // seconds after t0
  Verdict verdict;
  std::optional<double> notRunningSince;  // seconds after t0, after the step
  std::optional<double> repairedAt;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

std::optional<Date> at(std::optional<double> seconds) {
  if (!seconds) return std::nullopt;
  return t0 + *seconds;
}

TEST(FilterHealth, VerdictsFollowTheOutageTheRepairAndTheGraceTime) {
  const std::optional<bool> absent;
  const std::vector<Case> cases = {
      {"running, off or silent needs nothing",
       {{true, true, 0, Verdict::running, {}, {}},
        {false, false, 1, Verdict::running, {}, {}},
        {true, absent, 2, Verdict::running, {}, {}}}},
      {"a filter that starts within the grace time is never repaired",
       {{true, false, 0, Verdict::starting, 0, {}},
        {true, false, 14.9, Verdict::starting, 0, {}},
        {true, true, 20, Verdict::running, {}, {}}}},
      {"starting, then one repair, then failed for as long as it lasts",
       {{true, false, 0, Verdict::starting, 0, {}},
        {true, false, 16, Verdict::repair, 0, 16},
        {true, false, 30, Verdict::starting, 0, 16},
        {true, false, 32, Verdict::failed, 0, 16},
        {true, false, 100, Verdict::failed, 0, 16}}},
      {"exactly the grace time counts as passed",
       {{true, false, 0, Verdict::starting, 0, {}}, {true, false, 15, Verdict::repair, 0, 15}}},
      {"a date before the outage began (clock set back) is within the grace time",
       {{true, false, 0, Verdict::starting, 0, {}}, {true, false, -3600, Verdict::starting, 0, {}}}},
      {"a silent filter keeps a remembered repair, running forgets it",
       {{true, false, 0, Verdict::starting, 0, {}},
        {true, false, 16, Verdict::repair, 0, 16},
        {true, absent, 20, Verdict::running, {}, 16},
        {true, true, 25, Verdict::running, {}, {}}}},
      {"running while off forgets the repair too",
       {{true, false, 0, Verdict::starting, 0, {}},
        {true, false, 16, Verdict::repair, 0, 16},
        {false, true, 20, Verdict::running, {}, {}}}},
      // Turned off while it does not run and on again: the remembered repair is kept, so no second
      // repair is made, but the new outage gets its grace time before it is called failed.
      {"turned off and on again after a failed repair",
       {{true, false, 0, Verdict::starting, 0, {}},
        {true, false, 16, Verdict::repair, 0, 16},
        {true, false, 32, Verdict::failed, 0, 16},
        {false, false, 40, Verdict::running, {}, 16},
        {true, false, 100, Verdict::starting, 100, 100},
        {true, false, 110, Verdict::starting, 100, 100},
        {true, false, 115, Verdict::failed, 100, 100}}},
      {"turned on again and running within the grace time",
       {{true, false, 0, Verdict::starting, 0, {}},
        {true, false, 16, Verdict::repair, 0, 16},
        {false, false, 20, Verdict::running, {}, 16},
        {true, false, 200, Verdict::starting, 200, 200},
        {true, true, 205, Verdict::running, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterHealth health;
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      EXPECT_EQ(text(health.assess(step.enabled, step.running, t0 + step.at)), text(step.verdict));
      EXPECT_EQ(health.notRunningSince, at(step.notRunningSince));
      EXPECT_EQ(health.repairedAt, at(step.repairedAt));
    }
  }
}

TEST(FilterHealth, EqualityAndCaseNames) {
  FilterHealth a;
  FilterHealth b;
  EXPECT_EQ(a, b);
  b.repairedAt = t0;
  EXPECT_NE(a, b);
  a.repairedAt = t0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(text(Verdict::running), "running");
  EXPECT_EQ(text(Verdict::starting), "starting");
  EXPECT_EQ(text(Verdict::repair), "repair");
  EXPECT_EQ(text(Verdict::failed), "failed");
}

}  // namespace
}  // namespace corvane
