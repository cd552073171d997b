#pragma once
// The application's one connection to the filter's service: the filter's client
// (FilterServiceClient) in the app role, which connects (the versioned service name before the
// plain one), checks the server, registers, reconnects after a drop with a growing delay and times
// the requests out. On top of it this keeps the registration's state (connected, refused by the
// filter), checks in, says goodbye, and carries the module centres' pushes. Each concern's own
// traffic goes through its link, which the shell makes over this client: FilterRulesLink (rules
// and settings), FilterPromptLink (prompts), FilterInspectorLink (the Inspector) and
// FilterEventLinks (flows and traffic). The filter's events leave as this client's signals, in
// the order the filter sent them; those of a replaced connection are dropped.
//
// Main thread only. The connection runs on a thread of its own, where replies and events are
// decoded; the client hands them over through the main thread's scheduler, which also times the
// time-outs and the reconnection delay.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/filtercontrol/LinkedModules.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/FilterServiceClient.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

class XPCClient : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
  Q_PROPERTY(bool refusedByFilter READ refusedByFilter NOTIFY refusedByFilterChanged)

 public:
  using Duration = std::chrono::milliseconds;

  // Where the filter is installed; the server must run it, as root.
  static constexpr std::string_view installedFilterExecutable = "/usr/libexec/corvane/quillot.corvane.filter";

  // The time-outs every caller passes.
  static constexpr Duration checkInTimeout{3000};
  static constexpr Duration filterVersionTimeout{3000};
  static constexpr Duration blocklistIndexTimeout{60000};
  static constexpr Duration goodbyeTimeout{1000};

  // The reconnection delays: doubled after each attempt up to the longest.
  static constexpr Duration firstBackoff = FilterServiceClient::firstDelay;
  static constexpr Duration longestBackoff = FilterServiceClient::longestDelay;

  struct Settings {
    // Tried in order until one registers; never empty.
    std::vector<std::string> serviceNames;
    // What the server must be.
    IpcPeerPolicy serverPolicy;
    // A filter that accepts the connection but does not answer the registration in this time is
    // treated as a drop, so a hung filter is retried like a gone one.
    Duration registerTimeout{10000};
    // How long the answer to a push (rules, settings, organisation rules, tracker list, inbound
    // blocks) is waited for; the push's own answer handling is skipped after it.
    Duration pushTimeout{30000};

    // The service names from the application's build version (dotted digits: the versioned name
    // first) and, from the environment:
    //   CORVANE_APP_FILTER_EXECUTABLE: the filter's executable, default installedFilterExecutable.
    //   CORVANE_APP_TRUST_UID: for tests only. When it is this process's own uid, a server of that
    //     uid running any program is trusted instead of the root filter; any other value is ignored.
    static Settings fromEnvironment(std::optional<std::string_view> buildVersion);
  };

  XPCClient(Settings settings, SchedulerPtr mainThread, QObject* parent = nullptr);
  ~XPCClient() override;

  // Registration succeeded on the current connection.
  bool isConnected() const { return isConnected_; }
  // The filter answered the last check-in with an empty reply: it does not take this program
  // for the application.
  bool refusedByFilter() const { return refusedByFilter_; }

  // The filter's service, for the links' requests: every callback runs on the main thread.
  FilterServiceClient& service() { return *client_; }
  // How long a push's answer is waited for.
  Duration pushTimeout() const { return settings_.pushTimeout; }

  // The connection machinery's state, for the status displays and tests.
  const std::vector<std::string>& serviceNames() const { return client_->serviceNames(); }
  std::size_t serviceIndex() const { return client_->serviceIndex(); }
  std::int64_t generation() const { return static_cast<std::int64_t>(client_->generation()); }
  Duration backoff() const { return client_->nextDelay(); }
  bool hasConnection() const { return client_->hasConnection(); }
  bool isReconnectPending() const { return client_->isRetryPending(); }

  // The modules attached last, while they exist.
  LinkedModules* modules() const { return modules_; }
  // Holds the modules weakly and installs their senders; when registered, resends the blocklist
  // index, the tracker list and the inbound blocks at once.
  void attach(LinkedModules* modules);

  // Connects unless a connection or a pending reconnection exists.
  void start();
  // Cancels a pending reconnection, starts the delays again at 1 s and, unless registered,
  // connects at once (the tray panel opening while not connected).
  void reconnectNow();

  // Requests: each calls `done` exactly once on the main thread, with the answer, or with the
  // no-answer value (absent or false) at once when not registered and after the time-out when
  // the filter stays silent or the connection closes first.
  void appCheckIn(std::function<void(std::optional<CrashWatchStatus>)> done, Duration timeout = checkInTimeout);
  void fetchFilterVersion(std::function<void(std::optional<std::string>)> done,
                          Duration timeout = filterVersionTimeout);
  // The quit path: when registered, says goodbye and blocks the calling thread until the filter
  // answers or the time-out passes; otherwise returns at once.
  void appGoodbye(Duration timeout = goodbyeTimeout);
  // Hands the filter a read-only handle of the index file; the answer only goes to the log.
  void updateBlocklistIndex(const std::filesystem::path& file, const std::string& sha256, std::int64_t expectedCount);

  // The module centres' pushes: sent while a connection exists, registered or not; otherwise
  // nothing is sent.
  void updateTrackerList(const std::vector<std::string>& domains);
  void updateInboundBlocks(const std::vector<InboundBlockList::Entry>& entries);

  // A request the application makes only while registered: otherwise `done` gets `noAnswer` at
  // once. `call` gets `done` to hand the answer to.
  template <class T, class Call>
  void whileRegistered(Call call, std::function<void(T)> done, T noAnswer) {
    if (!isConnected_) {
      if (done) done(std::move(noAnswer));
      return;
    }
    call(std::move(done));
  }

 Q_SIGNALS:
  void isConnectedChanged();
  void refusedByFilterChanged();
  // A registration completed: the links read and resend their state (in the order they were
  // linked), then the module state goes out, then `connected` follows.
  void registered();
  void connected();
  // The connection dropped (not replaced on purpose).
  void dropped();
  // The filter refused the registration: another instance of the application answers for this
  // user (once a run).
  void anotherInstanceAnswers();
  // The filter's events.
  void flowReceived(const FlowEvent& flow);
  void promptReceived(const PromptRequest& request);
  void rulesReceived(const std::vector<Rule>& rules);
  void trafficReceived(const TrafficSnapshot& snapshot);
  void dnsReceived(const DNSActivity& activity);

 private:
  FilterServiceClient::Handlers handlers();
  void linkChanged(FilterLinkState state);
  void noted(const FilterServiceClient::Note& note);
  void afterRegister();
  void sendModuleState();
  void noteCheckIn(bool emptyReply, std::int64_t generation);
  void reportBlocklistReply(std::optional<std::int64_t> answer, std::int64_t expectedCount);

  void setIsConnected(bool value);
  void setRefusedByFilter(bool value);

  Settings settings_;
  SchedulerPtr mainThread_;
  Logger log_;

  QPointer<LinkedModules> modules_;
  std::vector<QMetaObject::Connection> moduleConnections_;

  bool isConnected_ = false;
  bool anotherInstanceSaid_ = false;
  bool refusedByFilter_ = false;
  bool retriedAfterRefusal_ = false;

  // Declared last: destroyed first, so none of its callbacks runs into the rest once it is gone.
  std::unique_ptr<FilterServiceClient> client_;
};

}  // namespace corvane
