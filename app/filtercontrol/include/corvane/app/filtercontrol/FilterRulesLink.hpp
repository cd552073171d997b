#pragma once
// The rules client's way to the filter, over the filter's client: after each registration it reads
// the filter's rules and settings into the rules client (or sends again a change the filter never
// answered), pushes the organisation rules, and carries every rules and settings change. The
// filter's rule changes come back through it. The shell makes it and hands it to the rules client.
//
// Main thread only. Every request's callback holds the link weakly, so a replaced link is never
// called back.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/RulesLink.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class FilterRulesLink final : public QObject, public RulesLink {
  Q_OBJECT

 public:
  using Duration = XPCClient::Duration;

  // Set at the first registration ever, once traffic measurement was switched on.
  static constexpr const char* trafficDefaultAppliedKey = "corvane.trafficDefaultApplied";
  static constexpr Duration settingsTimeout{3000};
  static constexpr Duration updateLockTimeout{3000};

  // Holds `client` and `rules` weakly; `defaults` keeps the traffic default's flag and the
  // organisation flag's removal.
  FilterRulesLink(XPCClient* client, RulesClient* rules, UserDefaultsPtr defaults);

  // RulesLink. Pushes are sent while a connection exists, registered or not; otherwise nothing is
  // sent. A rules or settings change made on top of what the filter reported is kept until the
  // filter answered it, and sent again after the next registration instead of being overwritten
  // by the fetch.
  void sendRules(const std::vector<Rule>& rules) override;
  void sendSettings(const FilterSettings& settings) override;
  void sendSettingsAnswered(const FilterSettings& settings, SettingsAnswer done) override;
  void sendInspectorSettings(const FilterSettings& settings) override;
  void sendOrganizationRules(const std::vector<Rule>& rules) override;
  // A rule the filter keeps until it restarts, never stored; false at once when not registered.
  void addSessionRule(const Rule& rule, std::function<void(bool)> done) override;

  // Requests as the client's: `done` exactly once, with the no-answer value (absent or false) at
  // once when not registered and after the time-out when the filter stays silent.
  void fetchSettings(std::function<void(std::optional<FilterSettings>)> done, Duration timeout = settingsTimeout);
  // Sets the update lock on the filter's own current settings (cleared when `until` is none).
  void setUpdateLock(std::optional<Date> until, std::function<void(bool)> done, Duration timeout = updateLockTimeout);
  // Reads the settings back into the rules client, unless a settings change is still on its way.
  void refreshSettings();
  // What the filter reported as its rules: handed to the rules client, which then counts as
  // holding the filter's rules.
  void adoptRules(std::vector<Rule> rules);

  // Whether a rules or settings change waits to be sent again after the next registration.
  bool hasPendingRules() const { return pendingRules_.has_value(); }
  bool hasPendingSettings() const { return pendingSettings_.has_value(); }

 private:
  struct PendingSettings {
    FilterSettings settings;
    bool keepFilterInspector = true;
  };

  void registered();
  void pushRules(const std::vector<Rule>& rules);
  // `keepFilterInspector`: the filter's Inspector settings replace those in `settings`.
  void pushSettings(const FilterSettings& settings, bool keepFilterInspector, SettingsAnswer done = {});
  void adoptFetchedSettings(const FilterSettings& settings, std::int64_t generation);
  bool hasFilterSettings() const;
  void notApplied(const char* message, const SettingsAnswer& done = {});

  QPointer<XPCClient> client_;
  QPointer<RulesClient> rules_;
  UserDefaultsPtr defaults_;
  Logger log_;

  // Changes made on top of the filter's values that the filter has not answered yet.
  bool rulesKnown_ = false;
  std::optional<std::vector<Rule>> pendingRules_;
  std::uint64_t rulesPushes_ = 0;
  std::optional<PendingSettings> pendingSettings_;
  std::uint64_t settingsPushes_ = 0;
};

}  // namespace corvane
