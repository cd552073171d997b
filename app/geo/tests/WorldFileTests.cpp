// Our world file: a tiny one written and read back, every cut and a few damages refused with a
// sentence, the mask's sampling, and the file the build converted from gmt-dcw.

#include "corvane/app/geo/WorldFile.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>

#include "TempFolder.hpp"

namespace corvane {
namespace {

WorldFile tinyWorld() {
  WorldFile world;
  world.countries = {
      {.code = "DE", .centre = {10.5, 51.25}, .rings = {{{6, 47.5}, {15, 47.5}, {15, 55}, {6, 55}}}},
      {.code = "NZ",
       .centre = {172.5, -41.5},
       .rings = {{{166, -47}, {178.5, -47}, {178.5, -34}}, {{170, -46}, {171, -45}, {170, -44}}}},
  };
  world.mask.assign(static_cast<std::size_t>(WorldFile::maskWidth * WorldFile::maskHeight), 0);
  // One land cell: the one holding 10.25 E, 50.25 N (row 79, column 380).
  world.mask[79 * WorldFile::maskWidth + 380] = 1;
  world.dots = {{10, 50}, {-70.5, -30.25}};
  return world;
}

TEST(WorldFile, ATinyWorldReadsBackAsItWasWritten) {
  const WorldFile world = tinyWorld();
  const std::string bytes = encodeWorldFile(world);
  EXPECT_EQ(bytes.substr(0, 8), "CVWLD001");
  const auto back = decodeWorldFile(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, world);
  ASSERT_NE(back->country("NZ"), nullptr);
  EXPECT_EQ(back->country("NZ")->rings.size(), 2u);
  EXPECT_EQ(back->country("FR"), nullptr);
  // A world without a mask stays without one.
  WorldFile bare = world;
  bare.mask.clear();
  EXPECT_EQ(decodeWorldFile(encodeWorldFile(bare)), bare);
}

TEST(WorldFile, EveryCutAndDamageIsRefusedWithASentence) {
  // Coordinates are stored as floats: the tiny world's are exact in them.
  const std::string bytes = encodeWorldFile(tinyWorld());
  // Every cut through the countries and the mask's start, then through the rest in steps.
  for (std::size_t size = 0; size < bytes.size(); size += size < 2000 || size + 40 > bytes.size() ? 1 : 997) {
    const auto cut = decodeWorldFile(bytes.substr(0, size));
    ASSERT_FALSE(cut) << size;
    EXPECT_TRUE(cut.error().starts_with("The world map data is damaged (")) << cut.error();
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::string badCode = bytes, hugeCount = bytes, badMask = bytes, badPoint = bytes;
  badCode[12] = 'd';
  hugeCount[8] = '\xff';
  hugeCount[11] = '\x7f';
  // The mask's width sits after the countries: 8 + 4 + DE (2 + 8 + 4 + 4 + 4 x 8) + NZ (2 + 8 + 4 + 4 + 3 x 8 + 4 + 3 x
  // 8).
  const std::size_t maskAt = 8 + 4 + (2 + 8 + 4 + 4 + 32) + (2 + 8 + 4 + 4 + 24 + 4 + 24);
  badMask[maskAt] = '\x10';
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(badPoint.data() + 8 + 4 + 2 + 8 + 4 + 4, &nan, 4);
  const Case cases[] = {
      {"wrong magic", "CVWLD002" + bytes.substr(8), "not a world file of this version"},
      {"lower-case code", badCode, "not two letters"},
      {"a count beyond the file", hugeCount, "cut short"},
      {"a mask of another size", badMask, "not 720 by 360"},
      {"a point that is not a number", badPoint, "holds no point"},
      {"bytes after the end", bytes + "x", "goes on after"},
  };
  for (const Case& c : cases) {
    const auto world = decodeWorldFile(c.bytes);
    ASSERT_FALSE(world) << c.name;
    EXPECT_NE(world.error().find(c.says), std::string::npos) << c.name << ": " << world.error();
  }
  testing::TempFolder folder;
  const auto missing = readWorldFile(folder.path() / "world.cvwld");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("could not be opened"), std::string::npos);
  std::ofstream(folder.path() / "damaged.cvwld") << bytes.substr(0, 40);
  const auto damaged = readWorldFile(folder.path() / "damaged.cvwld");
  ASSERT_FALSE(damaged);
  EXPECT_NE(damaged.error().find((folder.path() / "damaged.cvwld").string()), std::string::npos) << damaged.error();
}

TEST(WorldFile, TheMaskIsSampledBetweenItsCells) {
  const WorldFile world = tinyWorld();
  struct Case {
    double lon, lat, value;
  };
  for (const Case& c : {Case{10.25, 50.25, 1}, Case{10.5, 50.25, 0.5}, Case{10.25, 50.5, 0.5}, Case{10.5, 50.5, 0.25},
                        Case{-60, 0, 0}, Case{10.25, 50.25 + 180, 0}}) {
    EXPECT_NEAR(sampleMask(world.mask, c.lon, c.lat), c.value, 1e-6) << c.lon << " " << c.lat;
  }
  // The column after the last is the first.
  std::vector<float> edge(static_cast<std::size_t>(WorldFile::maskWidth * WorldFile::maskHeight), 0);
  edge[0] = 1;
  EXPECT_NEAR(sampleMask(edge, 180, 89.75), 0.5, 1e-6);
  EXPECT_NEAR(sampleMask(edge, -180, 89.75), 0.5, 1e-6);
  EXPECT_EQ(sampleMask({1, 1, 1}, 0, 0), 0) << "a mask of another size";
}

TEST(WorldFile, TheBuildConvertedGmtDcwIntoAWorldFile) {
  const auto world = readWorldFile(CORVANE_BUILT_WORLD_FILE);
  ASSERT_TRUE(world) << world.error();
  EXPECT_GT(world->countries.size(), 200u);
  struct Case {
    const char* code;
    double lon, lat;  // a point the country's centre lies near
  };
  for (const Case& c : {Case{"DE", 10.4, 51.1}, Case{"FR", 2.5, 46.5}, Case{"US", -98, 39}, Case{"JP", 137, 36},
                        Case{"BR", -53, -10}, Case{"ZA", 25, -29}, Case{"NZ", 172, -41}}) {
    const WorldCountry* country = world->country(c.code);
    ASSERT_NE(country, nullptr) << c.code;
    EXPECT_NEAR(country->centre.lon, c.lon, 6) << c.code;
    EXPECT_NEAR(country->centre.lat, c.lat, 6) << c.code;
    EXPECT_GT(sampleMask(world->mask, country->centre.lon, country->centre.lat), 0.5) << c.code << " is land";
  }
  // Open sea; and Fiji, whose outlines cross the antimeridian, is land without filling its row.
  EXPECT_EQ(sampleMask(world->mask, -30, 30), 0);
  EXPECT_EQ(sampleMask(world->mask, -140, -20), 0);
  EXPECT_GT(sampleMask(world->mask, 178, -17.8), 0.5) << "Fiji";
  EXPECT_EQ(sampleMask(world->mask, -120, -17.8), 0);
  EXPECT_EQ(sampleMask(world->mask, -170, 0), 0);
  EXPECT_GT(world->dots.size(), 1000u);
}

}  // namespace
}  // namespace corvane
