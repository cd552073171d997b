#include <gtest/gtest.h>

#include <cerrno>

#include "corvane/filter/inspector/tls/PinningTracker.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1767225600);
const AppIdentity tool{"com.vendor.tool", "TEAM1", "/usr/bin/tool", std::nullopt};
const AppIdentity unsignedTool{std::nullopt, std::nullopt, "/opt/tool", std::nullopt};
const PinningSignal closed = PinningSignal::closedConnection();

TEST(PinningTracker, PairsArePinnedForSevenDaysByNormalisedHost) {
  PinningTracker tracker;
  EXPECT_FALSE(tracker.isPinned(tool, "shop.test", now));
  EXPECT_TRUE(tracker.record(PinningSignal::certificateAlert(48), tool, " Shop.TEST..", now));
  EXPECT_TRUE(tracker.isPinned(tool, "shop.test", now + 1));
  EXPECT_TRUE(tracker.isPinned(tool, "shop.test", now + 604799));
  EXPECT_FALSE(tracker.isPinned(tool, "shop.test", now + 604800));  // exactly at the end: no longer
  EXPECT_FALSE(tracker.isPinned(tool, "other.test", now));
  EXPECT_FALSE(tracker.isPinned(unsignedTool, "shop.test", now));

  // A program without a signing identifier is known by its path.
  tracker.record(closed, unsignedTool, "shop.test", now);
  EXPECT_EQ(tracker.until.count(PinningTracker::Key{"/opt/tool", "shop.test"}), 1u);
  AppIdentity samePath = unsignedTool;
  samePath.cdhash = "ab";
  EXPECT_TRUE(tracker.isPinned(samePath, "shop.test", now));
}

TEST(PinningTracker, RecordingAgainExtendsWithoutEvicting) {
  PinningTracker tracker;
  tracker.capacity = 3;
  tracker.record(closed, tool, "a.test", now);
  tracker.record(closed, tool, "b.test", now + 1);
  tracker.record(closed, tool, "c.test", now + 2);
  tracker.record(closed, tool, "a.test", now + 100);
  EXPECT_EQ(tracker.until.size(), 3u);
  EXPECT_EQ(tracker.until.at(PinningTracker::Key{"com.vendor.tool", "a.test"}), now + 100 + 604800);
}

TEST(PinningTracker, AFullTableDropsExpiredEntriesElseTheFirstToExpire) {
  PinningTracker tracker;
  for (int i = 0; i < 2048; ++i) tracker.record(closed, tool, "h" + std::to_string(i) + ".test", now + i);
  tracker.record(closed, tool, "new.test", now + 5000);
  EXPECT_EQ(tracker.until.size(), 2048u);
  EXPECT_FALSE(tracker.isPinned(tool, "h0.test", now + 5000));
  EXPECT_TRUE(tracker.isPinned(tool, "h1.test", now + 5000));

  // Ten entries expired by now: only those go, even though there is then room to spare.
  PinningTracker withExpired;
  for (int i = 0; i < 2048; ++i) withExpired.record(closed, tool, "h" + std::to_string(i) + ".test", now + i);
  const Date later = now + 604800 + 9;  // h0..h9 have ended
  withExpired.record(closed, tool, "new.test", later);
  EXPECT_EQ(withExpired.until.size(), 2039u);
  EXPECT_TRUE(withExpired.isPinned(tool, "h10.test", later));
}

TEST(PinningTracker, RemoveAllForgetsEveryPair) {
  PinningTracker tracker;
  tracker.record(closed, tool, "shop.test", now);
  tracker.removeAll();
  EXPECT_FALSE(tracker.isPinned(tool, "shop.test", now));
}

TEST(PinningSignal, FromHowTheHandshakeEnded) {
  const struct {
    std::optional<std::int32_t> tls;
    std::optional<std::int32_t> posix;
    bool early;
    std::optional<PinningSignal> expected;
  } cases[] = {
      {-9825, std::nullopt, false, PinningSignal::certificateAlert(42)},
      {-9826, std::nullopt, false, PinningSignal::certificateAlert(43)},
      {-9827, std::nullopt, false, PinningSignal::certificateAlert(44)},
      {-9828, std::nullopt, false, PinningSignal::certificateAlert(45)},
      {-9829, std::nullopt, false, PinningSignal::certificateAlert(46)},
      {-9831, std::nullopt, false, PinningSignal::certificateAlert(48)},
      {-9832, std::nullopt, false, PinningSignal::certificateAlert(49)},
      {-9830, std::nullopt, false, std::nullopt},
      {-9805, std::nullopt, false, closed},
      {-9806, std::nullopt, false, closed},
      {-9816, std::nullopt, false, closed},
      {-9808, std::nullopt, false, std::nullopt},
      {-9808, ECONNRESET, true, std::nullopt},  // a TLS status decides alone
      {std::nullopt, ECONNRESET, false, closed},
      {std::nullopt, EPIPE, false, closed},
      {std::nullopt, ETIMEDOUT, false, std::nullopt},
      {std::nullopt, ETIMEDOUT, true, closed},
      {std::nullopt, std::nullopt, true, closed},
      {std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pinningSignal(c.tls, c.posix, c.early), c.expected)
        << c.tls.value_or(0) << " " << c.posix.value_or(0) << " " << c.early;
  }
}

TEST(UpstreamFailure, ClassesAndTexts) {
  for (std::int32_t status : {-9807, -9808, -9812, -9813, -9814, -9815, -9843, -67602, -67690, -67818, -67843}) {
    EXPECT_TRUE(isCertificateTrustFailure(status)) << status;
    EXPECT_EQ(UpstreamFailure::ofTLSStatus(status), UpstreamFailure::untrusted(status));
  }
  for (std::int32_t status : {-9806, -9825, 0, 9813}) EXPECT_FALSE(isCertificateTrustFailure(status)) << status;
  EXPECT_EQ(upstreamFailureText(UpstreamFailure::ofTLSStatus(-9813)), "upstream certificate not trusted (-9813)");
  EXPECT_EQ(upstreamFailureText(UpstreamFailure::ofTLSStatus(-9806)), "upstream TLS failed (-9806)");
  EXPECT_EQ(upstreamFailureText(UpstreamFailure::unreachable("Connection refused")),
            "upstream unreachable: Connection refused");
  EXPECT_EQ(upstreamFailureText(UpstreamFailure::timedOut()), "upstream timed out");
}

}  // namespace
}  // namespace corvane
