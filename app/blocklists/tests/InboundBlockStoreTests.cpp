#include "corvane/app/blocklists/InboundBlockStore.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Entry = InboundBlockList::Entry;

class InboundBlockStoreTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder / "group" / "inbound-blocks.json"; }
  InboundBlockStore store() const { return InboundBlockStore(file(), clock); }
  void writeRaw(const std::string& text) const {
    ASSERT_TRUE(createDirectories(file().parent_path()));
    std::ofstream(file()) << text;
  }

  testing::TempFolder folder;
  ClockPtr clock = std::make_shared<ManualClock>(Date::fromUnix(1'700'000'000));
};

TEST_F(InboundBlockStoreTest, SavedEntriesAreSortedByPortThenProtocolAndReadBack) {
  const std::vector<Entry> entries{
      {8080, TransportProtocol::udp, std::nullopt},
      {22, TransportProtocol::tcp, Date{760'000'000.5}},
      {8080, TransportProtocol::other, std::nullopt},
      {8080, TransportProtocol::tcp, Date{1}},
  };
  ASSERT_TRUE(store().save(entries));
  EXPECT_EQ(readFile(file()),
            R"({"entries":[{"port":22,"proto":"tcp","until":760000000.5},{"port":8080,"proto":"other"},)"
            R"({"port":8080,"proto":"tcp","until":1.0},{"port":8080,"proto":"udp"}]})");
  const std::vector<Entry> expected{entries[1], entries[2], entries[3], entries[0]};
  EXPECT_EQ(store().load(), expected);
}

TEST_F(InboundBlockStoreTest, WhatCannotBeLoadedGivesNoEntries) {
  EXPECT_TRUE(store().load().empty()) << "missing";
  for (const std::string text : {"not json", R"({"entries": [{"port": 70000, "proto": "tcp"}]})",
                                 R"({"entries": [{"port": 1, "proto": "sctp"}]})", R"({"other": []})", "[]"}) {
    SCOPED_TRACE(text);
    writeRaw(text);
    EXPECT_TRUE(store().load().empty());
    EXPECT_EQ(readFile(file()), text) << "loading changes nothing on disk";
  }
}

TEST_F(InboundBlockStoreTest, AnUndecodableFileIsMovedAsideBeforeASave) {
  writeRaw(R"({"entries": [{"port": "22"}]})");
  ScopedLogCapture capture;
  ASSERT_TRUE(store().save({{443, TransportProtocol::tcp, std::nullopt}}));
  const fs::path aside = file().parent_path() / "inbound-blocks.json.unreadable-20231114-221320";
  EXPECT_EQ(readFile(aside), R"({"entries": [{"port": "22"}]})");
  EXPECT_TRUE(capture.sink().contains("moved aside"));
  EXPECT_EQ(store().load(), (std::vector<Entry>{{443, TransportProtocol::tcp, std::nullopt}}));
}

TEST_F(InboundBlockStoreTest, AGoodFileIsSimplyReplaced) {
  ASSERT_TRUE(store().save({{1, TransportProtocol::udp, std::nullopt}}));
  ASSERT_TRUE(store().save({}));
  EXPECT_TRUE(store().load().empty());
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file().parent_path())) ++files;
  EXPECT_EQ(files, 1u) << "nothing moved aside, no temporary left";
}

TEST_F(InboundBlockStoreTest, AFailedSaveReportsItAndKeepsTheFile) {
  ASSERT_TRUE(store().save({{1, TransportProtocol::udp, std::nullopt}}));
  // A file where the folder should be: the folder cannot be made.
  InboundBlockStore blocked(folder / "group" / "inbound-blocks.json" / "inner.json", clock);
  EXPECT_FALSE(blocked.save({}));
  EXPECT_EQ(store().load().size(), 1u);
}

TEST_F(InboundBlockStoreTest, TheStandardFileIsInTheApplicationsGroupFolder) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  InboundBlockStore standard(clock);
  EXPECT_EQ(standard.file(), folder / "data" / "corvane" / "group" / "inbound-blocks.json");
  EXPECT_TRUE(standard.save({{53, TransportProtocol::udp, std::nullopt}}));
  EXPECT_EQ(standard.load().size(), 1u);
  if (previous)
    ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace corvane
