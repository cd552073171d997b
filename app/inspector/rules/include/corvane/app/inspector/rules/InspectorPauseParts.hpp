#pragma once
// What the Rules tab and the paused banner take from the Inspector window: the window's rules
// store, the filter's settings (their Inspector rules are the list shown and written), the clock
// and scheduler, and the window's own actions.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorEnvironment.hpp"
#include "corvane/app/inspector/rules/InspectorRulesStore.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane {

class DesktopEntryIndex;

struct InspectorPauseParts {
  // Both outlive the views made from these parts.
  InspectorRulesStore* store = nullptr;
  FilterSettingsState* settings = nullptr;
  ClockPtr clock;
  SchedulerPtr mainThread;
  // The program of the newest logged connection a matcher matches; none when there is none.
  std::function<std::optional<AppIdentity>(const AppMatcher&)> latestApp;
  // The desktop's program entries that name those programs; none: their paths alone.
  std::shared_ptr<const DesktopEntryIndex> programEntries;
  // The banner's "Show": the window switches to its Rules tab.
  std::function<void()> showRules;
  // The file chosen for a mock body (the desktop's open dialog); none when cancelled.
  std::function<std::optional<std::filesystem::path>()> chooseFile;
  // What the rule editor sheet reads of the application (watched programs, their newest
  // connections, the file dialog); none: the Rules tab opens no editor.
  InspectorRuleEditorEnvironment* editorEnvironment = nullptr;
};

// The desktop's open dialog for one file, of any type.
std::optional<std::filesystem::path> chooseFileWithDialog();

}  // namespace corvane
