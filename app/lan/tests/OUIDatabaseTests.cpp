#include "corvane/app/lan/OUIDatabase.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

const char* registry =
    "Registry,Assignment,Organization Name,Organization Address\n"
    "MA-L,001B63,\"Example Devices, Ltd.\",1 Example Road Springfield XX 00000 \n"
    "MA-L,a483e7,  Sonos Inc  ,somewhere\n"
    "MA-L,0050C2,IEEE Registration Authority,445 Hoes Lane\n"
    "MA-M,0050C2A,Small Maker,\n"
    "MA-L,12345,Five Digits,\n"
    "MA-L,1234567,Seven Digits,\n"
    "MA-L,00GG00,Not Hex,\n"
    "MA-L,000001,,no name\n"
    "MA-L,000002,\"Quoted \"\"Name\"\"\",\"Address with\nline break\"\n"
    "MA-L,000003,Later,\n"
    "MA-L,000003,Latest,\n"
    "\n"
    "MA-L,DAA119,Locally Administered,\n"
    "MA-L,021B63,Also Local,\n";

TEST(OUIDatabase, MakersComeFromTheRegistrysAssignments) {
  const OUIDatabase makers(registry);
  struct Case {
    const char* mac;
    std::optional<std::string> maker;
  };
  const Case cases[] = {
      {"00:1b:63:84:45:e6", "Example Devices, Ltd."},
      {"0:1B:63:84:45:E6", "Example Devices, Ltd."},
      {"a4:83:e7:00:00:01", "Sonos Inc"},
      {"00:50:c2:00:00:01", std::nullopt},
      {"00:00:01:00:00:00", std::nullopt},
      {"00:00:02:00:00:00", "Quoted \"Name\""},
      {"00:00:03:00:00:00", "Latest"},
      {"da:a1:19:00:00:01", std::nullopt},
      {"02:1b:63:84:45:e6", std::nullopt},
      {"1g:1b:63:84:45:e6", std::nullopt},
      {"00:1b", std::nullopt},
      {"00::1b:63", "Example Devices, Ltd."},
      {"", std::nullopt},
      {"12:34:56:00:00:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(makers.vendor(c.mac), c.maker) << c.mac;
  EXPECT_EQ(makers.size(), 6u);
}

TEST(OUIDatabase, TheInstalledRegistryReadsAndAMissingFileGivesAnEmptyTable) {
  EXPECT_EQ(OUIDatabase::load("/nonexistent/oui.csv")->size(), 0u);
  const std::filesystem::path file = OUIDatabase::installedFile();
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "ieee-data is not installed (" << file << ")";
  const auto makers = OUIDatabase::load(file);
  EXPECT_GT(makers->size(), 30000u);
  // A long-standing assignment of the registry: Xerox's first.
  EXPECT_EQ(makers->vendor("00:00:00:12:34:56"), "XEROX CORPORATION");
}

}  // namespace
}  // namespace corvane
