#include "corvane/platform/netfilter/FlowShares.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Admission = FlowShares::Admission;
using Account = FlowShares::Account;

const Account alice{1000, false};
const Account bob{1001, false};
const Account unnamed{std::nullopt, false};
const Account relay{0, true};
const Account root{0, false};

FlowShares::Settings small() {
  FlowShares::Settings settings;
  settings.capacity = 10;
  settings.perAccount = 4;
  settings.newFlowsPerSecond = 1000;
  settings.burst = 1000;
  return settings;
}

TEST(FlowSharesTest, AFullShareRefusesOnlyItsOwnAccountUntilASlotIsGivenBack) {
  FlowShares shares(small());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shares.admit(alice, 0s), Admission::admitted);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::shareFull);
  // Neither another uid, nor root, nor the packets whose socket was not named share alice's slots.
  for (const Account& other : {bob, root, unnamed}) EXPECT_EQ(shares.admit(other, 0s), Admission::admitted);
  EXPECT_EQ(shares.held(alice), 4u);
  EXPECT_EQ(shares.total(), 7u);
  shares.release(alice);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::admitted);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::shareFull);
}

TEST(FlowSharesTest, TheWholeTableBoundsEveryAccountAndPrivilegedSocketsOnlyByIt) {
  FlowShares shares(small());
  // Privileged sockets hold no share: they take slots up to the whole table.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(shares.admit(relay, 0s), Admission::admitted);
  EXPECT_EQ(shares.held(relay), 0u);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::admitted);
  EXPECT_EQ(shares.admit(bob, 0s), Admission::admitted);
  EXPECT_EQ(shares.total(), 10u);
  for (const Account& any : {alice, bob, relay, unnamed}) EXPECT_EQ(shares.admit(any, 0s), Admission::tableFull);
  shares.release(relay);
  EXPECT_EQ(shares.admit(unnamed, 0s), Admission::admitted);
  shares.clear();
  EXPECT_EQ(shares.total(), 0u);
  EXPECT_EQ(shares.held(alice), 0u);
}

TEST(FlowSharesTest, AnAccountsRateIsABucketThatRefillsWithTimeAndRefusalsCostNothing) {
  FlowShares::Settings settings = small();
  settings.perAccount = 1000;
  settings.capacity = 1000;
  settings.newFlowsPerSecond = 10;
  settings.burst = 3;
  FlowShares shares(settings);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shares.admit(alice, 5s), Admission::admitted);
  EXPECT_EQ(shares.admit(alice, 5s), Admission::rateExceeded);
  EXPECT_EQ(shares.admit(alice, 5s), Admission::rateExceeded);
  // Another account has its own bucket.
  EXPECT_EQ(shares.admit(bob, 5s), Admission::admitted);
  // A tenth of a second brings one token back, however many refusals came before.
  EXPECT_EQ(shares.admit(alice, 5s + 100ms), Admission::admitted);
  EXPECT_EQ(shares.admit(alice, 5s + 100ms), Admission::rateExceeded);
  // A long pause fills the bucket to its burst, no further.
  const auto later = 60s;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shares.admit(alice, later), Admission::admitted);
  EXPECT_EQ(shares.admit(alice, later), Admission::rateExceeded);
  EXPECT_EQ(shares.held(alice), 7u);
}

TEST(FlowSharesTest, AWithdrawnAdmissionGivesBackItsSlotAndWhatItCostOfTheRate) {
  FlowShares::Settings settings = small();
  settings.newFlowsPerSecond = 1;
  settings.burst = 2;
  FlowShares shares(settings);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::admitted);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::admitted);
  shares.withdraw(alice);
  EXPECT_EQ(shares.held(alice), 1u);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::admitted);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::rateExceeded);
  // A release keeps the cost: the flow was judged.
  shares.release(alice);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::rateExceeded);
}

TEST(FlowSharesTest, ReleasingMoreThanWasTakenNeverWrapsACount) {
  FlowShares shares(small());
  shares.release(alice);
  shares.release(relay);
  EXPECT_EQ(shares.total(), 0u);
  EXPECT_EQ(shares.admit(alice, 0s), Admission::admitted);
  shares.release(bob);
  EXPECT_EQ(shares.held(alice), 1u);
  EXPECT_EQ(shares.total(), 1u);
}

}  // namespace
}  // namespace corvane
