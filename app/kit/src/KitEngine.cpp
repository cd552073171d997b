#include "corvane/app/kit/KitEngine.hpp"

#include <QQmlEngine>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/SymbolIcons.hpp"

namespace corvane::kit {

void prepareEngine(QQmlEngine& engine, Appearance* appearance) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.addImageProvider(QString::fromLatin1(SymbolIcons::providerId), new SymbolImageProvider());
  if (appearance) Appearance::attach(engine, appearance);
}

}  // namespace corvane::kit
