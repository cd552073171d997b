#pragma once
// The filter's settings as the application holds them: the switches, the timings, the Inspector's
// settings and the restrictions. A change is applied here first and then sent whole; what the filter
// reports replaces it and goes on to the settings observers. Main thread only.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "corvane/app/filtercontrol/RulesLink.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

class FilterSettingsState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasFilterSettings READ hasFilterSettings NOTIFY hasFilterSettingsChanged)

 public:
  // Lower bounds of the two timing settings, in seconds.
  static constexpr double minimumPromptTimeout = 5;
  static constexpr double minimumReAskInterval = 30;

  using QObject::QObject;

  // The settings held now; the defaults until the filter first reports its own.
  virtual const FilterSettings& settings() const = 0;
  // The filter has reported its settings at least once.
  virtual bool hasFilterSettings() const = 0;
  // Network lock or travel mode on, or the update lock later than now.
  virtual bool isNetworkRestricted() const = 0;

  // Applies the whole record locally, then sends it.
  virtual void updateSettings(const FilterSettings& settings) = 0;
  // As updateSettings; `done` (main thread, once) gets nothing when the filter took the change,
  // else the sentence why not. Refused, the filter's settings are read back in its place.
  virtual void changeSettings(const FilterSettings& settings,
                              std::function<void(std::optional<std::string> refusal)> done) = 0;
  // Replaces the Inspector part and sends it as an Inspector change; answers true.
  virtual bool applyInspector(const InspectorSettings& inspector) = 0;
  // At least minimumPromptTimeout and minimumReAskInterval; a value that is not a finite number is
  // ignored.
  virtual void setPromptTimeout(double seconds) = 0;
  virtual void setReAskInterval(double seconds) = 0;
  virtual void setMeasureTraffic(bool value) = 0;
  virtual void setPreferExactHost(bool value) = 0;
  virtual void setAllowSystemPrograms(bool value) = 0;
  virtual void setAnswerPromptsFromCLI(bool value) = 0;
  virtual void setInspectorFromCLI(bool value) = 0;
  // These three send only when the field changes.
  virtual void setKillSwitchActive(bool value) = 0;
  virtual void setVPNClients(std::set<VPNClient> clients) = 0;
  virtual void setVPNServerEndpoints(std::set<std::string> endpoints) = 0;

  // Told of every settings record the filter reports, in the order they were added. Not owned: an
  // observer takes itself off before it goes; adding one twice changes nothing.
  virtual void addSettingsObserver(FilterSettingsObserver* observer) = 0;
  virtual void removeSettingsObserver(FilterSettingsObserver* observer) = 0;

 Q_SIGNALS:
  void settingsChanged();
  void hasFilterSettingsChanged();
  // The filter reported `reported`; told after it is stored and before the settings observers.
  void settingsReported(const FilterSettings& reported);
  // The filter did not take a settings change; `message` is the sentence views show.
  void settingsNotApplied(const QString& message);
};

}  // namespace corvane
