#pragma once
// What the tray panel needs of the application model, which lives above this area: the
// protection state and its inputs, the set-up facts, and the actions that go to the model (the
// Protection switch, the set-up guide, the stored interface mode, the filter client's
// reconnection). The shell implements it over its model; tests use a fake. Main thread.

#include <QObject>
#include <string>
#include <vector>

#include "corvane/app/shell/PanelStatusLine.hpp"
#include "corvane/app/shell/TrayModeRows.hpp"
#include "corvane/app/shell/TrayStatusRows.hpp"

namespace corvane {

class TrayPanelLink : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The status and what the status lines read besides the log and the interfaces (those the
  // panel fills in itself).
  virtual PanelStatusInputs statusInputs() const = 0;
  // "Protected", "Travel Mode", ...
  virtual std::string statusTitle() const = 0;
  virtual bool filterEnabled() const = 0;
  // An organisation owns the filter's configuration (never in demo mode).
  virtual bool managedFilter() const = 0;
  virtual SetupFacts setupFacts() const = 0;

  virtual void setProtection(bool on) = 0;
  // Presents the set-up guide; the main window comes up with it.
  virtual void openSetupGuide() = 0;
  // The stored interface mode ("corvane.mode").
  virtual bool geekMode() const = 0;
  virtual void setGeekMode(bool geek) = 0;
  // A filter client that is not connected tries again at once; nothing without one (demo mode).
  virtual void reconnectFilter() = 0;
  // The Inspector captures (enabled, programs chosen); the watched programs' names; its window.
  virtual bool inspectorCapturing() const { return false; }
  virtual std::vector<std::string> inspectorAppNames() const { return {}; }
  virtual void openInspector() {}

 Q_SIGNALS:
  // Any of the values above changed.
  void changed();
};

}  // namespace corvane
