#pragma once
// What the rule editor reads above its own area: the programs the Inspector watches (the rules
// client's copy of the filter settings), the program of the newest logged connection a matcher
// fits, and the desktop's open panel for a body file. The presenter fills it; tests a fake. Main
// thread.

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane {

class DesktopEntryIndex;

class InspectorRuleEditorEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The Inspector settings' `apps`, in their stored order.
  virtual std::vector<AppMatcher> watchedApps() const = 0;
  // The program of the newest logged connection `matcher` fits.
  virtual std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const = 0;
  // Qt's open panel for one existing file, with `message` as its title; none when cancelled.
  // Modal. The file is read by the caller, as this user.
  virtual std::optional<std::filesystem::path> chooseFile(const QString& message);
  // The desktop's program entries that name programs; none: their paths alone.
  virtual const DesktopEntryIndex* programEntries() const { return nullptr; }

 Q_SIGNALS:
  // The watched programs or the connection log changed, so the program names may read better.
  void changed();
};

}  // namespace corvane
