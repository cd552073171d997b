#pragma once
// The application's one way to the DNS helper daemon (quillot.corvane.dnshelper): its
// registration (HelperRegistration), the helpers' one connection (HelperConnection), the daemon's
// operations as JSON, and every outcome turned into a value the caller can show. Before each
// message the registration is read again, on a worker (`systemctl show` may take seconds), and
// nothing is sent unless the daemon is enabled. A call
// the daemon leaves unanswered for `answerTimeLimit` (30 s) ends as "The DNS helper did not
// answer.", so a stuck daemon never leaves isWorking set.
//
// Main thread: every operation, every change of state and isWorking, every completion and every
// onWatchdogChange call; the shape every helper client shares (HelperClientCore). Pushed events
// arrive on the connection's loop thread and are moved to the main thread.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/HelperClientCore.hpp"
#include "corvane/platform/linux/HelperConnection.hpp"
#include "corvane/platform/linux/HelperRegistration.hpp"
#include "corvane/shared/hosts/HostsRecords.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {

class DNSHelperClient : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)

 public:
  static constexpr const char* serviceName = "quillot.corvane.dnshelper";
  static constexpr const char* installedExecutable = "/usr/libexec/corvane/quillot.corvane.dnshelper";
  static constexpr const char* missingMessage = "The helper is missing from this copy of Corvane.";
  static constexpr const char* notAnsweredMessage = "The DNS helper did not answer.";
  static constexpr const char* notInstalledMessage = "The DNS helper is not installed or not approved yet.";
  static constexpr const char* unreadableMessage = "The DNS helper sent an unreadable reply.";
  static constexpr const char* unencodableMessage = "Could not encode the request.";

  using State = HelperClientCore::State;
  // This copy has no daemon, or no unit.
  static State unavailable() { return {State::Kind::unavailable, missingMessage}; }

  struct Setup : HelperClientSetup {
    Setup() { serverPolicy = IpcPeerPolicy::rootServer(installedExecutable); }
    // For a change of the hosts file, which the helper makes only once the system has asked for
    // the owner's password: longer than polkit waits for it (300 s).
    std::chrono::nanoseconds authorizedAnswerTimeLimit = std::chrono::seconds(330);
  };

  // The installed application's: systemd through `privileged`, and CORVANE_APP_TRUST_UID's widening
  // for tests.
  static Setup installedSetup(PrivilegedCommandPtr privileged);
  // The systemd unit's registration, its changes run through `privileged`.
  static SystemdHelperRegistration::Options registrationOptions(PrivilegedCommandPtr privileged);

  using ReplyHandler = std::function<void(DNSHelperReply)>;

  explicit DNSHelperClient(Setup setup, QObject* parent = nullptr);
  ~DNSHelperClient() override;

  const State& state() const { return core_.state(); }
  bool isWorking() const { return core_.isWorking(); }
  bool isDemo() const { return core_.isDemo(); }
  // Whether a connection is held now.
  bool isConnected() const { return core_.isConnected(); }

  // Called on the main thread with each status the daemon pushes.
  std::function<void(const WatchdogStatus&)> onWatchdogChange;

  // Reads the registration into state on a worker (demo mode: unchanged); `then` runs on the main
  // thread once the state holds a reading begun after this call.
  void refreshStatus(std::function<void()> then = {});
  // Registers (enables) the daemon, then reads the status again; `done` runs on the main thread.
  // A failure is logged; the caller sees the outcome in state.
  void registerHelper(std::function<void()> done = {});
  // Drops the connection first, then unregisters; `done` as above.
  void unregisterHelper(std::function<void()> done = {});

  void applyResolver(const DNSApplyRequest& request, ReplyHandler done);
  void applyHosts(const HostsChangeRequest& request, ReplyHandler done);
  void restoreHostsBackup(const std::string& name, const std::string& expectedDigest, ReplyHandler done);
  void restoreOriginalDNS(ReplyHandler done);
  // The empty list when anything fails.
  void listHostsBackups(std::function<void(std::vector<HostsBackupInfo>)> done);
  // None when anything fails.
  void fetchWatchdogStatus(std::function<void(std::optional<WatchdogStatus>)> done);

 Q_SIGNALS:
  void stateChanged();
  void isWorkingChanged();

 private:
  using DataHandler = HelperClientCore::DataHandler;

  // `timeLimit` none: the setup's answerTimeLimit.
  void call(const char* method, json::Value args, DataHandler done,
            std::optional<std::chrono::nanoseconds> timeLimit = std::nullopt);
  void perform(const char* method, json::Value args, ReplyHandler done,
               std::optional<std::chrono::nanoseconds> timeLimit = std::nullopt);

  std::chrono::nanoseconds authorizedAnswerTimeLimit_;
  // Tells the pushed events' main-thread hops whether this client still exists.
  std::shared_ptr<QPointer<DNSHelperClient>> self_;
  HelperClientCore core_;
};

}  // namespace corvane
