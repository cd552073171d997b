#pragma once
// What the modules' detail panes are assembled from, as plain values: counter cells, letter
// tiles, outlined tags, plate captions and tags, and the tones of edge banners. PlateStyle
// (PlateStyles.hpp) hands them to the QML views.

#include <QColor>
#include <QString>

#include "corvane/app/kit/AppearanceRules.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// A letter tile's letter: the first user-perceived character of `name` (with its accents) in upper
// case, which may be longer than one letter (a sharp s gives "SS"); "?" for an empty name. The
// name is not trimmed: a leading space shows a space.
QString letterTileText(const QString& name);
inline constexpr double letterTileFontScale = 0.46;

// A plate caption's text: upper case by the language-neutral rules.
QString plateCaptionText(const QString& text);

struct CounterCellLook {
  QColor fill;  // clear unless selected
  QColor bar;   // the accent bar along the bottom, clear unless selected
  bool operator==(const CounterCellLook&) const = default;
};

CounterCellLook counterCellLook(bool selected, const AppearanceValues& appearance);

// An outlined tag's border: the plate hairline when quiet, else its tint at 60 %.
QColor outlineTagBorder(const QColor& tint, bool quiet, const AppearanceValues& appearance);
// A plate tag's border: its tint at 50 % (no quiet form).
QColor plateTagBorder(const QColor& tint);

struct EdgeToneLook {
  QColor mark;  // the symbol and the leading stripe
  QColor fill;
  bool operator==(const EdgeToneLook&) const = default;
};

// An edge banner in its tone: the tone's colour as the mark over a fill of it, AmberMark at 9 %
// and the others at 8 %; Secondary (a neutral notice) has the opaque surface as its fill.
EdgeToneLook edgeToneLook(Tone tone, const AppearanceValues& appearance);

struct StatusChipLook {
  QColor text;
  QColor fill;
  QColor outline;
  bool operator==(const StatusChipLook&) const = default;
};

// A status chip in its tone: the text in the tone's colour, and the same colour behind and around
// it at 12 % and 50 % of its own opacity.
StatusChipLook statusChipLook(Tone tone, const AppearanceValues& appearance);

}  // namespace corvane
