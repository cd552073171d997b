#include "corvane/app/inspector/InspectorStatusChip.hpp"

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

QColor withAlpha(QColor color, double share) {
  color.setAlphaF(static_cast<float>(color.alphaF() * share));
  return color;
}

}  // namespace

QColor inspectorGreen(const AppearanceValues& values) {
  return values.dark ? QColor(76, 195, 138) : QColor(31, 122, 58);
}

InspectorStatusChipColors inspectorStatusChipColors(InspectorFormat::StatusTone tone, const AppearanceValues& values) {
  QColor base;
  switch (tone) {
    case InspectorFormat::StatusTone::success: base = inspectorGreen(values); break;
    case InspectorFormat::StatusTone::failure: base = brandColor(BrandColor::red, values.dark); break;
    case InspectorFormat::StatusTone::sealed: base = brandColor(BrandColor::accent, values.dark); break;
    case InspectorFormat::StatusTone::neutral: base = foregroundColor(ForegroundLevel::secondary, values); break;
  }
  return {base, withAlpha(base, 0.12), withAlpha(base, 0.5)};
}

InspectorColors::InspectorColors(Appearance* appearance, QObject* parent) : QObject(parent), appearance_(appearance) {
  if (appearance) connect(appearance, &Appearance::changed, this, &InspectorColors::changed);
}

QColor InspectorColors::green() const { return inspectorGreen(values()); }

QVariantList InspectorColors::chips() const {
  QVariantList out;
  for (const auto tone : {InspectorFormat::StatusTone::success, InspectorFormat::StatusTone::failure,
                          InspectorFormat::StatusTone::sealed, InspectorFormat::StatusTone::neutral}) {
    const InspectorStatusChipColors colors = inspectorStatusChipColors(tone, values());
    out.append(QVariantMap{{QStringLiteral("text"), colors.text},
                           {QStringLiteral("fill"), colors.fill},
                           {QStringLiteral("outline"), colors.outline}});
  }
  return out;
}

InspectorColors* InspectorColors::create(QQmlEngine* engine, QJSEngine*) {
  // Owned by the engine, which destroys its singletons with itself.
  return new InspectorColors(Appearance::of(engine));
}

}  // namespace corvane
