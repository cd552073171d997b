#pragma once
// Symbols as icons: the system symbol names the views use ("shield.lefthalf.filled",
// "gearshape") map to the SVG icons bundled in app/kit/symbols/ through the one table in
// SymbolIcons.cpp. A name the table lacks shows the fallback icon ("questionmark.square.dashed"),
// so a missing entry is visible, and the symbol check (SymbolUses) fails a test on it.
//
// The icons are single-colour 24x24 line drawings written with "currentColor"; the colour is put in
// when an icon is rendered. QML shows them through the image provider "symbol" that
// KitEngine::prepare installs: `SymbolImage { name: "gearshape"; color: Colors.text }` (Corvane.Kit),
// or `source: SymbolIcons.url(name, color)`.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class SymbolIcons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit SymbolIcons(QObject* parent = nullptr) : QObject(parent) {}

  // The icon shown for a name the table lacks.
  static constexpr const char* fallbackName = "questionmark.square.dashed";
  // The id of the image provider (image://symbol/...).
  static constexpr const char* providerId = "symbol";

  // Every name of the table, sorted.
  Q_INVOKABLE static QStringList names();
  // Whether the table maps `name`.
  Q_INVOKABLE static bool has(const QString& name);
  // The SVG text of `name` (the fallback's for a name the table lacks) in `color`.
  static QByteArray svg(const QString& name, const QColor& color);
  // `name` rendered at `size` in `color`; a null image only when even the fallback cannot render.
  static QImage image(const QString& name, const QColor& color, QSize size);
  // An icon of `name` at the usual sizes of tray icons and menus.
  static QIcon icon(const QString& name, const QColor& color);
  // The address QML shows `name` from: image://symbol/<rrggbb or aarrggbb>/<name>; none for an
  // empty name. A name the table lacks is warned about (category "corvane.qml.symbols", which
  // QmlWarnings collects), so a view test or the screenshot command fails on it.
  Q_INVOKABLE static QUrl url(const QString& name, const QColor& color);
};

// The image provider behind SymbolIcons::url: it parses "<colour>/<name>" and renders at the
// requested size (24x24 when none is asked for).
class SymbolImageProvider : public QQuickImageProvider {
 public:
  SymbolImageProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace corvane
