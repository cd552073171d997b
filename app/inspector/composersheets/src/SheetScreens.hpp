#pragma once
// The sheets' screens: each stages its own Composer (a scratch folder, secrets in memory, the
// demo's data), a sheet frame and the sheet's model, in light and dark.

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composersheets/ComposerSheetFrame.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane::sheetscreens {

struct Held {
  QTemporaryDir folder;
  ClockPtr clock;
  std::unique_ptr<ComposerStore> store;
  UserDefaultsPtr defaults;
  std::unique_ptr<ComposerSheetFrame> frame;
  std::unique_ptr<QObject> content;
};

// Makes the frame and the sheet's model (both owned by `held`); the store is made and filled.
using Prepare = std::function<void(Held&)>;

// Adds `base`-light and `base`-dark: the sheet of QML type `type` in its frame.
void addScreen(ScreenRegistry& registry, const ClockPtr& clock, const QString& base, const char* type,
               const Prepare& prepare);

}  // namespace corvane::sheetscreens
