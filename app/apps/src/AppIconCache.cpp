#include "corvane/app/apps/AppIconCache.hpp"

#include <QFileInfo>
#include <QPixmap>
#include <QQmlEngine>
#include <QStringList>
#include <filesystem>

#include "corvane/app/kit/SymbolIcons.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {
namespace {

constexpr const char* engineProperty = "_corvane_app_icons";

// The size an icon is tried at: a theme or file that cannot draw it has no icon to give.
constexpr QSize probeSize(32, 32);

bool draws(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(probeSize).isNull(); }

void appendMissing(QStringList& list, const QString& folder) {
  if (!list.contains(folder)) list.append(folder);
}

// Qt finds themes and unthemed icons in the folders it is told of; the entries' data folders are
// where their icons lie (icons/ for themes, pixmaps/ for the unthemed ones).
void coverDataFolders(const DesktopEntryIndex& entries) {
  QStringList themes = QIcon::themeSearchPaths();
  QStringList fallbacks = QIcon::fallbackSearchPaths();
  for (const std::filesystem::path& folder : entries.settings().dataDirectories) {
    const QString base = QString::fromStdString(folder.string());
    appendMissing(themes, base + QStringLiteral("/icons"));
    appendMissing(fallbacks, base + QStringLiteral("/pixmaps"));
  }
  if (themes != QIcon::themeSearchPaths()) QIcon::setThemeSearchPaths(themes);
  if (fallbacks != QIcon::fallbackSearchPaths()) QIcon::setFallbackSearchPaths(fallbacks);
}

}  // namespace

AppIconCache::AppIconCache(std::shared_ptr<const DesktopEntryIndex> entries) : entries_(std::move(entries)) {
  if (entries_) coverDataFolders(*entries_);
  // A desktop that names no theme (no session, the offscreen platform) still has hicolor, the
  // theme every other one falls back to.
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
  generic_ = QIcon::fromTheme(QString::fromLatin1(genericIconName));
  if (!draws(generic_)) generic_ = SymbolIcons::icon(QStringLiteral("terminal"), QColor(0x8e, 0x8e, 0x93));
}

QIcon AppIconCache::iconNamed(const QString& value) {
  if (value.isEmpty()) return {};
  if (value.startsWith(QLatin1Char('/'))) {
    if (!QFileInfo(value).isFile()) return {};
    QIcon icon(value);
    return draws(icon) ? icon : QIcon();
  }
  // Names should come without an extension, but some entries write one.
  QString name = value;
  for (const char* extension : {".png", ".svg", ".xpm"}) {
    if (name.endsWith(QLatin1String(extension))) name.chop(4);
  }
  QIcon icon = QIcon::fromTheme(name);
  return draws(icon) ? icon : QIcon();
}

const AppIconCache::Found& AppIconCache::lookUp(const QString& path) {
  if (const auto found = cache_.constFind(path); found != cache_.constEnd()) return *found;
  Found found{generic_, false};
  if (entries_) {
    if (const DesktopEntry* entry = entries_->entryFor(path.toStdString())) {
      if (QIcon own = iconNamed(QString::fromStdString(entry->icon)); !own.isNull()) found = {std::move(own), true};
    }
  }
  return *cache_.insert(path, std::move(found));
}

QIcon AppIconCache::icon(const QString& path) { return lookUp(path).icon; }

bool AppIconCache::hasOwnIcon(const QString& path) { return lookUp(path).own; }

void AppIconCache::attach(QQmlEngine& engine, std::shared_ptr<AppIconCache> cache) {
  engine.setProperty(engineProperty, QVariant::fromValue(static_cast<void*>(cache.get())));
  // The engine owns the provider, which keeps the cache as long as the engine can ask it.
  engine.removeImageProvider(QString::fromLatin1(providerId));
  engine.addImageProvider(QString::fromLatin1(providerId), new AppIconProvider(std::move(cache)));
}

AppIconCache* AppIconCache::of(QQmlEngine* engine) {
  if (!engine) return nullptr;
  return static_cast<AppIconCache*>(engine->property(engineProperty).value<void*>());
}

QUrl AppIconCache::url(const QString& path) {
  // Paths hold characters an address does not carry as they are ("#", "?", "%").
  const QByteArray id = path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  return QUrl(QStringLiteral("image://%1/%2").arg(QString::fromLatin1(providerId), QString::fromLatin1(id)));
}

AppIconProvider::AppIconProvider(std::shared_ptr<AppIconCache> cache)
    : QQuickImageProvider(QQuickImageProvider::Pixmap), cache_(std::move(cache)) {}

QPixmap AppIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
  const auto decoded =
      QByteArray::fromBase64Encoding(id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                        QByteArray::AbortOnBase64DecodingErrors);
  const QString path = decoded ? QString::fromUtf8(*decoded) : QString();
  const QSize wanted = requestedSize.width() > 0 && requestedSize.height() > 0 ? requestedSize : QSize(64, 64);
  QPixmap pixmap = cache_->icon(path).pixmap(wanted);
  // A theme without the size asked for gives a smaller picture; the view fills its square.
  if (!pixmap.isNull() && pixmap.size() != wanted) {
    pixmap = pixmap.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (size) *size = pixmap.size();
  return pixmap;
}

AppIcons* AppIcons::create(QQmlEngine* engine, QJSEngine*) { return new AppIcons(AppIconCache::of(engine)); }

QUrl AppIcons::source(const QString& path) const {
  if (!cache_ || path.isEmpty() || !cache_->hasOwnIcon(path)) return {};
  return AppIconCache::url(path);
}

}  // namespace corvane
