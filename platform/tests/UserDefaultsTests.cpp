#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder / "prefs" / "defaults.json"; }
  std::unique_ptr<UserDefaults> open() const {
    return std::make_unique<UserDefaults>(file(), std::make_shared<ManualClock>(Date::fromUnix(1'700'000'000)));
  }
  void writeRaw(const std::string& text) const {
    ASSERT_TRUE(createDirectories(file().parent_path()));
    std::ofstream(file()) << text;
  }
  std::vector<fs::path> asideFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      if (entry.path().filename().string().starts_with("defaults.json.unreadable-")) found.push_back(entry.path());
    }
    return found;
  }

  testing::TempFolder folder;
};

TEST(UserDefaults, AreNotMadeWithoutAClock) {
  EXPECT_THROW(UserDefaults(nullptr), std::invalid_argument);
  EXPECT_THROW(UserDefaults("defaults.json", nullptr), std::invalid_argument);
}

TEST_F(UserDefaultsTest, EachTypeRoundTripsAndSurvivesANewInstance) {
  auto defaults = open();
  ASSERT_TRUE(defaults->setBool("flag", true));
  ASSERT_TRUE(defaults->setInteger("count", -42));
  ASSERT_TRUE(defaults->setDouble("tempo", 1.5));
  ASSERT_TRUE(defaults->setString("name", "Corvane ✓"));
  ASSERT_TRUE(defaults->setValue("marker", json::Value{{"running", true}, {"build", "7"}}));

  auto again = open();
  EXPECT_EQ(again->boolValue("flag"), true);
  EXPECT_EQ(again->integerValue("count"), -42);
  EXPECT_EQ(again->doubleValue("tempo"), 1.5);
  EXPECT_EQ(again->stringValue("name"), "Corvane ✓");
  EXPECT_EQ(again->value("marker"), (json::Value{{"running", true}, {"build", "7"}}));
  EXPECT_TRUE(again->contains("flag"));
  EXPECT_FALSE(again->contains("absent"));
  EXPECT_EQ(again->boolValue("absent"), std::nullopt);
}

TEST_F(UserDefaultsTest, AValueOfAnotherTypeReadsAsNone) {
  writeRaw(R"({"b": 1, "i": 1.5, "big": 1e30, "s": true, "n": "3", "whole": 4.0})");
  auto defaults = open();
  EXPECT_EQ(defaults->boolValue("b"), std::nullopt);
  EXPECT_EQ(defaults->integerValue("i"), std::nullopt);
  EXPECT_EQ(defaults->integerValue("big"), std::nullopt);
  EXPECT_EQ(defaults->stringValue("s"), std::nullopt);
  EXPECT_EQ(defaults->doubleValue("n"), std::nullopt);
  EXPECT_EQ(defaults->integerValue("whole"), 4);
  EXPECT_EQ(defaults->doubleValue("b"), 1.0);
}

TEST_F(UserDefaultsTest, AChangeKeepsEveryOtherKeyAndRemoveDropsOnlyItsOwn) {
  writeRaw(R"({"other": "kept", "gone": 1})");
  auto defaults = open();
  ASSERT_TRUE(defaults->setBool("flag", true));
  ASSERT_TRUE(defaults->remove("gone"));
  ASSERT_TRUE(defaults->remove("never there"));
  EXPECT_EQ(defaults->stringValue("other"), "kept");
  EXPECT_EQ(defaults->boolValue("flag"), true);
  EXPECT_FALSE(defaults->contains("gone"));
}

TEST_F(UserDefaultsTest, ATypeChangeOfAnEqualNumberIsStored) {
  auto defaults = open();
  ASSERT_TRUE(defaults->setInteger("n", 1));
  ASSERT_TRUE(defaults->setDouble("n", 1.0));
  EXPECT_TRUE(open()->value("n")->is_number_float());
}

TEST_F(UserDefaultsTest, ANonFiniteNumberIsRefusedAndNothingChanges) {
  auto defaults = open();
  ASSERT_TRUE(defaults->setDouble("tempo", 2));
  auto refused = defaults->setDouble("tempo", std::numeric_limits<double>::quiet_NaN());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FileError::Kind::unwritable);
  EXPECT_FALSE(defaults->setValue("tempo", json::Value(std::numeric_limits<double>::infinity())));
  EXPECT_EQ(defaults->doubleValue("tempo"), 2.0);
}

TEST_F(UserDefaultsTest, AFileThatDoesNotParseIsMovedAsideAndLoggedBeforeTheFirstChange) {
  for (const std::string text : {"{not json", "[1, 2]", "\"text\""}) {
    SCOPED_TRACE(text);
    fs::remove_all(file().parent_path());
    writeRaw(text);
    ScopedLogCapture capture;
    auto defaults = open();
    EXPECT_EQ(defaults->boolValue("flag"), std::nullopt);
    EXPECT_TRUE(asideFiles().empty()) << "reading alone moves nothing";

    ASSERT_TRUE(defaults->setBool("flag", true));
    const auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].filename(), "defaults.json.unreadable-20231114-221320");
    EXPECT_EQ(readFile(aside[0]), text);
    EXPECT_TRUE(capture.sink().contains("could not be read and was moved aside"));
    EXPECT_EQ(defaults->boolValue("flag"), true);
  }
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNeverReplaced) {
  // A folder where the file should be: it exists and cannot be read as a file.
  ASSERT_TRUE(createDirectories(file()));
  auto defaults = open();
  auto result = defaults->setBool("flag", true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, FileError::Kind::unreadable);
  EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(UserDefaultsTest, ChangesFromSeveralWritersAreAllKept) {
  // Each thread has its own instance, as two processes would, so only the file lock orders them.
  constexpr int writers = 4;
  constexpr int keysEach = 10;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([this, w] {
      auto defaults = open();
      for (int k = 0; k < keysEach; ++k) {
        EXPECT_TRUE(defaults->setInteger("w" + std::to_string(w) + "k" + std::to_string(k), k));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto defaults = open();
  for (int w = 0; w < writers; ++w) {
    for (int k = 0; k < keysEach; ++k) {
      EXPECT_EQ(defaults->integerValue("w" + std::to_string(w) + "k" + std::to_string(k)), k);
    }
  }
}

TEST_F(UserDefaultsTest, TheStandardFileIsUnderTheConfigHome) {
  const testing::EnvironmentGuard config("XDG_CONFIG_HOME", (folder / "config").string());
  {
    UserDefaults defaults(std::make_shared<ManualClock>());
    EXPECT_EQ(defaults.file(), folder / "config" / "corvane" / "defaults.json");
    ASSERT_TRUE(defaults.setString("key", "value"));
    EXPECT_TRUE(fs::is_regular_file(folder / "config" / "corvane" / "defaults.json"));
    EXPECT_EQ(UserDefaults(folder / "config" / "corvane" / "defaults.json", std::make_shared<ManualClock>())
                  .stringValue("key"),
              "value");
  }
}

}  // namespace
}  // namespace corvane
