#pragma once
// The brand palette as plain values: each named colour for the dark and the light appearance, the
// levels of the foreground (text) style, and the colours that depend on increased contrast. The
// QML singleton `Colors` (Palette.hpp) hands them to the views; C++ that draws reads them here.

#include <QColor>

#include "corvane/app/kit/AppearanceRules.hpp"

namespace corvane {

enum class BrandColor {
  accent,
  accentDeep,
  amber,  // the one entry that is the same in both appearances
  red,
  background,
  surface,
  raisedSurface,
  well,
  elevated,
  hairline,
  sheen,
  selection,
  secondaryText,
  plateHairline,      // the border of square buttons, menus and outlined tags
  wideButtonPrimary,  // fixed, like amber: the onboarding's and the prompt's main button
  wideButtonPrimaryPressed,
  accentTint,  // soft selection fill
  amberTint,   // soft warning fill
  rulesAmber,  // warnings in text: darker than the brand amber in the light appearance
  // The plate tables' colours.
  plateAmber,       // amber marks and text, darker in the light appearance
  plateAmberTint,   // highlighted rows
  plateAccentTint,  // highlighted rows
  plateRedTint,     // red-tinted fills
  plateLine,        // divider lines: the values of plateHairline, a colour of its own
  suggestionTint,   // the highlighted suggestion of a field: a stronger accentTint
  amberOnTint,      // the fill of a switched-on amber toggle
  redOnTint,        // the fill of a switched-on red toggle
  unlitOutline,     // the outline of an unlit meter pip
  scrim,            // the shade behind a sheet
  green,            // a good outcome: a 2xx status, a passed check
  purple,           // a GraphQL request's method
  ochre,            // a PUT or PATCH request's method: an amber of its own, softer than rulesAmber
  // Marks and fills drawn at a strength of their own.
  amberOutline,      // the outline of an outlined secret chip
  amberWash,         // the fill of a strip that holds secrets
  amberRule,         // the line under a secrets strip
  amberStrip,        // the Inspector pause's countdown strip
  amberRow,          // the menu's Inspector row while it captures
  amberTagOutline,   // the outline of an amber tag of the map's legend
  accentWash,        // the fill behind an expanded stream frame
  accentChip,        // the fill of a stream's kind chip
  accentTagOutline,  // the outline of an accent tag of the map's legend
  sparkArea,         // the area under an interface's sparkline
  throughputArea,    // the area under the received line of the throughput chart
  wellWash,          // the field of a code editor: the well at half its strength
  keyLegend,         // the keys written on a primary button, white in both appearances
  // A terminal's own dark colours, the same in both appearances (the terminal monitor's picture).
  terminalBackground,
  terminalOutline,
  terminalText,
  terminalDim,
  terminalBlue,
  terminalRed,
  // The maps' fixed dark colours, the same in both appearances (MapInk.hpp): the texts over a map,
  // the empty state's plate and the tooltip with their outlines, the neon look's scan lines and its
  // vignette from the clear middle to the edge, and the verdicts' blue, amber and red.
  mapText,
  mapTextSecondary,
  mapTextTertiary,
  mapPlate,
  mapPlateOutline,
  mapTooltip,
  mapTooltipOutline,
  mapScanline,
  mapVignetteClear,
  mapVignetteEdge,
  mapBlue,
  mapAmber,
  mapRed,
  // The Composer's ink and fill of a resolved reference and a capture badge.
  composerAccent,
  composerAccentFill,
  redFill,  // the brand red at 12 %: the fill behind a reference no variable defines
};

QColor brandColor(BrandColor name, bool dark);

// The greys of the current foreground style; views use these, never a grey of their own.
enum class ForegroundLevel { primary, secondary, tertiary, quaternary };

// Increased contrast makes every level stronger, so secondary text stays readable.
QColor foregroundColor(ForegroundLevel level, const AppearanceValues& appearance);

// The outline of a hairline box: the faint hairline, or the secondary foreground level when the
// contrast is increased (the fill and the top highlight stay the same).
QColor hairlineBoxOutline(const AppearanceValues& appearance);

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

}  // namespace corvane
