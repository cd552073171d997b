#pragma once
// What the Inspector's section, status panel and set-up sheet read and change above their own
// area: the rules client's copy of the filter settings (the Inspector part changes only through
// applyInspector), the connection log, the Inspector store, the Inspector module, the Inspector
// window, and the desktop's file panels with the identity of a picked program. The application's
// root model fills it (app/shell's AppInspectorEnvironment); tests a fake. Main thread.

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane {

class DesktopEntryIndex;

class InspectorViewsEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The Inspector part of the rules client's copy of the filter settings, and its one way to
  // change: the rules client's applyInspector, which sends it on (true when it was taken).
  virtual InspectorSettings inspectorSettings() const = 0;
  virtual bool applyInspector(const InspectorSettings& settings) = 0;
  virtual ConnectionLog& connectionLog() = 0;
  virtual InspectorStore& inspectorStore() = 0;

  // The Inspector is on and watches a program.
  virtual bool isInspectorActive() const = 0;
  // One name per watched program, in order.
  virtual std::vector<std::string> inspectorAppChoices() const = 0;
  // The program of the newest logged flow the matcher matches.
  virtual std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const = 0;
  // Marks the Inspector module installed and on.
  virtual void enableInspectorModule() = 0;
  // Brings the Inspector window up, or to the front.
  virtual void openInspectorWindow() = 0;

  // The open panel for programs (several at once); empty when the user cancels. Modal.
  virtual std::vector<std::filesystem::path> choosePrograms() = 0;
  // The identity of a program file; none when it cannot be read.
  virtual std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const = 0;
  // The save panel for the certificate, proposing "corvane-ca.pem"; none when cancelled. Modal.
  virtual std::optional<std::filesystem::path> chooseCertificateExport() = 0;
  // Takes the Inspector's root out of this computer's stores, off the main thread (the system
  // asks for an administrator's password); `done` gets the failure's sentence, or none, back on
  // the main thread.
  virtual void removeTrust(std::function<void(std::optional<std::string>)> done) = 0;
  // The desktop's program entries that name programs; none: their paths alone.
  virtual const DesktopEntryIndex* programEntries() const { return nullptr; }

 Q_SIGNALS:
  void inspectorSettingsChanged();
};

}  // namespace corvane
