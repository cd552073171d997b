#pragma once
// What the verdict controls show: words per interface mode, accessibility labels, the order and
// hover of the chip switch, the chips' colours and the octagon of the deny mark.

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "corvane/app/kit/AppearanceRules.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

// "Allow", "Deny", "Ask"; simple mode says "Block" for deny.
QString verdictWord(Verdict verdict, bool simpleWords);

// A verdict square's label: "Allowed", "Denied", "Asked", or "No decision" for none.
QString verdictSquareLabel(std::optional<Verdict> verdict);
// A verdict mark's label: "Allowed", "Blocked", "Waiting for you".
QString verdictMarkLabel(Verdict verdict);

// The chip switch runs allow, ask, deny, whatever the order of the type.
inline constexpr std::array<Verdict, 3> chipSwitchOrder = {Verdict::allow, Verdict::ask, Verdict::deny};
// "Change this rule to Deny".
QString chipSwitchTooltip(Verdict verdict);

// The chip the pointer is over after it left `left`: a late leave of one chip never clears the
// hover another chip's enter has set.
std::optional<Verdict> hoverAfterLeave(std::optional<Verdict> hovered, Verdict left);

struct ChipLook {
  QColor text;
  QColor fill;
  bool operator==(const ChipLook&) const = default;
};

// The current verdict's chip: its colour on its colour at 14 %.
ChipLook verdictChipLook(Verdict verdict, const AppearanceValues& appearance);
// A switch button's face: tertiary on a 5 % wash at rest, the verdict's colour on 8 % when hovered.
ChipLook chipFaceLook(Verdict verdict, bool hovered, const AppearanceValues& appearance);

// The deny mark's octagon in `bounds`: corners cut at 30 % of each side.
QPolygonF octagonPath(const QRectF& bounds);

}  // namespace corvane
