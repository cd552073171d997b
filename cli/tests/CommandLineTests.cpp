#include "corvane/cli/CommandLine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

TEST(CommandLineTest, PicksThePathByTheFirstWordOnly) {
  struct Case {
    std::vector<std::string> words;
    CommandPath path;
  };
  const Case cases[] = {
      {{}, CommandPath::automatic},
      {{"-h"}, CommandPath::help},
      {{"--help"}, CommandPath::help},
      {{"help", "stream", "whatever"}, CommandPath::help},
      {{"stream"}, CommandPath::stream},
      {{"log", "--help"}, CommandPath::stream},
      {{"decide"}, CommandPath::decide},
      {{"decision"}, CommandPath::decide},
      {{"prompts"}, CommandPath::decide},
      {{"inspector"}, CommandPath::inspector},
      {{"inspector", "ca", "status"}, CommandPath::inspector},
      {{"Inspector"}, CommandPath::unrecognised},
      {{"Stream"}, CommandPath::unrecognised},
      {{""}, CommandPath::unrecognised},
      {{"stre"}, CommandPath::unrecognised},
      {{"status"}, CommandPath::unrecognised},
      {{"--helpx"}, CommandPath::unrecognised},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandPath(c.words), c.path) << (c.words.empty() ? "(none)" : c.words.front());
  }
}

TEST(CommandLineTest, UsageTextIsTwelveLinesWithAlignedCommands) {
  const std::string usage(usageText());
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 11);
  EXPECT_NE(usage.back(), '\n');
  EXPECT_NE(usage.find("\n  corvanectl decide     decisions only;"), std::string::npos);
  EXPECT_NE(usage.find("\n  corvanectl --help     this text\n"), std::string::npos);
}

TEST(CommandLineTest, UnrecognisedWordIsQuotedAsTypedBeforeTheUsage) {
  EXPECT_EQ(unrecognisedCommandMessage("status"), "Unknown command \"status\".\n\n" + std::string(usageText()) + "\n");
  EXPECT_EQ(unrecognisedCommandMessage("").substr(0, 20), "Unknown command \"\".\n");
  EXPECT_EQ(unrecognisedCommandMessage("a\x1b[2Jb").substr(0, 28), "Unknown command \"a\\x1b[2Jb\".");
}

TEST(CommandLineTest, HelpAndUnknownWordsEndWithTheirStatus) {
  const std::vector<std::string> help{"help", "extra"};
  const auto clock = std::make_shared<ManualClock>();
  const auto scheduler = std::make_shared<ManualScheduler>(clock);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runCommandLine(help, clock, scheduler), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(usageText()) + "\n");

  const std::vector<std::string> unknown{"Stream"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runCommandLine(unknown, clock, scheduler), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), unrecognisedCommandMessage("Stream"));
}

}  // namespace
}  // namespace corvane
