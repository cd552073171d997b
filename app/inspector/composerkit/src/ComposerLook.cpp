#include "corvane/app/inspector/composerkit/ComposerLook.hpp"

#include <QFontDatabase>
#include <QQmlEngine>
#include <array>

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

QColor composerColor(ComposerColor color, bool dark) {
  switch (color) {
    case ComposerColor::accent: return dark ? QColor(156, 195, 234) : QColor(19, 75, 130);
    case ComposerColor::accentFill: return dark ? QColor(30, 53, 80) : QColor(229, 238, 247);
    case ComposerColor::amber: return dark ? QColor(224, 160, 80) : QColor(138, 75, 0);
    case ComposerColor::purple: return dark ? QColor(180, 151, 230) : QColor(107, 63, 160);
  }
  return {};
}

MethodTone methodTone(std::string_view badge, bool selected) {
  if (selected) return MethodTone::White;
  if (badge == "GET" || badge == "HEAD" || badge == "OPTIONS") return MethodTone::Accent;
  if (badge == "POST") return MethodTone::Green;
  if (badge == "PUT" || badge == "PATCH") return MethodTone::Amber;
  if (badge == "DEL" || badge == "DELETE") return MethodTone::Red;
  if (badge == "GQL") return MethodTone::Purple;
  return MethodTone::Secondary;
}

std::string sanitizedFileName(std::string_view name, std::string_view extension) {
  constexpr std::string_view forbidden = "/:\\?%*|\"<>";
  std::string result(name);
  for (char& c : result) {
    if (forbidden.find(c) != std::string_view::npos) c = ' ';
  }
  if (result.empty()) result = "export";
  result += extension;
  return result;
}

QFont composerMonoFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

QFont composerMonoSmallFont() {
  QFont font = composerMonoFont();
  font.setPixelSize(11);
  return font;
}

ComposerLookModel::ComposerLookModel(Appearance* appearance, QObject* parent)
    : QObject(parent), appearance_(appearance) {
  if (appearance) connect(appearance, &Appearance::changed, this, &ComposerLookModel::changed);
}

QColor ComposerLookModel::undefinedColor() const { return brandColor(BrandColor::red, dark()); }

QColor ComposerLookModel::undefinedFillColor() const {
  QColor fill = brandColor(BrandColor::red, dark());
  fill.setAlphaF(0.12F);
  return fill;
}

QColor ComposerLookModel::methodColor(MethodTone tone, const AppearanceValues& appearance) {
  switch (tone) {
    case MethodTone::Accent: return brandColor(BrandColor::accent, appearance.dark);
    case MethodTone::Green: return brandColor(BrandColor::green, appearance.dark);
    case MethodTone::Amber: return composerColor(ComposerColor::amber, appearance.dark);
    case MethodTone::Red: return brandColor(BrandColor::red, appearance.dark);
    case MethodTone::Purple: return composerColor(ComposerColor::purple, appearance.dark);
    case MethodTone::Secondary: return foregroundColor(ForegroundLevel::secondary, appearance);
    case MethodTone::White: return QColor(Qt::white);
  }
  return {};
}

QFont ComposerLookModel::badgeFont() const {
  QFont font = composerMonoFont();
  font.setPixelSize(10);
  font.setWeight(QFont::Medium);
  return font;
}

MethodBadgeLook::MethodBadgeLook(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void MethodBadgeLook::setBadge(const QString& value) {
  badge_ = value;
  recompute();
}
void MethodBadgeLook::setSelected(bool value) {
  selected_ = value;
  recompute();
}
void MethodBadgeLook::recompute() {
  update(ink_, ComposerLookModel::methodColor(methodTone(badge_.toStdString(), selected_), appearance()));
}

QString ComposerLookModel::sanitizedFileName(const QString& name, const QString& extension) const {
  return QString::fromStdString(corvane::sanitizedFileName(name.toStdString(), extension.toStdString()));
}

ComposerLookModel* ComposerLookModel::create(QQmlEngine* engine, QJSEngine*) {
  return new ComposerLookModel(Appearance::of(engine));
}

}  // namespace corvane
