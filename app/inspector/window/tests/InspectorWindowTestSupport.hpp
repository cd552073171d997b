#pragma once
// A Composer store in a scratch folder and the window model's parts recorded, for the window's
// tests.

#include <filesystem>
#include <memory>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/window/InspectorWindowModel.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane::testing {

struct InspectorWindowParts {
  TempFolder temp;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::filesystem::path composerFolder = temp.path() / "composer";
  ComposerStore composer{ComposerStorage(composerFolder, clock)};
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(temp.path() / "defaults.json", clock);
  int viewingStarts = 0;
  int viewingStops = 0;
  std::vector<bool> visibility;

  InspectorWindowModel::Parts parts() {
    InspectorWindowModel::Parts out;
    out.composer = &composer;
    out.defaults = defaults;
    out.startViewing = [this] { ++viewingStarts; };
    out.stopViewing = [this] { ++viewingStops; };
    out.visibilityChanged = [this](bool visible) { visibility.push_back(visible); };
    return out;
  }
};

}  // namespace corvane::testing
