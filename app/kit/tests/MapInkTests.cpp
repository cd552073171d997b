// The maps' palette, the earth of each look and the Map section's choices.

#include "corvane/app/kit/MapInk.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(MapInk, TheEarthOfEachLook) {
  const MapInk::Terrain dots = MapInk::terrain(MapLook::dots);
  EXPECT_FALSE(dots.land || dots.coast || dots.border || dots.graticule || dots.lake);
  EXPECT_EQ(dots.home, MapInk::blue());
  EXPECT_EQ(dots.atmosphere, MapInk::blue());
  EXPECT_EQ(dots.rim.rgb(), QColor(255, 255, 255).rgb());
  EXPECT_NEAR(dots.rim.alphaF(), 0.12, 0.003);
  EXPECT_EQ(dots.glow, 0);
  EXPECT_TRUE(dots.dots);

  const MapInk::Terrain neon = MapInk::terrain(MapLook::neon);
  EXPECT_EQ(neon.glow, 9);
  EXPECT_TRUE(neon.land && neon.coast && neon.border && neon.graticule && neon.home && neon.lake);
  EXPECT_EQ(neon.ocean, QColor(7, 10, 12));
  EXPECT_EQ(neon.lake, QColor(7, 10, 12));
  EXPECT_EQ(neon.coast->rgb(), MapInk::neonGreen().rgb());
  EXPECT_NEAR(neon.coast->alphaF(), 0.85, 0.003);
  EXPECT_EQ(neon.atmosphere, MapInk::neonGreen());
  EXPECT_FALSE(neon.dots);

  const MapInk::Terrain instrument = MapInk::terrain(MapLook::instrument);
  EXPECT_EQ(instrument.land, MapInk::raised());
  EXPECT_EQ(instrument.ocean, MapInk::background());
  EXPECT_EQ(instrument.lake, MapInk::background());
  EXPECT_EQ(instrument.home, QColor(30, 48, 70));
  EXPECT_EQ(instrument.atmosphere, MapInk::blue());
  EXPECT_EQ(MapInk::raised().name(), "#20242a");
  EXPECT_EQ(MapInk::textSecondary().rgb(), MapInk::text().rgb());
  EXPECT_NEAR(MapInk::textTertiary().alphaF(), 0.4, 0.003);
  EXPECT_EQ(MapInk::verdict(Verdict::allow), MapInk::blue());
  EXPECT_EQ(MapInk::verdict(Verdict::deny), MapInk::red());
  EXPECT_EQ(MapInk::verdict(Verdict::ask), MapInk::amber());
}

TEST(MapInk, TheChoicesReadBackFromTheirExactTexts) {
  for (MapViewKind kind : allMapViewKinds) EXPECT_EQ(mapViewKind(rawValue(kind)), kind);
  for (MapLook look : allMapLooks) EXPECT_EQ(mapLook(rawValue(look)), look);
  for (MapZoomPreset preset : allMapZoomPresets) EXPECT_EQ(mapZoomPreset(rawValue(preset)), preset);
  EXPECT_EQ(mapAnimationMode("auto"), MapAnimationMode::automatic);
  EXPECT_EQ(mapAnimationMode("full"), MapAnimationMode::full);
  EXPECT_EQ(mapLook("Neon"), std::nullopt);
  EXPECT_EQ(mapZoomPreset("northAmerica"), MapZoomPreset::northAmerica);
  EXPECT_EQ(mapZoomPreset("northamerica"), std::nullopt);
  EXPECT_EQ(mapZoomPreset("north America"), std::nullopt);
  EXPECT_EQ(mapViewKind(""), std::nullopt);
  EXPECT_FALSE(isWorld(*mapViewKind("lan")));
  EXPECT_TRUE(isWorld(MapViewKind::flat) && isWorld(MapViewKind::globe) && isWorld(MapViewKind::mini));
}

TEST(MapInk, CaptionsFollowTheStage) {
  EXPECT_EQ(caption(MapLook::dots, false), "Dot matrix");
  EXPECT_EQ(caption(MapLook::dots, true), "Wire");
  EXPECT_EQ(caption(MapLook::instrument, true), "Relief");
  EXPECT_EQ(caption(MapLook::neon, true), "Neon");
  EXPECT_EQ(caption(MapViewKind::mini), "Mini Earth");
  EXPECT_EQ(caption(MapViewKind::lan), "Local network");
  EXPECT_EQ(caption(MapZoomPreset::northAmerica), "N. America");
  EXPECT_EQ(caption(MapAnimationMode::automatic), "30s");
  EXPECT_EQ(caption(MapAnimationMode::full), "\u221E");
}

}  // namespace
}  // namespace corvane
