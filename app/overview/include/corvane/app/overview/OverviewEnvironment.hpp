#pragma once
// What the Overview section needs of the application: the connection log, the prompts, the
// throughput monitor, the protection state and switch, the interface mode, and the ways out (set-up
// guide, the filter's activation, a program in Apps, the Map section). The application's root
// model fills it (app/shell's AppOverviewEnvironment); tests a fake. Main thread.

#include <QObject>
#include <optional>
#include <string>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/OrganizationRulesState.hpp"
#include "corvane/app/filtercontrol/RulesState.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/overview/ProtectionHero.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

class DesktopEntryIndex;

class OverviewEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual ConnectionLog& connectionLog() = 0;
  virtual PromptCenter& prompts() = 0;
  virtual ThroughputMonitor& throughput() = 0;
  // The application's clock and main-thread scheduler: the ring map's motion runs on them.
  virtual const Clock& clock() const = 0;
  virtual Scheduler& scheduler() = 0;
  Date now() const { return clock().now(); }

  virtual ProtectionStatus protection() const = 0;
  // The protection switch: whether the filter is on (the demo switch in demo mode), and whether the
  // user may change it (not while an organisation holds the filter's configuration).
  virtual bool protectionSwitchOn() const = 0;
  virtual bool protectionSwitchEnabled() const = 0;
  virtual void setProtection(bool on) = 0;
  // Asks for the filter again (set-up, approval, a retry after a problem).
  virtual void activateFilter() = 0;
  virtual void showSetupGuide() = 0;

  virtual bool isGeekMode() const = 0;
  // Shows the program in the Apps section.
  virtual void showApp(const AppIdentity& app) = 0;
  // Selects the Map section.
  virtual void openMap() = 0;
  // Selects the Apps section's list.
  virtual void showAllApps() = 0;

  // The program's whole-app verdict (its user rule for every host), and setting or removing it.
  virtual std::optional<Verdict> appVerdict(const AppIdentity& app) const = 0;
  virtual void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) = 0;

  // The user's rules and the filter's settings: what the geek strip counts and the restriction
  // controls switch.
  virtual RulesState& rulesState() = 0;
  virtual FilterSettingsState& filterSettings() = 0;
  virtual OrganizationRulesState& organization() = 0;
  // The organisation's rules over the user's with the current settings: what decides a flow now.
  virtual TieredRuleEngine makeRuleEngine() const = 0;
  // Selects the Connections section, filtered to denials.
  virtual void showDeniedConnections() = 0;
  // Where the dashboards keep their view choices; empty keeps none.
  virtual UserDefaultsPtr defaults() const = 0;
  // What the lock banner reads and switches; null shows none.
  virtual RootModelLink* bannerLink() = 0;
  // Who uses the camera and the microphone; null when nothing watches them.
  virtual DeviceCenter* devices() = 0;
  // What the camera and microphone strip reads; none: no strip.
  virtual DeviceViewsEnvironment* deviceViews() = 0;
  // The desktop's program entries that name programs; none: their paths alone.
  virtual const DesktopEntryIndex* programEntries() const { return nullptr; }

  // A time of day in the user's short form, and with its seconds.
  virtual std::string clockTime(Date date) const;
  virtual std::string clockTimeWithSeconds(Date date) const;

 Q_SIGNALS:
  // The protection state or its switch changed.
  void protectionChanged();
  void modeChanged();
  // The user's rules changed, so whole-app verdicts may have.
  void verdictsChanged();
};

}  // namespace corvane
