// The shared status texts and the system-extension error advice.

#include <gtest/gtest.h>

#include "corvane/app/kit/StatusTexts.hpp"

namespace corvane {
namespace {

TEST(SystemExtensionError, ReadsTheCodeOfTheFirstDomainMatch) {
  const std::pair<QString, std::optional<std::int64_t>> cases[] = {
      {"The operation couldn't be completed. (OSSystemExtensionErrorDomain error 8.)", 8},
      {"OSSystemExtensionErrorDomain error 13 then OSSystemExtensionErrorDomain error 3", 13},
      {"OSSystemExtensionErrorDomain error 0042", 42},
      {"OSSystemExtensionErrorDomain error 99999999999999999999", std::nullopt},  // beyond 64 bits
      {"OSSystemExtensionErrorDomain error", std::nullopt},
      {"OSSystemExtensionErrorDomain  error 8", std::nullopt},  // the spacing is exact
      {"error 8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(systemExtensionErrorCode(text), code) << text.toStdString();
}

TEST(SystemExtensionError, AdviceByCode) {
  const QString moved = "Corvane is not where its package installs it. Install the Corvane package, then try again.";
  const QString missing = "The filter is missing from this copy of Corvane. Install the Corvane package again.";
  const QString verify = "The filter's files could not be verified. Install the Corvane package again.";
  const QString managed = "A policy on this computer does not allow the filter. Ask whoever manages this computer.";
  const QString cancelled =
      "The request was cancelled. Try again and approve it when this computer asks for your password.";
  const QString approval =
      "An administrator has to approve the filter first. Try again and approve it when this computer asks for "
      "your password.";
  const std::pair<int, std::optional<QString>> cases[] = {
      {1, std::nullopt}, {2, std::nullopt}, {3, moved},     {4, missing},       {5, missing},
      {6, std::nullopt}, {7, std::nullopt}, {8, verify},    {9, verify},        {10, managed},
      {11, cancelled},   {12, cancelled},   {13, approval}, {14, std::nullopt},
  };
  for (const auto& [code, advice] : cases) {
    EXPECT_EQ(systemExtensionErrorAdvice(QStringLiteral("(OSSystemExtensionErrorDomain error %1.)").arg(code)), advice)
        << code;
  }
  EXPECT_EQ(systemExtensionErrorAdvice("The extension could not be loaded."), std::nullopt);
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
