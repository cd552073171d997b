#pragma once
// A tray panel link for tests: its values are fields the test sets, and every call is recorded.

#include "corvane/app/shell/TrayPanelLink.hpp"

namespace corvane::testing {

class FakeTrayPanelLink : public TrayPanelLink {
 public:
  PanelStatusInputs inputs;
  std::string title = "Protected";
  bool enabled = true;
  bool managed = false;
  SetupFacts facts;
  bool geek = false;

  std::vector<bool> protectionSet;
  int setupGuides = 0;
  std::vector<bool> modesSet;
  int reconnects = 0;

  PanelStatusInputs statusInputs() const override { return inputs; }
  std::string statusTitle() const override { return title; }
  bool filterEnabled() const override { return enabled; }
  bool managedFilter() const override { return managed; }
  SetupFacts setupFacts() const override { return facts; }
  void setProtection(bool on) override { protectionSet.push_back(on); }
  void openSetupGuide() override { ++setupGuides; }
  bool geekMode() const override { return geek; }
  void setGeekMode(bool value) override {
    modesSet.push_back(value);
    geek = value;
  }
  void reconnectFilter() override { ++reconnects; }

  void set(ProtectionStatus::Case status) {
    inputs.status = status;
    Q_EMIT changed();
  }
};

}  // namespace corvane::testing
