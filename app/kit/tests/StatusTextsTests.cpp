// The shared status texts and the system-extension error advice.

#include <gtest/gtest.h>

#include "corvane/app/kit/StatusTexts.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {
namespace {

TEST(UnitRequestError, AdviceByTheCodeTheServicesGive) {
  const QString missing = "The filter is missing from this copy of Corvane. Install the Corvane package again.";
  const QString cancelled =
      "The request was cancelled. Try again and approve it when this computer asks for your password.";
  const QString approval =
      "An administrator has to approve the filter first. Try again and approve it when this computer asks for "
      "your password.";
  const std::pair<int, std::optional<QString>> cases[] = {
      {UnitRequestError::unknown, std::nullopt},
      {UnitRequestError::notInstalled, missing},
      {UnitRequestError::passwordDeclined, cancelled},
      {UnitRequestError::requestSuperseded, cancelled},
      {UnitRequestError::passwordRequired, approval},
      {0, std::nullopt},
      {-1, std::nullopt},
      {14, std::nullopt},
  };
  for (const auto& [code, advice] : cases) EXPECT_EQ(unitErrorAdvice(code), advice) << code;
}

TEST(StatusTexts, SetupProgressByStepsDone) {
  const std::pair<int, const char*> cases[] = {
      {-1, "Four steps, about a minute."},
      {0, "Four steps, about a minute."},
      {1, "Three of four steps left, about a minute."},
      {2, "Two of four steps left, about a minute."},
      {3, "One step left, about a minute."},
      {4, "Almost done."},
      {5, "Almost done."},
  };
  for (const auto& [steps, text] : cases) EXPECT_EQ(setupProgressText(steps), text) << steps;
}

TEST(StatusTexts, DownloadProgressNeverShowsMoreThanExpected) {
  EXPECT_EQ(downloadProgressText(12'345'678, 45'600'000), "12.3 of 45.6 MB");
  EXPECT_EQ(downloadProgressText(50'000'000, 45'600'000), "45.6 of 45.6 MB");
  EXPECT_EQ(downloadProgressText(0, 0), "0.0 of 0.0 MB");
  EXPECT_EQ(downloadProgressText(49'999, 1'050'000), "0.0 of 1.1 MB");
}

TEST(StatusTexts, Durations) {
  const std::tuple<double, const char*, const char*> cases[] = {
      {0, "0 s", "0 seconds"},      {1, "1 s", "1 second"},      {1.4, "1 s", "1 second"},
      {59.4, "59 s", "59 seconds"}, {59.5, "1 min", "1 minute"}, {60, "1 min", "1 minute"},
      {89.6, "2 min", "2 minutes"}, {90, "2 min", "2 minutes"},  {300, "5 min", "5 minutes"},
      {-3, "-3 s", "-3 seconds"},
  };
  for (const auto& [seconds, shortText, longText] : cases) {
    EXPECT_EQ(shortDurationText(seconds), shortText) << seconds;
    EXPECT_EQ(longDurationText(seconds), longText) << seconds;
  }
  EXPECT_EQ(shortDurationText(std::nan("")), "0 s");
}

TEST(StatusTexts, ReaskSentenceByMode) {
  EXPECT_EQ(reaskSentence(true, 300), "blocks it, asks again in 5 min.");
  EXPECT_EQ(reaskSentence(false, 30), "denies it, asks again in 30 s.");
}

TEST(StatusTexts, Percent) {
  const std::pair<double, const char*> cases[] = {{0.999, "99%"}, {1.7, "100%"}, {1.0, "100%"},       {-0.2, "0%"},
                                                  {0.29, "29%"},  {0.0, "0%"},   {std::nan(""), "0%"}};
  for (const auto& [fraction, text] : cases) EXPECT_EQ(percentText(fraction), text) << fraction;
}

}  // namespace
}  // namespace corvane
