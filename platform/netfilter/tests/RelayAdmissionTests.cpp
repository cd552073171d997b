// The proxy host's caps on open connections: sized from the descriptor limit with a reserve, and
// counted per uid and in total, each place given back when its ticket goes.

#include "corvane/platform/netfilter/RelayAdmission.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

TEST(RelayCaps, AreSizedFromTheDescriptorLimitLeavingAReserve) {
  struct Case {
    rlim_t limit;
    std::size_t total;
    std::size_t perUID;
  };
  const std::vector<Case> cases = {
      {1024, 384, 192},       // the usual default: 256 kept back, two descriptors a connection
      {65536, 24576, 12288},  // the unit's limit: a quarter kept back
      {300, 22, 11},          // tight: the 256 reserve still holds
      {256, 1, 1},            // nothing beyond the reserve: one connection, never none
      {0, 1, 1},
      {RLIM_INFINITY, 393216, 196608},  // unlimited is sized as a large finite limit
  };
  for (const Case& c : cases) {
    const RelayCaps caps = RelayCaps::fromDescriptorLimit(c.limit);
    EXPECT_EQ(caps.total, c.total) << "limit " << c.limit;
    EXPECT_EQ(caps.perUID, c.perUID) << "limit " << c.limit;
  }
}

TEST(RelayAdmission, CountsEachUidAndTheTotalAndGivesPlacesBack) {
  const auto admission = RelayAdmission::create({3, 2});
  using Refusal = RelayAdmission::Refusal;
  std::vector<RelayAdmission::Ticket> held;
  // Each step: the uid asking, and the refusal expected (none when admitted).
  struct Step {
    std::optional<std::uint32_t> uid;
    std::optional<Refusal> refusal;
  };
  const std::vector<Step> steps = {
      {1000, std::nullopt},         {1000, std::nullopt}, {1000, Refusal::perUID},  // one uid's share is two
      {std::nullopt, std::nullopt},                                                 // unknown uids count apart
      {1001, Refusal::total},                                                       // three in all
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto admitted = admission->admit(steps[i].uid);
    if (steps[i].refusal) {
      ASSERT_FALSE(admitted.has_value()) << "step " << i;
      EXPECT_EQ(admitted.error(), *steps[i].refusal) << "step " << i;
    } else {
      ASSERT_TRUE(admitted.has_value()) << "step " << i;
      held.push_back(std::move(*admitted));
    }
  }
  EXPECT_EQ(admission->live(), 3u);
  EXPECT_EQ(admission->live(1000), 2u);
  EXPECT_EQ(admission->live(1001), 0u);
  EXPECT_TRUE(admission->full());

  // A copy of a ticket holds the same place; the place comes back with the last copy.
  RelayAdmission::Ticket copy = held.front();
  held.erase(held.begin());
  EXPECT_EQ(admission->live(1000), 2u);
  copy.reset();
  EXPECT_EQ(admission->live(1000), 1u);
  EXPECT_FALSE(admission->full());
  auto other = admission->admit(1001);
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(admission->admit(1000).has_value());

  held.clear();
  other->reset();
  EXPECT_EQ(admission->live(), 0u);
  EXPECT_EQ(admission->live(1000), 0u);
  EXPECT_EQ(admission->live(std::nullopt), 0u);
}

}  // namespace
}  // namespace corvane
