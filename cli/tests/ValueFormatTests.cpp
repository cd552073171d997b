#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "corvane/cli/ValueFormat.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct BytesCase {
  double bytes;
  std::string text;
};

TEST(ValueFormat, Bytes) {
  const std::vector<BytesCase> cases = {
      {0, "0 B"},         {532.9, "532 B"},   {999, "999 B"},     {999.99, "999 B"},   {1000, "1.0 KB"},
      {12345, "12.3 KB"}, {99949, "99.9 KB"}, {100000, "100 KB"}, {100500, "101 KB"},  {999999, "1000 KB"},
      {1e6, "1.0 MB"},    {532e6, "532 MB"},  {1.5e9, "1.5 GB"},  {2.25e12, "2.2 TB"}, {5e15, "5000 TB"},
      {-5, "0 B"},        {nan, "0 B"},       {inf, "0 B"},       {-inf, "0 B"},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
}

struct CountCase {
  std::int64_t count;
  std::string text;
};

TEST(ValueFormat, Counts) {
  const std::vector<CountCase> cases = {
      {0, "0"},          {999, "999"},      {-1500, "-1500"},  {1000, "1.0k"},
      {1500, "1.5k"},    {9999, "10.0k"},   {10000, "10k"},    {125000, "125k"},
      {999999, "1000k"}, {1000000, "1.0M"}, {2400000, "2.4M"}, {INT64_MAX, "9223372036854.8M"},
  };
  for (const CountCase& c : cases) EXPECT_EQ(formatCount(c.count), c.text) << c.count;
}

struct SecondsCase {
  double seconds;
  std::string text;
};

TEST(ValueFormat, Uptime) {
  const std::vector<SecondsCase> cases = {
      {0, "00:00:00"},
      {59.9, "00:00:59"},
      {3661, "01:01:01"},
      {86399, "23:59:59"},
      {86400, "1d 00:00:00"},
      {2 * 86400 + 3 * 3600 + 4 * 60 + 5, "2d 03:04:05"},
      {400 * 86400, "400d 00:00:00"},
      {-3, "00:00:00"},
      {nan, "00:00:00"},
  };
  for (const SecondsCase& c : cases) EXPECT_EQ(formatUptime(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(formatUptime(inf).substr(0, 5), "10416") << "saturates instead of overflowing";
}

TEST(ValueFormat, Age) {
  const Date now = Date{800'000'000};
  const std::vector<SecondsCase> cases = {
      {0, "0s"},     {0.9, "0s"},  {59, "59s"},        {59.99, "59s"}, {60, "1m"},
      {3599, "59m"}, {3600, "1h"}, {49 * 3600, "49h"}, {-5, "0s"},     {-0.5, "0s"},
  };
  for (const SecondsCase& c : cases) EXPECT_EQ(formatAge(now - c.seconds, now), c.text) << c.seconds;
}

// The clock follows the process's time zone; each case sets one and the fixture puts it back.
class ClockFormat : public ::testing::Test {
 protected:
  void useZone(const char* tz) { zone_.set("TZ", tz); }

 private:
  // Holds the zone the test found, to put it back; each test picks its own with useZone.
  testing::EnvironmentGuard zone_{"TZ", std::getenv("TZ") ? std::getenv("TZ") : "UTC"};
};

TEST_F(ClockFormat, TwentyFourHourTimeInTheProcessZone) {
  const Date morning = Date::fromUnix(1'700'000'000);  // 2023-11-14 22:13:20 UTC
  useZone("UTC0");
  EXPECT_EQ(clockFormatter().format(morning), "22:13:20");
  EXPECT_EQ(clockFormatter().format(morning + 0.999), "22:13:20");
  EXPECT_EQ(clockFormatter().format(Date::fromUnix(-0.5)), "23:59:59");
  useZone("<+0530>-5:30");
  EXPECT_EQ(clockFormatter().format(morning), "03:43:20");
  EXPECT_EQ(&clockFormatter(), &clockFormatter());
}

TEST_F(ClockFormat, DatesOutsideTheRangeStillFormat) {
  useZone("UTC0");
  EXPECT_EQ(clockFormatter().format(Date{nan}), "00:00:00");    // the reference date, midnight
  EXPECT_EQ(clockFormatter().format(Date{1e300}), "00:00:00");  // 4001-01-01, midnight
  EXPECT_EQ(clockFormatter().format(Date{-1e300}), "00:00:00");
}

}  // namespace
}  // namespace corvane
