// Folding a later list of changed sessions into an earlier one by id.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {
namespace {

Uuid id(std::uint8_t n) {
  Uuid value;
  value.bytes[15] = n;
  return value;
}

InspectorSession session(std::uint8_t n, std::string server) {
  return InspectorSession{.id = id(n), .serverName = std::move(server)};
}

// "n:server" for each session, so a failure shows both what was kept and where.
std::vector<std::string> described(const std::vector<InspectorSession>& sessions) {
  std::vector<std::string> out;
  for (const auto& s : sessions) out.push_back(std::to_string(s.id.bytes[15]) + ":" + s.serverName.value_or("-"));
  return out;
}

struct MergeCase {
  const char* name;
  std::vector<InspectorSession> existing;
  std::vector<InspectorSession> updates;
  std::vector<std::string> result;
};

class MergeSessions : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeSessions, ReplacesByIdInPlaceAndAppendsNewOnes) {
  const MergeCase& c = GetParam();
  EXPECT_EQ(described(mergeSessions(c.updates, c.existing)), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeSessions,
                         ::testing::Values(MergeCase{"ReplaceAndAppend",
                                                     {session(1, "a"), session(2, "b")},
                                                     {session(2, "b2"), session(3, "c")},
                                                     {"1:a", "2:b2", "3:c"}},
                                           MergeCase{"RepeatedIdLastWinsAtFirstPlace",
                                                     {},
                                                     {session(3, "c"), session(4, "d"), session(3, "c2")},
                                                     {"3:c2", "4:d"}},
                                           MergeCase{
                                               "NoUpdates", {session(1, "a"), session(2, "b")}, {}, {"1:a", "2:b"}},
                                           MergeCase{"DuplicateIdInExistingOnlyFirstReplaced",
                                                     {session(1, "a"), session(1, "a-again")},
                                                     {session(1, "a2")},
                                                     {"1:a2", "1:a-again"}},
                                           MergeCase{"NewIdsKeepTheirOrder",
                                                     {session(9, "z")},
                                                     {session(5, "e"), session(4, "d")},
                                                     {"9:z", "5:e", "4:d"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MergeSessions, AnUpdateReplacesTheWholeRecord) {
  const std::vector<InspectorSession> merged = mergeSessions(
      std::vector{InspectorSession{.id = id(1), .serverName = std::nullopt}}, {session(1, "old.example")});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].serverName, std::nullopt);
}

}  // namespace
}  // namespace corvane
