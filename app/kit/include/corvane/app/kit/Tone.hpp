#pragma once
// The colour roles a view model hands its view, by name in QML (`Tone.Accent`); the palette
// (`Colors.toneColors[tone]`) turns a role into the colour of the current appearance. Every area
// speaks this one vocabulary: its own words for a state (allowed, blocked, running...) are
// functions in its C++ that return one of these.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <cstdint>

namespace corvane {
namespace tones {
Q_NAMESPACE
QML_NAMED_ELEMENT(Tone)

// Amber is the amber of text (darker in the light appearance); AmberMark the brand amber of marks,
// dots, bars and stripes, the same in both. Success is the green of a good outcome. The tints are
// the soft fills behind a tag of the matching ink; Raised the raised surface (a quiet tag's fill);
// Clear draws nothing (an edge or a fill that is off); the hairlines, the well, the surface and the
// elevated surface are the quiet outlines and fills of a control that is off; the on-tints fill a
// switched-on amber or red toggle, the suggestion tint a highlighted suggestion, the unlit outline
// an unlit meter pip; SecondaryMark is the brand's secondary grey of chart parts and marks, the
// same at every contrast; DarkInk the near-black ink on an amber or light accent fill; Purple and
// Ochre the inks of the request methods that have no other role (a GraphQL query, a PUT or PATCH);
// Background the section panes' background, Sheen the one-point light along a box's top edge, Scrim
// the shade behind a sheet, BoxOutline a hairline box's outline (stronger with increased contrast).
// The washes, rules, strips, rows, outlines and chips after them are the soft parts of amber and
// accent plates (a held request's band, a secret's chip, the map legend's tags), TextRule the
// waterfall's rule in the text's ink, the areas under the throughput lines, and the terminal
// picture's own dark colours. The Map roles are the maps' fixed dark colours (MapInk.hpp), the same
// in both appearances because the map's stage is always dark: its texts, the plate and the tooltip
// laid over it, the neon look's scan lines and vignette, and the blue, amber and red of its
// verdicts. ComposerAccent and ComposerAccentFill are the Composer's ink and fill of a resolved
// reference and a capture badge, RedFill the brand red at 12 % behind a reference nothing defines.
// New roles go at the end, so a role's index never moves.
enum class Tone : std::uint8_t {
  Primary,
  Secondary,
  Tertiary,
  Accent,
  Amber,
  Red,
  White,
  Success,
  AmberMark,
  Selection,
  Quaternary,
  AccentTint,
  AmberTint,
  RedTint,
  Raised,
  Clear,
  Hairline,
  PlateHairline,
  Well,
  Surface,
  Elevated,
  SuggestionTint,
  AmberOnTint,
  RedOnTint,
  UnlitOutline,
  SecondaryMark,
  DarkInk,
  Purple,
  Ochre,
  Background,
  Sheen,
  Scrim,
  BoxOutline,
  AmberWash,
  AmberRule,
  AmberStrip,
  AmberRow,
  AmberOutline,
  AccentWash,
  AccentChip,
  PlateAmber,
  KeyLegend,
  WellWash,
  TextRule,
  SparkArea,
  ThroughputArea,
  TerminalBackground,
  TerminalOutline,
  AmberTagOutline,
  AccentTagOutline,
  MapText,
  MapTextSecondary,
  MapTextTertiary,
  MapPlate,
  MapPlateOutline,
  MapTooltip,
  MapTooltipOutline,
  MapScanline,
  MapVignetteClear,
  MapVignetteEdge,
  MapBlue,
  MapAmber,
  MapRed,
  ComposerAccent,
  ComposerAccentFill,
  RedFill,
};
Q_ENUM_NS(Tone)

// Every role, in index order.
inline constexpr Tone allTones[] = {Tone::Primary,
                                    Tone::Secondary,
                                    Tone::Tertiary,
                                    Tone::Accent,
                                    Tone::Amber,
                                    Tone::Red,
                                    Tone::White,
                                    Tone::Success,
                                    Tone::AmberMark,
                                    Tone::Selection,
                                    Tone::Quaternary,
                                    Tone::AccentTint,
                                    Tone::AmberTint,
                                    Tone::RedTint,
                                    Tone::Raised,
                                    Tone::Clear,
                                    Tone::Hairline,
                                    Tone::PlateHairline,
                                    Tone::Well,
                                    Tone::Surface,
                                    Tone::Elevated,
                                    Tone::SuggestionTint,
                                    Tone::AmberOnTint,
                                    Tone::RedOnTint,
                                    Tone::UnlitOutline,
                                    Tone::SecondaryMark,
                                    Tone::DarkInk,
                                    Tone::Purple,
                                    Tone::Ochre,
                                    Tone::Background,
                                    Tone::Sheen,
                                    Tone::Scrim,
                                    Tone::BoxOutline,
                                    Tone::AmberWash,
                                    Tone::AmberRule,
                                    Tone::AmberStrip,
                                    Tone::AmberRow,
                                    Tone::AmberOutline,
                                    Tone::AccentWash,
                                    Tone::AccentChip,
                                    Tone::PlateAmber,
                                    Tone::KeyLegend,
                                    Tone::WellWash,
                                    Tone::TextRule,
                                    Tone::SparkArea,
                                    Tone::ThroughputArea,
                                    Tone::TerminalBackground,
                                    Tone::TerminalOutline,
                                    Tone::AmberTagOutline,
                                    Tone::AccentTagOutline,
                                    Tone::MapText,
                                    Tone::MapTextSecondary,
                                    Tone::MapTextTertiary,
                                    Tone::MapPlate,
                                    Tone::MapPlateOutline,
                                    Tone::MapTooltip,
                                    Tone::MapTooltipOutline,
                                    Tone::MapScanline,
                                    Tone::MapVignetteClear,
                                    Tone::MapVignetteEdge,
                                    Tone::MapBlue,
                                    Tone::MapAmber,
                                    Tone::MapRed,
                                    Tone::ComposerAccent,
                                    Tone::ComposerAccentFill,
                                    Tone::RedFill};
}  // namespace tones

using tones::allTones;
using tones::Tone;

}  // namespace corvane
