#pragma once
// The application's root object, which the view models are built over: its state in three parts,
// each handed to the views that need it: where the user is (navigation), whether the computer is
// protected (protection) and the operations on a program's verdict (verdicts); with the windows'
// presence, the uninstall and the problem report's environment lines, which read that state.
// It owns the centres and monitors (AppCentres), made from what start-up (CorvaneApp) hands
// over. It lives as long as the process. Main thread only.

#include <QObject>
#include <chrono>
#include <memory>

#include "corvane/app/shell/AppCentres.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/shell/AppProtection.hpp"
#include "corvane/app/shell/AppSection.hpp"
#include "corvane/app/shell/CrashReport.hpp"
#include "corvane/app/shell/ProgramVerdicts.hpp"
#include "corvane/app/shell/SettingsPane.hpp"
#include "corvane/app/shell/Uninstaller.hpp"

namespace corvane {

class AppModel : public QObject {
  Q_OBJECT

 public:
  // Demo mode's staging keys for the windows, read in demo mode only.
  static constexpr const char* demoSectionKey = "CorvaneSection";
  static constexpr const char* demoSettingsPaneKey = "CorvaneSettingsPane";
  static constexpr const char* demoNoActivateKey = "CorvaneNoActivate";
  // Demo mode shows protection as holding since this long before the start.
  static constexpr std::chrono::seconds demoProtectedFor{8040};

  // Makes the centres from start-up's parts on `environment`, then the root state over them.
  AppModel(AppCentres::Parts parts, bool isDemo, AppCentres::Environment environment, QObject* parent = nullptr);
  ~AppModel() override;

  bool isDemo() const { return centres_->isDemo(); }
  // The centres and monitors, which the views' environments (the App…Environment adapters) forward to.
  AppCentres& centres() { return *centres_; }
  const AppCentres& centres() const { return *centres_; }

  // The three parts of the application's state.
  AppNavigation& navigation() { return *navigation_; }
  const AppNavigation& navigation() const { return *navigation_; }
  AppProtection& protection() { return *protection_; }
  const AppProtection& protection() const { return *protection_; }
  ProgramVerdicts& verdicts() { return *verdicts_; }
  const ProgramVerdicts& verdicts() const { return *verdicts_; }

  // The Inspector window's one way up, from the menu command, the section and the tray panel.
  Q_INVOKABLE void openInspectorWindow() { Q_EMIT inspectorWindowRequested(); }

  // Plain fields: writing them refreshes nothing.
  bool mainWindowVisible = false;
  bool inspectorWindowVisible = false;

  // The main window came on screen: shown as a regular application and brought to the front (in
  // demo mode with CorvaneNoActivate, kept in the background instead).
  void mainWindowAppeared();
  // The main window left the screen: an accessory again unless the Inspector window is visible.
  void mainWindowDisappeared();

  // Removes the product (Uninstaller): `done` gets the owner's message when the filter was not
  // deactivated and the run stopped; otherwise none, after terminationRequested (in demo mode at
  // once, with nothing touched).
  void uninstall(Uninstaller::Completion done);
  // The environment lines of a problem report, read now: nine rows in a fixed order.
  CrashReport::EnvironmentRows environmentRows() const;

 Q_SIGNALS:
  // The uninstaller asks the application to quit.
  void terminationRequested();
  // The settings section's general pane was selected for the owner; its window should come up.
  void settingsWindowRequested();
  // Something asked for the Inspector window: it comes up, or to the front when it is up already.
  void inspectorWindowRequested();

 private:
  // The crash guard's report lines and its way to the settings, which read this state.
  void wireCrashGuard();
  void stageDemoNavigation();

  // Made first and gone last: the crash guard's way to the settings leads here.
  std::unique_ptr<AppNavigation> navigation_;
  std::unique_ptr<AppCentres> centres_;
  std::unique_ptr<ProgramVerdicts> verdicts_;
  std::unique_ptr<AppProtection> protection_;
};

}  // namespace corvane
