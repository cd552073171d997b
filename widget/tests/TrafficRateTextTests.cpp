// The widget's rate texts: every step of 1024, the one-decimal band and its rounding edge, and
// inputs that are no rate, in any locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "corvane/widget/TrafficRateText.hpp"

namespace corvane {
namespace {

constexpr double KiB = 1024;
constexpr double MiB = KiB * 1024;
constexpr double GiB = MiB * 1024;

struct RateCase {
  const char* name;
  double input;
  const char* number;
  const char* unit;
};

class RateText : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateText, SplitsIntoNumberAndUnit) {
  EXPECT_EQ(TrafficRateText::of(GetParam().input), (TrafficRateText{GetParam().number, GetParam().unit}));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RateText,
    ::testing::Values(RateCase{"Zero", 0, "0", "B/s"}, RateCase{"BytesNeverShowDecimals", 1023.9, "1023", "B/s"},
                      RateCase{"HalfAByte", 0.5, "0", "B/s"}, RateCase{"OneKilobyte", 1024, "1.0", "KB/s"},
                      RateCase{"OneAndAHalfKilobytes", 1536, "1.5", "KB/s"},
                      RateCase{"HundredKilobytes", 102400, "100", "KB/s"},
                      RateCase{"JustBelowOneMegabyte", 1048575, "1023", "KB/s"},
                      RateCase{"RoundsUpToHundredPointZero", 99.96 * KiB, "100.0", "KB/s"},
                      RateCase{"JustBelowTheRoundingEdge", 99.94 * KiB, "99.9", "KB/s"},
                      RateCase{"RoundsToEven", 2.25 * MiB, "2.2", "MB/s"},
                      RateCase{"FiveGigabytes", 5 * GiB, "5.0", "GB/s"},
                      RateCase{"GigabytesNeverGoFurther", 2048 * GiB, "2048", "GB/s"},
                      RateCase{"Negative", -3, "0", "B/s"}, RateCase{"NegativeZero", -0.0, "0", "B/s"},
                      RateCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "0", "B/s"}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(RateTextLocale, AFullStopWhateverTheCLocaleSays) {
  const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (chosen == nullptr) chosen = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const TrafficRateText text = TrafficRateText::of(1536);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text.number, "1.5");
}

TEST(RateTextJoined, IsTheNumberASpaceAndTheUnit) { EXPECT_EQ(TrafficRateText::of(1536).joined(), "1.5 KB/s"); }

}  // namespace
}  // namespace corvane
