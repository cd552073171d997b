// The update lock's stored record and the rule that decides the filter's lock at each look.

#include <gtest/gtest.h>

#include "corvane/app/updates/UpdateLockRecord.hpp"

namespace corvane {
namespace {

using Kind = UpdateLockDecision::Kind;
using enum UnitActivation;

constexpr Date now{800'000'000};

struct PolicyCase {
  const char* name;
  std::optional<Date> lockDate;
  std::optional<std::string> running;
  std::string bundle;
  std::optional<UnitActivation> activation;
  bool restartPending;
  UpdateLockDecision expected;
};

TEST(UpdateLockPolicy, DecidesByTheFirstRuleThatApplies) {
  const auto of = UpdateLockDecision::of;
  const PolicyCase cases[] = {
      {"no lock, new filter running", std::nullopt, "41", "41", completed, false, of(Kind::none)},
      {"no lock, restart pending", std::nullopt, "40", "41", afterReboot, true, of(Kind::none)},
      {"lock date equal to now has passed", now, "40", "41", pending, false, of(Kind::lift)},
      {"passed lock even while waiting for restart", now - 5, "40", "41", afterReboot, false, of(Kind::lift)},
      {"one second ahead is still a lock", now + 1, "40", "41", pending, false, of(Kind::keep)},
      {"new filter already runs", now + 300, "41", "41", pending, true, of(Kind::lift)},
      {"empty versions never count as equal", now + 300, "", "", completed, false, of(Kind::keep)},
      {"no version answer, activation completed", now + 300, std::nullopt, "41", completed, false, of(Kind::keep)},
      {"restart needed, lock short: 1800 s from now", now + 120, "40", "41", afterReboot, false,
       UpdateLockDecision::extendUntil(now + 1800)},
      {"restart needed, lock long: never shortened", now + 7200, "40", "41", afterReboot, false,
       UpdateLockDecision::extendUntil(now + 7200)},
      {"restart already marked", now + 3, "40", "41", afterReboot, true, of(Kind::keep)},
      {"no activation, no restart pending", now + 300, "40", "41", std::nullopt, false, of(Kind::lift)},
      {"no activation, restart pending", now + 300, "40", "41", std::nullopt, true, of(Kind::keep)},
      {"needs approval", now + 300, "40", "41", needsApproval, false, of(Kind::lift)},
      {"failed", now + 300, "40", "41", failed, true, of(Kind::lift)},
      {"version compared as plain text", now + 300, "41.0", "41", completed, false, of(Kind::keep)},
  };
  for (const PolicyCase& c : cases) {
    const UpdateLockDecision got =
        UpdateLockPolicy::decide(c.lockDate, now, c.running, c.bundle, c.activation, c.restartPending);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << text(got.kind) << " until " << got.until.sinceReference;
  }
}

TEST(UpdateLockPolicy, ExtendsCompareByDate) {
  EXPECT_EQ(UpdateLockDecision::extendUntil(now), UpdateLockDecision::extendUntil(now));
  EXPECT_NE(UpdateLockDecision::extendUntil(now), UpdateLockDecision::extendUntil(now + 1));
  EXPECT_NE(UpdateLockDecision::extendUntil(now), UpdateLockDecision::of(Kind::keep));
}

TEST(UpdateLockRecord, WritesTheTwoKeysAndReadsThemBackInAnyOrder) {
  const UpdateLockRecord record{Date{800'000'123.5}, true};
  const json::Value written = record.toJson();
  EXPECT_EQ(written.size(), 2u);
  EXPECT_DOUBLE_EQ(written.at("until").get<double>(), 800'000'123.5);
  EXPECT_EQ(written.at("restartPending"), true);
  EXPECT_EQ(UpdateLockRecord::fromJson(written), record);

  const auto parsed = json::parse(R"({"restartPending": false, "extra": 1, "until": 12})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(UpdateLockRecord::fromJson(*parsed), (UpdateLockRecord{Date{12}, false}));
}

TEST(UpdateLockRecord, RefusesMissingOrMistypedKeys) {
  for (const char* text : {R"({"until": 12})", R"({"until": "12", "restartPending": true})",
                           R"({"until": 12, "restartPending": 1})", R"([12, true])", R"("x")"}) {
    const auto parsed = json::parse(text);
    ASSERT_TRUE(parsed) << text;
    const auto record = UpdateLockRecord::fromJson(*parsed);
    ASSERT_FALSE(record) << text;
    EXPECT_FALSE(record.error().message.empty());
  }
}

}  // namespace
}  // namespace corvane
