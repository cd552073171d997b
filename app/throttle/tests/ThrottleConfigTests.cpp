#include "corvane/app/throttle/ThrottleConfig.hpp"
#include "corvane/app/throttle/ThrottleConfigStore.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TempFolder.hpp"

namespace corvane {
namespace {

using corvane::testing::TempFolder;

struct ParseCase {
  std::string typed;
  std::optional<std::int64_t> bits;
};

class ThrottleRateParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ThrottleRateParse, ReadsTypedRates) {
  const ParseCase& c = GetParam();
  const std::optional<ThrottleRate> rate = ThrottleRate::parse(c.typed);
  if (!c.bits) {
    EXPECT_FALSE(rate) << "\"" << c.typed << "\" read as " << rate->bitsPerSecond;
    return;
  }
  ASSERT_TRUE(rate) << "\"" << c.typed << "\" did not read";
  EXPECT_EQ(rate->bitsPerSecond, *c.bits) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThrottleRateParse,
    ::testing::Values(ParseCase{"8 Mb/s", 8'000'000}, ParseCase{"8MB/s", 64'000'000}, ParseCase{"1,5 mbit", 1'500'000},
                      ParseCase{"100 KB/s", 800'000}, ParseCase{"8 kbit", 8'000}, ParseCase{"7.9 kbit", std::nullopt},
                      ParseCase{"1,000 KB/s", 8'000}, ParseCase{"2 GB/s", 10'000'000'000}, ParseCase{"5", std::nullopt},
                      ParseCase{"9000", 9'000}, ParseCase{"fast", std::nullopt}, ParseCase{"", std::nullopt},
                      ParseCase{" \t ", std::nullopt}, ParseCase{"0 Mb/s", std::nullopt},
                      ParseCase{"-3 Mb/s", std::nullopt},
                      // Spaces inside the number are skipped; once the unit begins, digits belong to it.
                      ParseCase{"\t1 2 Mb/s ", 12'000'000}, ParseCase{"3 m 5", 3'000'000},
                      ParseCase{"2 kilobytes", 16'000}, ParseCase{"1.2.3 Mb/s", std::nullopt},
                      ParseCase{".5 Mb/s", 500'000}, ParseCase{"12 kB", 96'000},
                      // A digit of another script is a number character that no decimal reader takes.
                      ParseCase{"5\u0663 Mb/s", std::nullopt},
                      // Far past every range: the largest rate, never an overflow.
                      ParseCase{"99999999999999999999999999 GB/s", 10'000'000'000}));

struct LabelCase {
  std::int64_t bits;
  std::optional<RateUnit> unit;  // none: chosen by the rate
  std::string text;
};

class ThrottleRateLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ThrottleRateLabel, WritesRates) {
  const LabelCase& c = GetParam();
  const ThrottleRate rate = ThrottleRate::unclamped(c.bits);
  EXPECT_EQ(c.unit ? rate.label(*c.unit) : rate.label(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThrottleRateLabel,
    ::testing::Values(LabelCase{0, RateUnit::kilobytesPerSecond, "0 KB/s"}, LabelCase{8'000, std::nullopt, "1 KB/s"},
                      LabelCase{12'000, std::nullopt, "1.5 KB/s"}, LabelCase{1'500'000, std::nullopt, "1.5 Mb/s"},
                      LabelCase{10'000'000'000, std::nullopt, "10000 Mb/s"},
                      LabelCase{999'999, std::nullopt, "125.0 KB/s"}, LabelCase{1'000'000, std::nullopt, "1 Mb/s"},
                      LabelCase{8'000'000, RateUnit::kilobytesPerSecond, "1000 KB/s"},
                      LabelCase{1'234'567, RateUnit::megabitsPerSecond, "1.2 Mb/s"}));

TEST(ThrottleRate, ConstructorClampsAndUnitsHaveTheirFactors) {
  EXPECT_EQ(ThrottleRate(7'999).bitsPerSecond, 0);
  EXPECT_EQ(ThrottleRate(8'000).bitsPerSecond, 8'000);
  EXPECT_EQ(ThrottleRate(20'000'000'000).bitsPerSecond, 10'000'000'000);
  EXPECT_EQ(RateUnitInfo::bitsPerUnit(RateUnit::kilobytesPerSecond), 8'000);
  EXPECT_EQ(RateUnitInfo::bitsPerUnit(RateUnit::megabitsPerSecond), 1'000'000);
  EXPECT_LT(ThrottleRate(8'000), ThrottleRate(9'000));
}

TEST(ThrottleRate, SliderIsLogarithmicBetweenFloorAndCeiling) {
  const std::pair<double, std::int64_t> positions[] = {
      {-0.3, 256'000}, {0, 256'000}, {0.5, 16'000'000}, {1, 1'000'000'000}, {1.7, 1'000'000'000}};
  for (const auto& [position, bits] : positions)
    EXPECT_EQ(ThrottleRate::fromSlider(position).bitsPerSecond, bits) << position;

  EXPECT_DOUBLE_EQ(ThrottleRate::unclamped(20'000'000'000).sliderPosition(), 1.0);
  EXPECT_DOUBLE_EQ(ThrottleRate(100'000).sliderPosition(), 0.0);
  EXPECT_DOUBLE_EQ(ThrottleRate::unclamped(5'000).sliderPosition(), 0.0);
  EXPECT_NEAR(ThrottleRate(16'000'000).sliderPosition(), 0.5, 1e-12);
  // Every position comes back to itself within one step of rounding.
  for (int step = 0; step <= 100; ++step) {
    const double position = step / 100.0;
    EXPECT_NEAR(ThrottleRate::fromSlider(position).sliderPosition(), position, 1e-6) << position;
  }
}

TEST(ThrottleConfig, ActiveRulesAreEnabledWithALimitingRateInOrder) {
  ThrottleConfig config;
  config.apps = {{Uuid::random(), "a", "A", ThrottleRate(8'000), true},
                 {Uuid::random(), "b", "B", ThrottleRate::unclamped(5'000), true},
                 {Uuid::random(), "c", "C", ThrottleRate(1'000'000), false},
                 {Uuid::random(), "d", "D", ThrottleRate(2'000'000), true}};
  std::vector<std::string> keys;
  for (const AppThrottleRule& rule : config.activeRules()) keys.push_back(rule.appKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "d"}));
  EXPECT_FALSE((ThrottleCap{true, ThrottleRate::unclamped(5'000)}.inForce()));
  EXPECT_TRUE((ThrottleCap{true, ThrottleRate(8'000)}.inForce()));
  EXPECT_FALSE((ThrottleCap{false, ThrottleRate(8'000)}.inForce()));
}

class ThrottleConfigStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder.path() / "group" / "throttle.json"; }
  void writeRaw(const std::string& text) {
    ASSERT_TRUE(createDirectories(file().parent_path()));
    ASSERT_TRUE(writeFileAtomically(file(), text));
  }
  std::size_t filesInFolder() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(file().parent_path()),
                                                  std::filesystem::directory_iterator()));
  }

  TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
  ThrottleConfigStore store{file(), clock};
};

TEST_F(ThrottleConfigStoreTest, SavesAndLoadsTheWholeConfiguration) {
  EXPECT_EQ(store.load(), ThrottleConfig{}) << "no file gives the defaults";
  ThrottleConfig config;
  config.cap = {true, ThrottleRate(16'000'000)};
  config.apps = {{Uuid::random(), "org.example.sync", "Sync", ThrottleRate(8'000'000), true},
                 {Uuid::random(), "/usr/bin/curl", "curl", ThrottleRate::unclamped(5'000), false}};
  config.preferredUnit = RateUnit::kilobytesPerSecond;
  ASSERT_TRUE(store.save(config));
  EXPECT_EQ(ThrottleConfigStore(file(), clock).load(), config);
}

TEST_F(ThrottleConfigStoreTest, WritesTheKeysThisProgramReads) {
  ThrottleConfig config;
  const Uuid id = *Uuid::parse("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
  config.apps = {{id, "curl", "curl", ThrottleRate(8'000), true}};
  ASSERT_TRUE(store.save(config));
  EXPECT_EQ(*readFile(file()),
            R"({"apps":[{"appKey":"curl","enabled":true,"id":"0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9","label":"curl",)"
            R"("rate":{"bitsPerSecond":8000}}],"cap":{"enabled":false,"rate":{"bitsPerSecond":0}},)"
            R"("preferredUnit":"megabitsPerSecond"})");
}

TEST_F(ThrottleConfigStoreTest, MissingKeysTakeTheirDefaultsAndStoredRatesStayAsTheyAre) {
  writeRaw(R"({"apps":[]})");
  EXPECT_EQ(store.load(), ThrottleConfig{});

  writeRaw(R"({"cap":{"enabled":true,"rate":{"bitsPerSecond":20000000000}},"apps":[{"id":)"
           R"("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9","appKey":"k","label":"K","rate":{"bitsPerSecond":5000},)"
           R"("enabled":true}]})");
  const ThrottleConfig loaded = store.load();
  EXPECT_EQ(loaded.cap.rate.bitsPerSecond, 20'000'000'000) << "decoding keeps the stored number";
  ASSERT_EQ(loaded.apps.size(), 1u);
  EXPECT_EQ(loaded.apps[0].rate.bitsPerSecond, 5'000);
  EXPECT_TRUE(loaded.activeRules().empty());
  EXPECT_EQ(loaded.preferredUnit, RateUnit::megabitsPerSecond);
}

TEST_F(ThrottleConfigStoreTest, AnUnusableFileGivesTheDefaultsAndIsMovedAsideBeforeTheNextSave) {
  const std::string unusable[] = {
      R"({"cap":{"enabled":true,"rate":{"bitsPerSecond":16000000}},"preferredUnit":"bitsPerFortnight"})",
      R"({"cap":{"enabled":true}})",
      R"({"apps":[{"id":"x","appKey":"k","label":"K","rate":{"bitsPerSecond":8000},"enabled":true}]})",
      R"({"apps":{}})",
      "{not json",
  };
  for (const std::string& text : unusable) {
    TempFolder own;
    const std::filesystem::path path = own.path() / "throttle.json";
    ASSERT_TRUE(writeFileAtomically(path, text));
    ThrottleConfigStore reader(path, clock);
    EXPECT_EQ(reader.load(), ThrottleConfig{}) << text;
    ASSERT_TRUE(reader.save(ThrottleConfig{}));
    // The unreadable file keeps its content under a dated name beside the new one.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(own.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << text;
    EXPECT_EQ(names[0], "throttle.json");
    EXPECT_TRUE(names[1].starts_with("throttle.json.unreadable-")) << names[1];
    EXPECT_EQ(*readFile(own.path() / names[1]), text);
  }
}

TEST_F(ThrottleConfigStoreTest, AFailedWriteLeavesTheOldFile) {
  ThrottleConfig config;
  config.cap = {true, ThrottleRate(8'000'000)};
  ASSERT_TRUE(store.save(config));
  ThrottleConfigStore blocked(file() / "inside", clock);  // a file where a folder must be
  EXPECT_FALSE(blocked.save(ThrottleConfig{}));
  EXPECT_EQ(store.load(), config);
  EXPECT_EQ(filesInFolder(), 1u);
}

}  // namespace
}  // namespace corvane
