#include "corvane/testsupport/EnvironmentGuard.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

const char* const name = "CORVANE_ENVIRONMENT_GUARD_TEST";

std::optional<std::string> value() {
  const char* found = std::getenv(name);
  return found ? std::optional<std::string>(found) : std::nullopt;
}

// Every test's guards must leave the variable as they found it: set to its old value, or unset
// (never set to empty), whatever was done to it in between.
TEST(EnvironmentGuard, PutsEachVariableBackAsItWasBeforeTheFirstChange) {
  struct Case {
    const char* what;
    const char* before;
    void (*change)(testing::EnvironmentGuard&);
    std::optional<std::string> during;
  };
  const Case cases[] = {
      {"set over a value", "old", [](testing::EnvironmentGuard& g) { g.set(name, "new"); }, "new"},
      {"set where unset", nullptr, [](testing::EnvironmentGuard& g) { g.set(name, "new"); }, "new"},
      {"set to empty where unset", nullptr, [](testing::EnvironmentGuard& g) { g.set(name, ""); }, ""},
      {"unset a value", "old", [](testing::EnvironmentGuard& g) { g.unset(name); }, std::nullopt},
      {"set twice", "old",
       [](testing::EnvironmentGuard& g) {
         g.set(name, "first");
         g.set(name, "second");
       },
       "second"},
      {"set then unset where unset", nullptr,
       [](testing::EnvironmentGuard& g) {
         g.set(name, "first");
         g.unset(name);
       },
       std::nullopt},
      {"kept, then changed by the code under test", "old",
       [](testing::EnvironmentGuard& g) {
         g.keep(name);
         ::setenv(name, "changed behind the guard", 1);
       },
       "changed behind the guard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before ? ::setenv(name, c.before, 1) : ::unsetenv(name);
    {
      testing::EnvironmentGuard guard;
      c.change(guard);
      EXPECT_EQ(value(), c.during);
    }
    EXPECT_EQ(value(), c.before ? std::optional<std::string>(c.before) : std::nullopt);
  }
  ::unsetenv(name);
}

TEST(EnvironmentGuard, TheOneVariableFormSetsOrUnsets) {
  ::setenv(name, "old", 1);
  {
    const testing::EnvironmentGuard unset(name, nullptr);
    EXPECT_EQ(value(), std::nullopt);
    {
      const testing::EnvironmentGuard inner(name, std::string("inner"));
      EXPECT_EQ(value(), "inner");
    }
    EXPECT_EQ(value(), std::nullopt);
  }
  EXPECT_EQ(value(), "old");
  ::unsetenv(name);
}

// The C library reads TZ only in tzset(): local times follow the guard's zone at once and the
// old zone again when it goes.
TEST(EnvironmentGuard, ATimeZoneTakesEffectAndComesBack) {
  const auto localHourAndMinute = [] {
    const time_t noon = 12 * 3600;
    struct tm parts {};
    ::localtime_r(&noon, &parts);
    return parts.tm_hour * 60 + parts.tm_min;
  };
  const testing::EnvironmentGuard utc("TZ", "UTC0");
  EXPECT_EQ(localHourAndMinute(), 12 * 60);
  {
    testing::EnvironmentGuard india("TZ", "<+0530>-5:30");
    EXPECT_EQ(localHourAndMinute(), 17 * 60 + 30);
    india.set("TZ", "<-10>10");
    EXPECT_EQ(localHourAndMinute(), 2 * 60);
  }
  EXPECT_EQ(localHourAndMinute(), 12 * 60);
}

}  // namespace
}  // namespace corvane
