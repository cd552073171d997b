// The module catalogue and the module record's file.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "DesktopWords.hpp"
#include "TempFolder.hpp"
#include "corvane/app/modules/ModuleActivations.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(ModuleCatalogue, EveryModuleHasExactlyOneEntryAndTheRawValuesRoundTrip) {
  std::set<ModuleID> seen;
  for (const ModuleManifest& entry : ModuleManifest::all()) {
    EXPECT_TRUE(seen.insert(entry.id).second) << rawValue(entry.id) << " is listed twice";
    EXPECT_EQ(entry.availability, ModuleManifest::Availability::available);
    EXPECT_FALSE(entry.summary.empty());
  }
  EXPECT_EQ(seen.size(), allModuleIDs.size());
  for (ModuleID id : allModuleIDs) {
    EXPECT_EQ(ModuleManifest::manifest(id).id, id);
    EXPECT_EQ(moduleIDFromRaw(rawValue(id)), id);
  }
  EXPECT_EQ(moduleIDFromRaw("firewallOfTheFuture"), std::nullopt);
  EXPECT_EQ(moduleIDFromRaw("TrackerBlocker"), std::nullopt) << "raw values are exact";
}

TEST(ModuleCatalogue, ThrottleComesSixthAndTheTextsSpeakOfThisComputer) {
  const auto& all = ModuleManifest::all();
  EXPECT_EQ(all[0].name, "Blocklist");
  EXPECT_EQ(all[5].id, ModuleID::throttle);
  EXPECT_EQ(all[6].id, ModuleID::sceneProfiles);
  EXPECT_EQ(all[11].id, ModuleID::inspector);
  EXPECT_TRUE(ModuleManifest::manifest(ModuleID::trackerBlocker).downloadsData);
  EXPECT_TRUE(ModuleManifest::manifest(ModuleID::geoLocation).downloadsData);
  EXPECT_FALSE(ModuleManifest::manifest(ModuleID::dnsControl).downloadsData);
  for (const ModuleManifest& entry : all) {
    EXPECT_FALSE(testing::namesAnotherSystem(entry.summary)) << entry.name << ": " << entry.summary;
  }
  EXPECT_NE(ModuleManifest::manifest(ModuleID::terminalMonitor).summary.find("in a terminal"), std::string::npos);
}

class ModuleActivationsFile : public ::testing::Test {
 protected:
  fs::path file() const { return folder / "group" / "modules.json"; }
  ModuleActivationsStore store() const { return ModuleActivationsStore(file(), clock); }
  void write(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  std::vector<fs::path> asideFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      if (entry.path().filename().string().starts_with("modules.json.unreadable-")) found.push_back(entry.path());
    }
    return found;
  }
  std::string contents(const fs::path& path) const { return readFile(path).value_or("<unreadable>"); }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
};

TEST_F(ModuleActivationsFile, AFirstStartReadsAsNothingInstalledAndTheFirstSaveMakesTheFolder) {
  ModuleActivationsStore s = store();
  EXPECT_EQ(s.load(), ModuleActivations{});
  ASSERT_FALSE(fs::exists(file().parent_path()));
  ModuleActivations record;
  record.installed = {"dnsControl", "trackerBlocker"};
  record.enabled = {"trackerBlocker"};
  ASSERT_TRUE(s.save(record));
  const auto written = json::parse(contents(file()));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written,
            json::parse(R"({"installed":["dnsControl","trackerBlocker"],"enabled":["trackerBlocker"]})").value());
  EXPECT_EQ(contents(file()).find('\n'), std::string::npos) << "written compactly";
  EXPECT_EQ(store().load(), record);
}

TEST_F(ModuleActivationsFile, DamagedFilesReadAsEmptyAndAreKeptAsideNotOverwritten) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"not JSON", "{\"installed\": ["},
      {"only installed", R"({"installed": ["trackerBlocker"]})"},
      {"a number among the enabled", R"({"installed": ["trackerBlocker"], "enabled": [1]})"},
      {"installed not an array", R"({"installed": "trackerBlocker", "enabled": []})"},
      {"an array at the top", R"([])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file().parent_path());
    write(c.text);
    ModuleActivationsStore s = store();
    EXPECT_EQ(s.load(), ModuleActivations{});
    const auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u) << "the damaged file is moved aside under a dated name";
    EXPECT_EQ(aside.front().filename(), "modules.json.unreadable-20250131-070640");
    EXPECT_EQ(contents(aside.front()), c.text);
    ModuleActivations record;
    record.installed = {"inspector"};
    ASSERT_TRUE(s.save(record));
    EXPECT_EQ(contents(aside.front()), c.text) << "the save leaves the kept file alone";
    EXPECT_EQ(store().load(), record);
  }
}

TEST_F(ModuleActivationsFile, UnknownNamesSurviveALoadAndASaveAndRepeatsCountOnce) {
  write(R"({"installed": ["laterModule", "dnsControl", "dnsControl"], "enabled": ["laterModule"]})");
  ModuleActivationsStore s = store();
  ModuleActivations record = s.load();
  EXPECT_EQ(record.installed, (std::set<std::string>{"dnsControl", "laterModule"}));
  EXPECT_TRUE(record.isInstalled(ModuleID::dnsControl));
  EXPECT_FALSE(record.isEnabled(ModuleID::dnsControl));
  for (ModuleID id : allModuleIDs) EXPECT_FALSE(record.isEnabled(id)) << rawValue(id);

  ModuleActivations sameOtherOrder;
  sameOtherOrder.installed = {"dnsControl", "laterModule"};
  sameOtherOrder.enabled = {"laterModule"};
  EXPECT_EQ(record, sameOtherOrder);

  record.enabled.insert("dnsControl");
  ASSERT_TRUE(s.save(record));
  EXPECT_EQ(store().load(), record);
  EXPECT_NE(contents(file()).find("laterModule"), std::string::npos);
  EXPECT_TRUE(asideFiles().empty()) << "a readable file is never moved aside";
}

}  // namespace
}  // namespace corvane
