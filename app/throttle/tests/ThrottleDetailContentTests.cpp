#include "corvane/app/throttle/ThrottleDetailContent.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Kind = ThrottleHelperClient::State::Kind;

FlowEvent seen(std::optional<std::string> identifier, std::string path) {
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.app = AppIdentity{std::move(identifier), std::nullopt, std::move(path), std::nullopt};
  return flow;
}

TEST(ThrottleDetailContent, RateTextsAndTheCapsTone) {
  const std::pair<std::int64_t, std::string> texts[] = {
      {0, "Unlimited"}, {5'000, "Unlimited"}, {999'999, "125.0 KB/s"}, {1'000'000, "1 Mb/s"}, {1'500'000, "1.5 Mb/s"}};
  for (const auto& [bits, text] : texts)
    EXPECT_EQ(ThrottleDetailContent::rateText(ThrottleRate::unclamped(bits)), text);

  using tones::Tone;
  EXPECT_EQ(ThrottleDetailContent::capTone({true, ThrottleRate(8'000)}), Tone::Accent);
  EXPECT_EQ(ThrottleDetailContent::capTone({true, ThrottleRate(0)}), Tone::Secondary) << "on, but no rate";
  EXPECT_EQ(ThrottleDetailContent::capTone({false, ThrottleRate(16'000'000)}), Tone::Secondary) << "a rate, but off";
}

TEST(ThrottleDetailContent, TheShaperBannerShowsUntilTheHelperIsEnabled) {
  EXPECT_FALSE(ThrottleDetailContent::showsShaperBanner({Kind::enabled, {}}));
  EXPECT_TRUE(ThrottleDetailContent::showsShaperBanner({Kind::notRegistered, {}}));
  EXPECT_TRUE(ThrottleDetailContent::showsShaperBanner(ThrottleHelperClient::unavailable()));
}

TEST(ThrottleDetailContent, TheCapEntryReadsAsTypedThenInThePreferredUnit) {
  struct Case {
    std::string typed;
    RateUnit unit;
    std::optional<std::int64_t> bits;
    bool canSet;
  };
  const Case cases[] = {
      {"5", RateUnit::megabitsPerSecond, 5'000'000, true},  // 5 bit/s is no rate; 5 Mb/s is
      {"2 MB/s", RateUnit::megabitsPerSecond, 16'000'000, true},
      {"9000", RateUnit::kilobytesPerSecond, 9'000, true},  // bits per second as typed
      {"0.5", RateUnit::kilobytesPerSecond, std::nullopt, false},
      {"fast", RateUnit::megabitsPerSecond, std::nullopt, false},
      {"", RateUnit::megabitsPerSecond, std::nullopt, false},
      {" \t ", RateUnit::megabitsPerSecond, std::nullopt, false},
      {" 12 ", RateUnit::kilobytesPerSecond, 96'000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThrottleDetailContent::capEntry(c.typed, c.unit), c.bits) << "\"" << c.typed << "\"";
    EXPECT_EQ(ThrottleDetailContent::canSet(c.typed, c.unit), c.canSet) << "\"" << c.typed << "\"";
  }
}

TEST(ThrottleDetailContent, RowsSayWhichLimitsShareAServer) {
  ThrottleConfig config;
  config.apps = {{Uuid::random(), "org.example.sync", "Sync", ThrottleRate(8'000'000), true},
                 {Uuid::random(), "/usr/bin/rsync", "rsync", ThrottleRate::unclamped(5'000), false},
                 {Uuid::random(), "/usr/bin/curl", "curl", ThrottleRate(1'500'000), true},
                 {Uuid::random(), "/usr/bin/wget", "wget", ThrottleRate(1'000'000), true}};
  ThrottleCenter::EndpointTable endpoints;
  endpoints["org.example.sync"] = {{{"10.0.0.2", 443}, Date{1}}, {{"10.0.0.3", 443}, Date{1}}};
  endpoints["/usr/bin/rsync"] = {{{"10.0.0.2", 443}, Date{1}}};
  endpoints["/usr/bin/curl"] = {{{"10.0.0.3", 443}, Date{1}}, {{"10.0.0.2", 80}, Date{1}}};
  endpoints["/usr/bin/wget"] = {{{"10.0.0.9", 443}, Date{1}}};

  const std::vector<ThrottleDetailContent::Row> rows = ThrottleDetailContent::rows(config, endpoints);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].sharing, "Shares a server with rsync and curl.");
  EXPECT_EQ(rows[1].rateText, "Unlimited");
  EXPECT_FALSE(rows[1].enabled);
  EXPECT_EQ(rows[1].sharing, "Shares a server with Sync.");
  EXPECT_EQ(rows[2].sharing, "Shares a server with Sync.") << "another port of the same address is another server";
  EXPECT_EQ(rows[3].sharing, std::nullopt);
  EXPECT_EQ(rows[2].id, config.apps[2].id);
}

TEST(ThrottleDetailContent, OfferedProgramsAreTheNewestTwentyNotYetLimited) {
  ThrottleConfig config;
  config.apps = {{Uuid::random(), "/usr/bin/curl", "curl", ThrottleRate(8'000), true}};
  std::vector<FlowEvent> log{seen(std::nullopt, "/usr/bin/curl"), seen("org.example.sync", "/opt/Sync/sync.bin"),
                             seen(std::string(), "/usr/bin/wget"), seen("org.example.sync", "/opt/Sync/other")};
  for (int i = 0; i < 30; ++i) log.push_back(seen(std::nullopt, "/usr/bin/tool" + std::to_string(i)));

  const auto offered = ThrottleDetailContent::offeredPrograms(log, config);
  ASSERT_EQ(offered.size(), 20u);
  EXPECT_EQ(offered[0], (ThrottleDetailContent::OfferedProgram{"org.example.sync", "sync"}))
      << "keyed by its signing identifier, named by its file";
  EXPECT_EQ(offered[1], (ThrottleDetailContent::OfferedProgram{"/usr/bin/wget", "wget"})) << "an empty identifier";
  EXPECT_EQ(offered[2].key, "/usr/bin/tool0");
  EXPECT_EQ(offered[19].key, "/usr/bin/tool17");
  EXPECT_TRUE(ThrottleDetailContent::offeredPrograms({}, config).empty());
}

TEST(ThrottleDetailContent, ANewLimitStartsAtTheCapsRateElseOneMegabit) {
  ThrottleConfig config;
  config.cap = {false, ThrottleRate(4'000'000)};
  EXPECT_EQ(ThrottleDetailContent::startingRate(config), 4'000'000);
  config.cap.rate = ThrottleRate(0);
  EXPECT_EQ(ThrottleDetailContent::startingRate(config), 1'000'000);
}

}  // namespace
}  // namespace corvane
