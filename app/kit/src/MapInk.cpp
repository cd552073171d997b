#include "corvane/app/kit/MapInk.hpp"

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

QColor rgb(int r, int g, int b, double opacity = 1) {
  QColor color(r, g, b);
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}
QColor white(double opacity) { return rgb(255, 255, 255, opacity); }
QColor neon(double opacity) { return rgb(57, 255, 20, opacity); }

template <class Enum, std::size_t N>
std::optional<Enum> fromRaw(std::string_view raw, const std::array<Enum, N>& cases) {
  for (Enum value : cases) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view rawValue(MapViewKind kind) {
  switch (kind) {
    case MapViewKind::flat: return "flat";
    case MapViewKind::globe: return "globe";
    case MapViewKind::mini: return "mini";
    case MapViewKind::lan: return "lan";
  }
  return "flat";
}

std::string_view rawValue(MapLook look) {
  switch (look) {
    case MapLook::instrument: return "instrument";
    case MapLook::dots: return "dots";
    case MapLook::neon: return "neon";
  }
  return "instrument";
}

std::string_view rawValue(MapZoomPreset preset) {
  switch (preset) {
    case MapZoomPreset::world: return "world";
    case MapZoomPreset::europe: return "europe";
    case MapZoomPreset::northAmerica: return "northAmerica";
  }
  return "world";
}

std::string_view rawValue(MapAnimationMode mode) {
  switch (mode) {
    case MapAnimationMode::automatic: return "auto";
    case MapAnimationMode::eco: return "eco";
    case MapAnimationMode::full: return "full";
  }
  return "auto";
}

std::optional<MapViewKind> mapViewKind(std::string_view raw) { return fromRaw(raw, allMapViewKinds); }
std::optional<MapLook> mapLook(std::string_view raw) { return fromRaw(raw, allMapLooks); }
std::optional<MapZoomPreset> mapZoomPreset(std::string_view raw) { return fromRaw(raw, allMapZoomPresets); }
std::optional<MapAnimationMode> mapAnimationMode(std::string_view raw) {
  return fromRaw(raw, std::array{MapAnimationMode::automatic, MapAnimationMode::eco, MapAnimationMode::full});
}

std::string_view caption(MapViewKind kind) {
  switch (kind) {
    case MapViewKind::flat: return "Flat map";
    case MapViewKind::globe: return "Globe";
    case MapViewKind::mini: return "Mini Earth";
    case MapViewKind::lan: return "Local network";
  }
  return "";
}

std::string_view caption(MapLook look, bool miniEarth) {
  switch (look) {
    case MapLook::instrument: return miniEarth ? "Relief" : "Instrument";
    case MapLook::dots: return miniEarth ? "Wire" : "Dot matrix";
    case MapLook::neon: return "Neon";
  }
  return "";
}

std::string_view caption(MapZoomPreset preset) {
  switch (preset) {
    case MapZoomPreset::world: return "World";
    case MapZoomPreset::europe: return "Europe";
    case MapZoomPreset::northAmerica: return "N. America";
  }
  return "";
}

std::string_view caption(MapAnimationMode mode) {
  switch (mode) {
    case MapAnimationMode::automatic: return "30s";
    case MapAnimationMode::eco: return "Eco";
    case MapAnimationMode::full: return "\u221E";
  }
  return "";
}

namespace MapInk {

QColor background() { return rgb(13, 15, 18); }
QColor surface() { return rgb(18, 20, 23); }
QColor tile() { return rgb(25, 28, 33); }
QColor raised() { return rgb(32, 36, 42); }
QColor highlight() { return rgb(39, 44, 52); }
// The colours views draw as tones too: the brand palette's entries, the same in both appearances.
QColor text() { return brandColor(BrandColor::mapText, true); }
QColor textSecondary() { return brandColor(BrandColor::mapTextSecondary, true); }
QColor textTertiary() { return brandColor(BrandColor::mapTextTertiary, true); }
QColor plateBackground() { return brandColor(BrandColor::mapPlate, true); }
QColor plateOutline() { return brandColor(BrandColor::mapPlateOutline, true); }
QColor tooltipBackground() { return brandColor(BrandColor::mapTooltip, true); }
QColor tooltipOutline() { return brandColor(BrandColor::mapTooltipOutline, true); }
QColor scanline() { return brandColor(BrandColor::mapScanline, true); }
QColor vignetteClear() { return brandColor(BrandColor::mapVignetteClear, true); }
QColor vignetteEdge() { return brandColor(BrandColor::mapVignetteEdge, true); }
QColor blue() { return brandColor(BrandColor::mapBlue, true); }
QColor amber() { return brandColor(BrandColor::mapAmber, true); }
QColor red() { return brandColor(BrandColor::mapRed, true); }
QColor neonGreen() { return rgb(57, 255, 20); }
QColor paleBlue() { return rgb(169, 210, 255); }
QColor paleAmber() { return rgb(255, 210, 122); }

QColor verdict(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return blue();
    case Verdict::deny: return red();
    case Verdict::ask: return amber();
  }
  return blue();
}

Tone verdictTone(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return Tone::MapBlue;
    case Verdict::deny: return Tone::MapRed;
    case Verdict::ask: return Tone::MapAmber;
  }
  return Tone::MapBlue;
}

Terrain terrain(MapLook look) {
  switch (look) {
    case MapLook::instrument:
      return {.ocean = background(),
              .land = rgb(32, 36, 42),
              .coast = white(0.13),
              .border = white(0.055),
              .graticule = white(0.035),
              .rim = white(0.14),
              .home = rgb(30, 48, 70),
              .lake = rgb(13, 15, 18),
              .atmosphere = blue()};
    case MapLook::dots:
      return {.ocean = background(), .rim = white(0.12), .home = blue(), .atmosphere = blue(), .dots = true};
    case MapLook::neon:
      return {.ocean = rgb(7, 10, 12),
              .land = neon(0.04),
              .coast = neon(0.85),
              .border = neon(0.16),
              .graticule = neon(0.07),
              .rim = neon(0.5),
              .home = neon(0.16),
              .lake = rgb(7, 10, 12),
              .atmosphere = neonGreen(),
              .glow = 9};
  }
  return terrain(MapLook::instrument);
}

}  // namespace MapInk
}  // namespace corvane
