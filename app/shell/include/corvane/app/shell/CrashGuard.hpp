#pragma once
// The application's half of the filter's crash watch, as far as the link needs it: a check-in
// after every registration and every 20 s while the application runs, each followed by a fresh
// read of the filter's settings, and the goodbye at a clean quit, so that the filter's watchdog
// can tell a quit from a crash or a hang. Main thread only.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class CrashGuard : public QObject {
  Q_OBJECT

 public:
  // The filter takes an application for hung after 120 s without a check-in.
  static constexpr std::chrono::seconds heartbeatInterval{20};

  enum class QuitRequest {
    // The user or the application itself ended the run.
    ownQuit,
    // Another process asked the application to quit (a termination signal).
    anotherProcess,
  };

  // `client` is none in demo mode, where the guard does nothing. Both are held weakly.
  CrashGuard(XPCClient* client, RulesClient* rules, SchedulerPtr mainThread, QObject* parent = nullptr);
  ~CrashGuard() override;

  // Installs the client's onConnected check-in and starts the heartbeat; a second call does nothing.
  void start();
  bool isStarted() const { return heartbeat_.has_value(); }

  // Asks the filter for its crash-watch status (3 s time-out); an answer is kept in status() and
  // followed by a read of the filter's settings.
  void checkIn();

  // The filter's last answer to a check-in; none before the first.
  const std::optional<CrashWatchStatus>& status() const { return status_; }

  // Whether a quit of this kind says goodbye: always, except when another process asked while the
  // filter blocks the network on a crash, so that its watchdog treats the quit as a lost connection.
  bool saysGoodbye(QuitRequest request) const;
  // The quit path: says goodbye when saysGoodbye holds, waiting at most 1 s; stops the heartbeat.
  void quit(QuitRequest request);

 Q_SIGNALS:
  void statusChanged();

 private:
  void storeStatus(const CrashWatchStatus& status);

  QPointer<XPCClient> client_;
  QPointer<RulesClient> rules_;
  SchedulerPtr mainThread_;
  std::optional<Scheduler::TimerId> heartbeat_;
  std::optional<CrashWatchStatus> status_;
};

}  // namespace corvane
