#pragma once
// The screens the screenshot command renders (`Corvane --screenshot DIR`, scripts/screenshots):
// a registry the window code adds its screens to, and the run that renders each to DIR/<name>.png.
//
// A screen is a name (the file's stem, e.g. "main-overview-simple-light"), the appearance it is
// shown in, and a function that readies and returns the window to grab: it may load a view into
// the stage's QmlView or show a window the application already has (and `after` hides it again).
// The run fails a screen whose window is missing, never gets exposed, or whose picture is blank
// (every pixel one colour); the caller also fails the run on any QML warning (QmlWarnings).

#include <QImage>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "corvane/app/kit/AppearanceRules.hpp"
#include "corvane/app/kit/QmlView.hpp"

class QQuickWindow;

namespace corvane {

class Appearance;

struct ScreenStage {
  QQmlEngine& engine;
  Appearance& appearance;
  QmlView& view;  // emptied after each screen
};

struct Screen {
  QString name;
  AppearanceValues appearance;
  std::function<QQuickWindow*(ScreenStage&)> show;
  std::function<void()> after;  // may be empty
  // Drawn by Qt Quick 3D, which the software renderer of the other screens cannot draw: with an X
  // display the command draws these once more on OpenGL (see the application's main).
  bool needs3D = false;
};

// The stage's loaded view shown as a window of `width` x `height` on the appearance's background,
// after a few turns of the event loop for its layout: what a screen of one view returns.
QQuickWindow* showStagedView(ScreenStage& stage, int width, int height, bool dark);

class ScreenRegistry {
 public:
  ScreenRegistry& add(Screen screen);
  const std::vector<Screen>& screens() const { return screens_; }

 private:
  std::vector<Screen> screens_;
};

// The kit's own screens: every symbol of the table, light and dark ("kit-symbols-light", ...), and
// the gallery of its controls in light, dark and increased contrast ("kit-gallery-light", ...).
void registerKitScreens(ScreenRegistry& registry);
void registerKitGalleryScreens(ScreenRegistry& registry);

// Whether every pixel of `image` has one colour (a null image counts as blank).
bool isBlank(const QImage& image);

struct ScreenshotResult {
  QStringList written;   // the files
  QStringList problems;  // one sentence each
};

// Renders every screen of `registry` into `folder` (made when missing), reporting each file
// written through `say`. `stage.appearance` is forced to each screen's appearance and released
// at the end.
ScreenshotResult renderScreens(const ScreenRegistry& registry, ScreenStage& stage, const QString& folder,
                               const std::function<void(const QString&)>& say);

}  // namespace corvane
