#include "corvane/platform/linux/ProcessStat.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(ProcessStat, ReadsFieldsAfterTheLastParenthesis) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<ProcessStat> expected;
  };
  const std::string tail = " S 41 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 100000 10";
  const std::string names[] = {"1234 (sleep)", "1234 (a) (b))", "1234 (with space)", "1234 ()"};
  for (const std::string& head : names) {
    const auto stat = parseProcessStat(head + tail + "\n");
    ASSERT_TRUE(stat) << head;
    EXPECT_EQ(*stat, (ProcessStat{1234, 'S', 41, 987654, 42, 42, 0})) << head;
  }
  const Case bad[] = {
      {"no name", "1234 S 41 42", std::nullopt},
      {"pid not a number", "x12 (sleep) S 41 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654", std::nullopt},
      {"too few fields", "1234 (sleep) S 41 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0", std::nullopt},
      {"parent not a number", "1234 (sleep) S x 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654", std::nullopt},
      {"start time negative", "1234 (sleep) S 41 42 42 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 -5", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : bad) EXPECT_EQ(parseProcessStat(c.text), c.expected) << c.what;
}

TEST(ProcessStat, EffectiveUIDIsTheSecondNumberOfTheUidLine) {
  EXPECT_EQ(effectiveUIDFromStatus("Name:\tx\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t5\t5\t5\t5\n"), 0u);
  EXPECT_EQ(effectiveUIDFromStatus("Uid:\t0\t1000\t1000\t1000"), 1000u);
  EXPECT_FALSE(effectiveUIDFromStatus("Name:\tx\nGid:\t5\t5\t5\t5\n"));
  EXPECT_FALSE(effectiveUIDFromStatus("Uid:\t1000\n"));
  EXPECT_FALSE(effectiveUIDFromStatus("Uid:\t1000\tx\t0\t0\n"));
  // "Uid" must begin the line; a name holding it does not count.
  EXPECT_FALSE(effectiveUIDFromStatus("Name:\tUid:\t1\t2\n"));
}

}  // namespace
}  // namespace corvane
