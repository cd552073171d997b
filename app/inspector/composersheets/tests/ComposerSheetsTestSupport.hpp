#pragma once
// A loaded Composer store in a scratch folder with secrets in memory, for the sheets' tests.

#include <memory>

#include "TempFolder.hpp"
#include "corvane/app/composer/ComposerStore.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane::testing {

struct SheetParts {
  TempFolder temp;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::filesystem::path folder = temp.path() / "composer";
  ComposerStore store{ComposerStorage(folder, clock), secrets};

  SheetParts() { store.loadIfNeeded(); }
};

}  // namespace corvane::testing
