#pragma once
// A loaded Composer store in a scratch folder with secrets in memory, for the sheets' tests.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composersheets/CaptureCompareSheetModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane::testing {

struct SheetParts {
  TempFolder temp;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::filesystem::path folder = temp.path() / "composer";
  ComposerStore store{ComposerStorage(folder, clock), secrets};

  SheetParts() { store.loadIfNeeded(); }

  // Whether every keyring call the store asked for was answered (on the main thread, from the
  // keyring's own) before waiting ran out: a secret saved is in the keyring only then.
  bool keyringSettled() {
    return processEventsUntil([this] { return !store.isKeyringBusy(); });
  }
};

// The comparison's added and removed lines, in order, with their kind.
inline std::vector<std::pair<LineDiff::Kind, std::string>> changedLines(CaptureCompareSheetModel& sheet) {
  std::vector<std::pair<LineDiff::Kind, std::string>> out;
  for (const LineDiff::Line& line : sheet.lines()->lines()) {
    if (line.kind != LineDiff::Kind::same) out.emplace_back(line.kind, line.text);
  }
  return out;
}

}  // namespace corvane::testing
