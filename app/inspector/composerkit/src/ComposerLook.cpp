#include "corvane/app/inspector/composerkit/ComposerLook.hpp"

#include <QQmlEngine>
#include <array>

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

QColor composerColor(ComposerColor color, bool dark) {
  switch (color) {
    case ComposerColor::accent: return dark ? QColor(156, 195, 234) : QColor(19, 75, 130);
    case ComposerColor::accentFill: return dark ? QColor(30, 53, 80) : QColor(229, 238, 247);
    case ComposerColor::amber: return brandColor(BrandColor::ochre, dark);
    case ComposerColor::purple: return brandColor(BrandColor::purple, dark);
  }
  return {};
}

Tone methodTone(std::string_view badge, bool selected) {
  if (selected) return Tone::White;
  if (badge == "GET" || badge == "HEAD" || badge == "OPTIONS") return Tone::Accent;
  if (badge == "POST") return Tone::Success;
  if (badge == "PUT" || badge == "PATCH") return Tone::Ochre;
  if (badge == "DEL" || badge == "DELETE") return Tone::Red;
  if (badge == "GQL") return Tone::Purple;
  return Tone::Secondary;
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

void MethodBadgeLook::setBadge(const QString& value) {
  if (badge_ == value) return;
  badge_ = value;
  Q_EMIT changed();
}
void MethodBadgeLook::setSelected(bool value) {
  if (selected_ == value) return;
  selected_ = value;
  Q_EMIT changed();
}

QString ComposerLookModel::sanitizedFileName(const QString& name, const QString& extension) const {
  return QString::fromStdString(corvane::sanitizedFileName(name.toStdString(), extension.toStdString()));
}

ComposerLookModel* ComposerLookModel::create(QQmlEngine* engine, QJSEngine*) {
  return new ComposerLookModel(Appearance::of(engine));
}

}  // namespace corvane
