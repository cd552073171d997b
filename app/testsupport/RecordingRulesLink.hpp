#pragma once
// A rules link that records everything the rules client sends, and answers session rules with
// `takesSessionRules` and settings changes that wait for their answer with `settingsRefusal`
// (none: taken), or holds those answers while `holdsSettingsAnswers`.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/RulesLink.hpp"

namespace corvane::testing {

struct RecordingRulesLink final : RulesLink {
  void sendRules(const std::vector<Rule>& sent) override { rules.push_back(sent); }
  void sendSettings(const FilterSettings& sent) override { settings.push_back(sent); }
  void sendSettingsAnswered(const FilterSettings& sent, SettingsAnswer done) override {
    settings.push_back(sent);
    if (holdsSettingsAnswers) {
      heldSettingsAnswers.push_back(std::move(done));
    } else if (done) {
      done(settingsRefusal);
    }
  }
  void sendInspectorSettings(const FilterSettings& sent) override { inspector.push_back(sent); }
  void sendOrganizationRules(const std::vector<Rule>& sent) override { organization.push_back(sent); }
  void addSessionRule(const Rule& rule, std::function<void(bool)> done) override {
    sessionRules.push_back(rule);
    if (done) done(takesSessionRules);
  }

  std::vector<std::vector<Rule>> rules;
  std::vector<FilterSettings> settings;
  std::vector<FilterSettings> inspector;
  std::vector<std::vector<Rule>> organization;
  std::vector<Rule> sessionRules;
  bool takesSessionRules = true;
  std::optional<std::string> settingsRefusal;
  bool holdsSettingsAnswers = false;
  std::vector<SettingsAnswer> heldSettingsAnswers;
};

// Records every settings record the filter reported, by name, into a shared list.
struct NamedSettingsObserver final : FilterSettingsObserver {
  NamedSettingsObserver(std::string name, std::vector<std::string>& calls) : name(std::move(name)), calls(calls) {}
  void filterSettingsReported(const FilterSettings& settings) override {
    calls.push_back(name + " " + std::to_string(settings.promptTimeout));
    reported.push_back(settings);
  }
  std::string name;
  std::vector<std::string>& calls;
  std::vector<FilterSettings> reported;
};

}  // namespace corvane::testing
