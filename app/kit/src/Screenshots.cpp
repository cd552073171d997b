#include "corvane/app/kit/Screenshots.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QQuickWindow>
#include <QSet>
#include <QThread>
#include <utility>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

// Lets bindings, layouts, image loads and a few frames settle before the picture is taken.
void settle(int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

}  // namespace

QQuickWindow* showStagedView(ScreenStage& stage, int width, int height, bool dark) {
  QQuickWindow* window = stage.view.window();
  if (!window) return nullptr;
  window->setColor(brandColor(BrandColor::background, dark));
  window->resize(width, height);
  stage.view.show();
  for (int pass = 0; pass < 6; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return window;
}

ScreenRegistry& ScreenRegistry::add(Screen screen) {
  screens_.push_back(std::move(screen));
  return *this;
}

void registerKitScreens(ScreenRegistry& registry) {
  for (const bool dark : {false, true}) {
    registry.add({dark ? QStringLiteral("kit-symbols-dark") : QStringLiteral("kit-symbols-light"),
                  AppearanceValues{.dark = dark}, [](ScreenStage& stage) -> QQuickWindow* {
                    return stage.view.loadType(QStringLiteral("Corvane.Kit"), QStringLiteral("SymbolSheet"))
                               ? stage.view.window()
                               : nullptr;
                  }});
  }
  registerKitGalleryScreens(registry);
}

void registerKitGalleryScreens(ScreenRegistry& registry) {
  const std::pair<const char*, AppearanceValues> looks[] = {
      {"-light", AppearanceValues{}},
      {"-dark", AppearanceValues{.dark = true}},
      {"-contrast", AppearanceValues{.increasedContrast = true}},
      {"-dark-contrast", AppearanceValues{.dark = true, .increasedContrast = true}},
  };
  // The gallery's pages: the first as "kit-gallery-<look>", the second as "kit-gallery-2-<look>".
  const std::pair<const char*, const char*> pages[] = {{"kit-gallery", "KitGallery"},
                                                       {"kit-gallery-2", "KitGalleryPanes"}};
  for (const auto& [prefix, type] : pages) {
    for (const auto& [suffix, appearance] : looks) {
      const QString typeName = QString::fromLatin1(type);
      registry.add({QString::fromLatin1(prefix) + QString::fromLatin1(suffix), appearance,
                    [typeName](ScreenStage& stage) -> QQuickWindow* {
                      return stage.view.loadType(QStringLiteral("Corvane.Kit"), typeName) ? stage.view.window()
                                                                                          : nullptr;
                    }});
    }
  }
}

bool isBlank(const QImage& image) {
  if (image.isNull()) return true;
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = pixels.pixel(0, 0);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if (line[x] != first) return false;
    }
  }
  return true;
}

ScreenshotResult renderScreens(const ScreenRegistry& registry, ScreenStage& stage, const QString& folder,
                               const std::function<void(const QString&)>& say) {
  ScreenshotResult result;
  if (!QDir().mkpath(folder)) {
    result.problems.append(QStringLiteral("The folder %1 cannot be made.").arg(folder));
    return result;
  }
  const QDir dir(folder);
  // A second screen of one name would silently replace the first one's picture.
  QSet<QString> names;
  for (const Screen& screen : registry.screens()) {
    if (names.contains(screen.name)) {
      result.problems.append(
          QStringLiteral("Two screens are named %1: the second would replace the first's picture.").arg(screen.name));
    }
    names.insert(screen.name);
  }
  for (const Screen& screen : registry.screens()) {
    stage.appearance.force(screen.appearance);
    QQuickWindow* window = screen.show ? screen.show(stage) : nullptr;
    if (!window) {
      result.problems.append(QStringLiteral("The screen %1 did not load: %2").arg(screen.name, stage.view.errorText()));
    } else {
      window->show();
      QDeadlineTimer exposed(5000);
      while (!window->isExposed() && !exposed.hasExpired()) settle(10);
      settle(150);
      const QImage picture = window->grabWindow();
      const QString file = dir.filePath(screen.name + QStringLiteral(".png"));
      if (!window->isExposed()) {
        result.problems.append(QStringLiteral("The screen %1 was never shown.").arg(screen.name));
      } else if (isBlank(picture)) {
        result.problems.append(
            QStringLiteral("The screen %1 is blank: its picture is all one colour.").arg(screen.name));
        picture.save(file);
      } else if (!picture.save(file)) {
        result.problems.append(QStringLiteral("The picture of %1 cannot be written to %2.").arg(screen.name, file));
      } else {
        result.written.append(file);
        if (say) say(file);
      }
    }
    if (screen.after) screen.after();
    stage.view.clear();
    settle(10);
    // What the screen let go of with deleteLater: the screens are rendered from one call, and an
    // event loop run inside it never deletes those, so every screen's views would stay in memory
    // (gigabytes by the end of the run).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  stage.appearance.force(std::nullopt);
  return result;
}

}  // namespace corvane
