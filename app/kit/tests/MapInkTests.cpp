// The maps' palette, the earth of each look and the Map section's choices.

#include "corvane/app/kit/MapInk.hpp"

#include <gtest/gtest.h>

#include "corvane/app/kit/Palette.hpp"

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

QColor rgba(int r, int g, int b, double alpha) {
  QColor color(r, g, b);
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The colours a map's QML draws are kit tones of MapInk's own colours, unchanged and the same in
// every appearance: the map's stage is dark whatever the desktop's is.
TEST(MapInk, TheMapsToneColoursAreItsInksInEveryAppearance) {
  const struct {
    const char* name;
    Tone tone;
    QColor ink;
    QColor value;
  } cases[] = {
      {"text", Tone::MapText, MapInk::text(), rgba(230, 232, 235, 1)},
      {"textSecondary", Tone::MapTextSecondary, MapInk::textSecondary(), rgba(230, 232, 235, 0.62)},
      {"textTertiary", Tone::MapTextTertiary, MapInk::textTertiary(), rgba(230, 232, 235, 0.4)},
      {"plate", Tone::MapPlate, MapInk::plateBackground(), rgba(13, 15, 18, 0.9)},
      {"plateOutline", Tone::MapPlateOutline, MapInk::plateOutline(), rgba(230, 232, 235, 0.12)},
      {"tooltip", Tone::MapTooltip, MapInk::tooltipBackground(), rgba(13, 15, 18, 0.94)},
      {"tooltipOutline", Tone::MapTooltipOutline, MapInk::tooltipOutline(), rgba(255, 255, 255, 0.14)},
      {"scanline", Tone::MapScanline, MapInk::scanline(), rgba(0, 0, 0, 0.26)},
      {"vignetteClear", Tone::MapVignetteClear, MapInk::vignetteClear(), rgba(0, 0, 0, 0)},
      {"vignetteEdge", Tone::MapVignetteEdge, MapInk::vignetteEdge(), rgba(0, 0, 0, 0.5)},
      {"blue", Tone::MapBlue, MapInk::blue(), rgba(59, 130, 196, 1)},
      {"amber", Tone::MapAmber, MapInk::amber(), rgba(245, 158, 11, 1)},
      {"red", Tone::MapRed, MapInk::red(), rgba(239, 79, 87, 1)},
  };
  for (const AppearanceValues values :
       {AppearanceValues{}, AppearanceValues{.dark = true}, AppearanceValues{.increasedContrast = true},
        AppearanceValues{.dark = true, .increasedContrast = true}}) {
    for (const auto& c : cases) {
      EXPECT_EQ(c.ink, c.value) << c.name;
      EXPECT_EQ(Palette::toneColorFor(c.tone, values), c.value) << c.name << (values.dark ? " dark" : " light");
    }
    for (const Verdict verdict : {Verdict::allow, Verdict::deny, Verdict::ask}) {
      EXPECT_EQ(Palette::toneColorFor(MapInk::verdictTone(verdict), values), MapInk::verdict(verdict))
          << static_cast<int>(verdict);
    }
  }
  EXPECT_EQ(MapInk::verdictTone(Verdict::allow), Tone::MapBlue);
  EXPECT_EQ(MapInk::verdictTone(Verdict::deny), Tone::MapRed);
  EXPECT_EQ(MapInk::verdictTone(Verdict::ask), Tone::MapAmber);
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
