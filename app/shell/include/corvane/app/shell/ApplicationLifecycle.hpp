#pragma once
// The application's answers to the two questions of its end and its return: whether it may quit
// (always, at once, after recording whether the owner started the quit) and what a second launch
// of the program does while no window is visible (asks for the main window, which the tray item
// opens). Main thread only.
//
// A quit asked from inside the application (its menu, Ctrl+Q, the tray, its own code) comes with
// no signal and is the owner's. A termination signal carries its sender's pid: the owner's when it
// is the application itself, the system's service manager (pid 1: only the kernel starts it, and
// it ends sessions and shuts the machine down), or a program the identity manifest marks as the
// system's own; any other sender is another program, and so is one that cannot be checked.

#include <sys/types.h>
#include <QObject>

#include <cstdint>
#include <optional>

#include "corvane/app/shell/QuitRecord.hpp"
#include "corvane/platform/CodeIdentity.hpp"

namespace corvane {

class ApplicationLifecycle : public QObject {
  Q_OBJECT

 public:
  enum class QuitReply { quitNow };

  // The signal that asked for the quit, as the handler caught it.
  struct QuitSignal {
    int number = 0;
    // si_pid; 0 when the kernel sent it (a key at the terminal).
    pid_t senderPID = 0;
  };

  // `ownPID`: the application's own process id.
  ApplicationLifecycle(QuitRecordPtr record, CodeIdentitySourcePtr identities, pid_t ownPID, QObject* parent = nullptr);

  // Records the quit's origin in the record and lets the application terminate at once.
  // `current`: the signal being handled, none for a quit from inside the application.
  QuitReply recordQuit(const std::optional<QuitSignal>& current);
  // Whether a quit with this signal (none: from inside) was started by the owner.
  bool quitStartedByOwner(const std::optional<QuitSignal>& current) const;

  // The program was launched again while this instance runs (SingleInstance passed it on): with
  // no visible window the main window is asked for; with one, nothing is.
  void launchedAgain(bool hasVisibleWindows);

  const QuitRecordPtr& record() const { return record_; }

 Q_SIGNALS:
  // A second launch found no visible window.
  void mainWindowRequested();

 private:
  QuitRecordPtr record_;
  CodeIdentitySourcePtr identities_;
  pid_t ownPID_;
};

}  // namespace corvane
