#pragma once
// What an organisation forces through managed preferences: the centre holds the payload read last
// and applies it through the rules client (its rules, default verdict and crash response) and the
// user defaults (the interface mode, with the user's own value noted so it comes back once the
// profile stops forcing one). Main thread.

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class ManagedSettingsCenter : public QObject, public FilterSettingsObserver {
  Q_OBJECT

 public:
  // The interface mode's defaults key, and where the user's own value waits while a profile
  // forces another.
  static constexpr const char* modeKey = "corvane.mode";
  static constexpr const char* notedModeKey = "corvane.managed.userMode";

  // Starts at the empty payload. Without `defaults` the interface mode is left alone.
  explicit ManagedSettingsCenter(RulesClient* rules, UserDefaultsPtr defaults = {}, ManagedPreferences preferences = {},
                                 QObject* parent = nullptr);
  ~ManagedSettingsCenter() override;

  const ManagedSettings& settings() const { return settings_; }
  const ManagedPreferences& preferences() const { return preferences_; }

  // Stores the payload; notifies only when it differs.
  void apply(ManagedSettings settings);
  // The filter reported `reported`: from now on the filter's settings count as known, and the
  // managed default verdict and crash response are applied again where they differ.
  void reapply(const FilterSettings& reported);
  // As an observer of the rules client: reapplies.
  void filterSettingsReported(const FilterSettings& reported) override { reapply(reported); }
  // Enforces the current managed values once: the interface mode, the organisation rules when
  // managed, and, once the filter's settings are known, the default verdict and crash response.
  void enforce();
  void start();
  bool isStarted() const { return started_; }

  // Makes `rules` the organisation rules and sends them to the filter.
  void enforceOrganizationRules(std::vector<Rule> rules);
  // Logs the forced value and applies it; the filter's settings change only when they hold another.
  void enforceCrashResponse(CrashResponse response);

 Q_SIGNALS:
  void settingsChanged();
  // The centre wrote the interface mode under modeKey (forced, or the user's own value back).
  void interfaceModeWritten();

 private:
  void enforceMode();
  void enforceFilterSettings(const FilterSettings& current);

  QPointer<RulesClient> rules_;
  UserDefaultsPtr defaults_;
  ManagedPreferences preferences_;
  Logger logger_;
  ManagedSettings settings_;
  bool filterSettingsKnown_ = false;
  bool started_ = false;
};

}  // namespace corvane
