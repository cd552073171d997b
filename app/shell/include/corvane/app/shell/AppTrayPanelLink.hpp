#pragma once
// The tray panel's link into the application model: the protection state with what the status
// lines read, the set-up facts, the Protection switch, the stored interface mode and the filter
// client's reconnection, over the centres it is handed and the root model's state. The set-up
// guide is asked for by signal (its coordinator belongs to the program). Main thread only; the
// model (and the interface settings, when given) outlive it.

#include <QPointer>
#include <memory>

#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppOnboarding.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/TrayPanelLink.hpp"

namespace corvane {

class AppTrayPanelLink : public TrayPanelLink {
  Q_OBJECT

 public:
  // The raw pointers outlive the link, as the model does (the root model's centres).
  struct Parts {
    // The set-up guide's own sources, so the set-up row counts the steps the guide shows; the
    // filter controller's and the rules client's changes redraw the panel.
    OnboardingSources sources;
    // None in demo mode.
    XPCClient* client = nullptr;
    // None: the Inspector row names programs by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  // Without `interface` the mode is held here and starts simple.
  AppTrayPanelLink(AppModel& model, Parts parts, InterfaceSettings* interface, QObject* parent = nullptr);

  PanelStatusInputs statusInputs() const override;
  std::string statusTitle() const override;
  bool filterEnabled() const override;
  bool managedFilter() const override;
  SetupFacts setupFacts() const override;
  void setProtection(bool on) override;
  void openSetupGuide() override { Q_EMIT setupGuideRequested(); }
  bool geekMode() const override;
  void setGeekMode(bool geek) override;
  void reconnectFilter() override;
  bool inspectorCapturing() const override { return model_.verdicts().isInspectorActive(); }
  std::vector<std::string> inspectorAppNames() const override {
    return model_.verdicts().inspectorAppChoices(parts_.programEntries.get());
  }
  void openInspector() override { model_.openInspectorWindow(); }

 Q_SIGNALS:
  void setupGuideRequested();

 private:
  AppModel& model_;
  Parts parts_;
  QPointer<InterfaceSettings> interface_;
  bool geek_ = false;
};

}  // namespace corvane
