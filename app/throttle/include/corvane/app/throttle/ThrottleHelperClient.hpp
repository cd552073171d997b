#pragma once
// The application's side of the throttle helper daemon (quillot.corvane.throttle): its
// registration as the systemd unit "quillot.corvane.throttle.service" (no unit: unavailable,
// disabled: notRegistered, enabled: enabled; nothing asks for approval separately, so
// requiresApproval never arises), and the three calls the throttle centre makes over the helpers'
// one connection (HelperConnection). Every failure of a call becomes an ordinary reply with a
// sentence. A call the daemon leaves unanswered for `answerTimeLimit` (30 s) ends as "The shaper
// daemon did not answer." and clears isWorking, so a stuck daemon never leaves the centre waiting.
//
// Main thread: every operation, every change of state and isWorking, every completion; the shape
// every helper client shares (HelperClientCore): the unit's state read on a worker, a call waiting
// for a reading made after it was asked, completions moved to the main thread.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/linux/HelperClientCore.hpp"
#include "corvane/platform/linux/HelperConnection.hpp"
#include "corvane/platform/linux/HelperRegistration.hpp"
#include "corvane/shared/throttle/ThrottleRecords.hpp"
#include "corvane/shared/throttle/ThrottleUnit.hpp"

namespace corvane {

class ThrottleHelperClient : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)

 public:
  static constexpr const char* serviceName = "quillot.corvane.throttle";
  static constexpr const char* unit = throttleUnitName;
  static constexpr const char* installedExecutable = throttleInstalledExecutable;

  static constexpr const char* missingMessage = "The shaper daemon is missing from this copy.";
  static constexpr const char* unencodableMessage = "Could not encode the plan.";
  static constexpr const char* notAnsweredMessage = "The shaper daemon did not answer.";
  static constexpr const char* notInstalledMessage = "The shaper is not installed or not approved yet.";
  static constexpr const char* unreadableMessage = "The shaper sent an unreadable reply.";

  using State = HelperClientCore::State;
  // This copy has no daemon, or no unit.
  static State unavailable() { return {State::Kind::unavailable, missingMessage}; }

  struct Setup : HelperClientSetup {
    Setup() { serverPolicy = IpcPeerPolicy::rootServer(installedExecutable); }
  };

  // The systemd unit's registration: enabled through pkexec running the daemon's own program.
  static SystemdHelperRegistration::Options registrationOptions(PrivilegedCommandPtr privileged);
  // The installed application's, with CORVANE_APP_TRUST_UID's widening for tests.
  static Setup installedSetup(PrivilegedCommandPtr privileged);

  using ReplyHandler = std::function<void(ThrottleHelperReply)>;

  explicit ThrottleHelperClient(Setup setup, QObject* parent = nullptr);
  ~ThrottleHelperClient() override;

  const State& state() const { return core_.state(); }
  bool isWorking() const { return core_.isWorking(); }
  bool isDemo() const { return core_.isDemo(); }
  bool isConnected() const { return core_.isConnected(); }

  // Reads the registration into state on a worker (demo mode: unchanged); returns at once.
  void refresh();
  // Reads the registration again as refresh() does; `then` runs on the main thread once state holds
  // a reading begun after this call (at once in demo mode and for a copy without the daemon).
  void readState(std::function<void()> then);
  // Registers (enables and starts) the daemon, then reads the state again; `done` runs on the main
  // thread. A failure is logged; the caller sees the outcome in state. Demo mode: enabled at once.
  void registerHelper(std::function<void()> done = {});

  // None when the daemon is not enabled, does not answer or sends what does not read.
  void fetchStatus(std::function<void(std::optional<ThrottleHelperStatus>)> done);
  void apply(const ThrottlePlan& plan, ReplyHandler done);
  void clear(ReplyHandler done);

 Q_SIGNALS:
  void stateChanged();
  void isWorkingChanged();

 private:
  void perform(const char* method, json::Value args, ReplyHandler done);

  HelperClientCore core_;
};

}  // namespace corvane
