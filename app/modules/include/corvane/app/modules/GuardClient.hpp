#pragma once
// The application's link to the exec guard (quillot.corvane.guard): one IPC connection, made while
// the process guard centre is active and made again after it drops. Once registered it fetches
// the guard's status and recent launches into the centre, sends the centre's configuration, and
// then takes the pushed batches and statuses; every edit of the configuration is sent as it is
// made. A change the guard refuses (one that lets more through, without the owner's consent)
// leaves the guard's configuration in force, and the centre takes that one back. The centre knows
// at every moment whether the link is up, so the views can say that launches go unchecked.
// Switched off, the centre asks for its release: the guard is sent mode Off with the rules (it may
// ask the owner's consent), and once it answered (or could not be told) the link closes and the
// centre hears guardReleased(), after which the guard's unit is stopped.
//
// Main thread: every operation and every change of the centre. Replies, closings and pushes
// arrive on the connection's loop thread and are moved to the main thread; those of a client that
// is gone by then are dropped.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

class IpcLoop;
class IpcRequester;
class ThreadScheduler;
class ProcessGuardCenter;

class GuardClient : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* serviceName = "quillot.corvane.guard";
  static constexpr const char* installedExecutable = "/usr/libexec/corvane/quillot.corvane.guard";

  struct Setup {
    // The guard's socket; none: the service's socket in the run folder.
    std::optional<std::filesystem::path> socketPath;
    // Who may answer: root running the installed guard, unless a test widens it to its own user.
    IpcPeerPolicy serverPolicy = IpcPeerPolicy::rootServer(installedExecutable);
    std::chrono::nanoseconds answerTimeLimit = std::chrono::seconds(30);
    // For a change that may wait for the owner's password: longer than polkit waits (300 s).
    std::chrono::nanoseconds authorizedAnswerTimeLimit = std::chrono::seconds(330);
    // How long after a failed or dropped connection the next attempt is made.
    std::chrono::milliseconds reconnectInterval{2000};
  };

  // The installed application's: the root guard, or CORVANE_APP_TRUST_UID's widening for tests.
  static Setup installedSetup();

  // Follows the centre's switch: linked while it is active. The centre must outlive the client.
  GuardClient(ProcessGuardCenter* center, Setup setup, QObject* parent = nullptr);
  ~GuardClient() override;

  bool isConnected() const { return registered_; }
  // How many configuration changes the guard refused since the client was made.
  int refusals() const { return refusals_; }

 Q_SIGNALS:
  // After each answer to a configuration sent: whether the guard took it.
  void configAnswered(bool taken);

 private:
  using DataHandler = std::function<void(std::optional<json::Value>)>;

  void follow();
  void release();
  void released();
  void connectNow();
  void disconnect();
  void sendConfig();
  void call(const char* method, json::Value args, std::chrono::nanoseconds timeLimit, DataHandler done);
  void linkLost();
  void onMain(std::function<void(GuardClient&)> step);

  QPointer<ProcessGuardCenter> center_;
  Setup setup_;
  const Logger log_{"quillot.corvane", "guard"};
  std::unique_ptr<IpcLoop> loop_;
  std::shared_ptr<ThreadScheduler> timers_;
  std::shared_ptr<IpcRequester> requester_;
  bool registered_ = false;
  // Mode Off is on its way; the link stays open for its answer.
  bool releasing_ = false;
  int refusals_ = 0;
  // The configuration last known to be in force in the guard: not sent again.
  std::optional<GuardConfig> inForce_;
  QTimer retry_;
  std::shared_ptr<QPointer<GuardClient>> self_;
};

}  // namespace corvane
