#pragma once
// Program icons: the icon of a program's desktop entry (DesktopEntryIndex) from the desktop's icon
// theme, hicolor behind it, else the generic icon of an executable. One cache per program, made by
// its composition root and given to each QML engine (attach), where AppIconView draws it through
// the image provider image://appicon/<path>. An icon is looked up once per path text and kept for
// the life of the cache (no eviction: a desktop has some hundred programs). Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace corvane {

class DesktopEntryIndex;

class AppIconCache {
 public:
  // The id of the image provider (image://appicon/...).
  static constexpr const char* providerId = "appicon";
  // The generic icon's theme name.
  static constexpr const char* genericIconName = "application-x-executable";

  // `entries` null: every program shows the generic icon. Makes Qt's icon theme lookup cover the
  // index's data folders (their icons/ and pixmaps/), and names hicolor as the theme when the
  // desktop names none.
  explicit AppIconCache(std::shared_ptr<const DesktopEntryIndex> entries);

  // The program's icon, else the generic one; never null.
  QIcon icon(const QString& path);
  // Whether icon(path) is the program's own rather than the generic icon.
  bool hasOwnIcon(const QString& path);

  // The icon of one entry's Icon value (a theme name, or an absolute file); null when neither the
  // theme nor the file gives one.
  static QIcon iconNamed(const QString& value);

  // Gives `engine` the cache and its image provider, before any QML reads them.
  static void attach(QQmlEngine& engine, std::shared_ptr<AppIconCache> cache);
  // The engine's cache; none when none was attached (view tests of other areas).
  static AppIconCache* of(QQmlEngine* engine);
  // The address QML draws the icon of `path` from.
  static QUrl url(const QString& path);

 private:
  struct Found {
    QIcon icon;
    bool own = false;
  };
  const Found& lookUp(const QString& path);

  std::shared_ptr<const DesktopEntryIndex> entries_;
  QHash<QString, Found> cache_;
  QIcon generic_;
};

// Draws the icons of image://appicon/<path> from the cache, at the size asked for.
class AppIconProvider : public QQuickImageProvider {
 public:
  explicit AppIconProvider(std::shared_ptr<AppIconCache> cache);
  QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  std::shared_ptr<AppIconCache> cache_;
};

// The QML singleton AppIcons of Corvane.Apps: where AppIconView takes a program's icon from.
class AppIcons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit AppIcons(AppIconCache* cache, QObject* parent = nullptr) : QObject(parent), cache_(cache) {}
  static AppIcons* create(QQmlEngine* engine, QJSEngine* script);

  // The program's own icon's address; empty when it has none (or the engine has no cache), and the
  // view draws the generic symbol.
  Q_INVOKABLE QUrl source(const QString& path) const;

 private:
  AppIconCache* cache_;
};

}  // namespace corvane
