#pragma once
// How the rules client's changes leave the application: each is sent whole. The filter's link
// implements it over the filter's service; without a link (demo mode) changes stay local.
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class RulesLink {
 public:
  virtual ~RulesLink() = default;

  // The user's whole rule list.
  virtual void sendRules(const std::vector<Rule>& rules) = 0;
  // Changed general settings: the filter's own Inspector settings stay in force.
  virtual void sendSettings(const FilterSettings& settings) = 0;
  // Told once, on the main thread, how a settings change ended: nothing when the filter took it,
  // else the sentence why not (refused, not answered, not connected).
  using SettingsAnswer = std::function<void(std::optional<std::string> refusal)>;
  // sendSettings for a caller that must know whether the change is in force before it lets go of
  // what it replaced. A link that cannot tell (a recording one) answers taken.
  virtual void sendSettingsAnswered(const FilterSettings& settings, SettingsAnswer done) {
    sendSettings(settings);
    if (done) done(std::nullopt);
  }
  // Settings whose Inspector part changed: the application's Inspector settings go with them.
  virtual void sendInspectorSettings(const FilterSettings& settings) = 0;
  // The organisation's rules, whole.
  virtual void sendOrganizationRules(const std::vector<Rule>& rules) = 0;
  // A rule the filter keeps until it restarts; `done` gets whether the filter took it.
  virtual void addSessionRule(const Rule& rule, std::function<void(bool taken)> done) = 0;
};

using RulesLinkPtr = std::shared_ptr<RulesLink>;

// Told of every settings record the filter reports, after the rules client stored it.
class FilterSettingsObserver {
 public:
  virtual ~FilterSettingsObserver() = default;
  virtual void filterSettingsReported(const FilterSettings& settings) = 0;
};

}  // namespace corvane
