#include "corvane/platform/linux/ProcessLineage.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "RecordedProcessTable.hpp"
#include "corvane/platform/linux/ProcProcessTable.hpp"

namespace corvane {
namespace {

TEST(ProcessLineageTest, TheFieldsAreCountedFromTheLastParenthesisOfTheName) {
  const auto lineage =
      parseProcessLineage("4242 (a) b (c) S 41 4240 4100 34817 4240 4194560 0 0 0 0 0 0 0 0 20 0 1 0 987654 0 0\n");
  ASSERT_TRUE(lineage);
  EXPECT_EQ(*lineage, (ProcessLineage{4242, 41, 4240, 4100, 34817, 987654}));
  EXPECT_FALSE(parseProcessLineage("4242 (a) S 41 x 4100 0"));
  EXPECT_FALSE(parseProcessLineage("4242 (a) S 41 4240"));
  EXPECT_FALSE(parseProcessLineage(""));
}

TEST(ProcessLineageTest, TheTableReadsThisProcessAndARecordedOne) {
  const auto self = ProcProcessTable().lineage(::getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->pid, ::getpid());
  EXPECT_EQ(self->parentPID, ::getppid());
  EXPECT_EQ(self->processGroup, ::getpgrp());
  EXPECT_EQ(self->session, ::getsid(0));
  EXPECT_GT(self->startTime, 0u);

  testing::RecordedProcessTable recorded;
  recorded.add(300, 200, 300, 100, 34816, 5000, "sh (x)");
  EXPECT_EQ(recorded.table()->lineage(300), (ProcessLineage{300, 200, 300, 100, 34816, 5000}));
  EXPECT_FALSE(recorded.table()->lineage(301));
  EXPECT_FALSE(recorded.table()->lineage(0));
}

TEST(ProcessLineageTest, TheTableReadsArgumentsAndTheWorkingFolder) {
  const auto own = ProcProcessTable().arguments(::getpid());
  ASSERT_TRUE(own);
  ASSERT_FALSE(own->empty());
  EXPECT_EQ(ProcProcessTable().workingDirectory(::getpid()), std::filesystem::current_path().string());

  testing::RecordedProcessTable recorded;
  recorded.add(300, 200, 300, 100, 0, 5000, "node");
  recorded.setArguments(300, {"node", "--no-warnings", "/usr/bin/claude", "", "-p"});
  recorded.setWorkingDirectory(300, "/home/ada/shop");
  EXPECT_EQ(recorded.table()->arguments(300),
            (std::vector<std::string>{"node", "--no-warnings", "/usr/bin/claude", "", "-p"}));
  EXPECT_EQ(recorded.table()->workingDirectory(300), "/home/ada/shop");
  // Past the limit the arguments are cut, never read whole.
  EXPECT_EQ(recorded.table()->arguments(300, 8), (std::vector<std::string>{"node", "--n"}));
  // A process whose command line is empty (a kernel thread) or gone has none.
  recorded.add(301, 2, 0, 0, 0, 10, "kworker");
  recorded.setArguments(301, {});
  EXPECT_FALSE(recorded.table()->arguments(301));
  EXPECT_FALSE(recorded.table()->arguments(302));
  EXPECT_FALSE(recorded.table()->workingDirectory(302));
}

}  // namespace
}  // namespace corvane
