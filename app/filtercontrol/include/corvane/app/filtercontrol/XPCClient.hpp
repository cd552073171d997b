#pragma once
// The application's one link to the filter's service: the filter's client (FilterServiceClient)
// in the app role, which connects (the versioned service name before the plain one), checks the
// server, registers, reconnects after a drop with a growing delay and times the requests out.
// On top of it, after each registration this reads the filter's rules and settings and pushes
// the application's own state; it carries every request and push of the application, and hands
// the filter's events to the EventReceiver's handlers.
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

#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/FilterServiceClient.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/EventReceiver.hpp"
#include "corvane/app/filtercontrol/LinkedModules.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/inspector/InspectorProxyLink.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {


class XPCClient : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
  Q_PROPERTY(bool refusedByFilter READ refusedByFilter NOTIFY refusedByFilterChanged)

 public:
  using Duration = std::chrono::milliseconds;

  // Set at the first registration ever, once traffic measurement was switched on.
  static constexpr const char* trafficDefaultAppliedKey = "corvane.trafficDefaultApplied";
  // Where the filter is installed; the server must run it, as root.
  static constexpr std::string_view installedFilterExecutable = "/usr/libexec/corvane/quillot.corvane.filter";

  // The time-outs every caller passes.
  static constexpr Duration checkInTimeout{3000};
  static constexpr Duration settingsTimeout{3000};
  static constexpr Duration filterVersionTimeout{3000};
  static constexpr Duration updateLockTimeout{3000};
  static constexpr Duration inspectorRuleStateTimeout{5000};
  static constexpr Duration inspectorPauseTimeout{5000};
  static constexpr Duration inspectorSessionsTimeout{5000};
  static constexpr Duration inspectorCATimeout{10000};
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
    static Settings fromEnvironment(std::optional<std::string_view> bundleVersion);
  };

  // `connectionLog` and `trafficFeed` must outlive the client.
  XPCClient(ConnectionLog* connectionLog, Settings settings, SchedulerPtr mainThread, ClockPtr clock,
            UserDefaultsPtr defaults, TrafficFeed* trafficFeed, QObject* parent = nullptr);
  ~XPCClient() override;

  // Registration succeeded on the current connection.
  bool isConnected() const { return isConnected_; }
  // The filter answered the last check-in with an empty reply: it does not take this program
  // for the application.
  bool refusedByFilter() const { return refusedByFilter_; }

  ConnectionLog* connectionLog() const { return connectionLog_; }
  PromptCenter* promptCenter() const { return promptCenter_; }
  RulesClient* rulesClient() const { return rulesClient_; }
  LinkedModules* modules() const { return modules_; }
  TrafficFeed& trafficFeed() const { return *trafficFeed_; }
  const SchedulerPtr& mainThread() const { return mainThread_; }
  const ClockPtr& clock() const { return clock_; }

  // The connection machinery's state, for the status displays and tests.
  const std::vector<std::string>& serviceNames() const { return client_->serviceNames(); }
  std::size_t serviceIndex() const { return client_->serviceIndex(); }
  std::int64_t generation() const { return static_cast<std::int64_t>(client_->generation()); }
  Duration backoff() const { return client_->nextDelay(); }
  bool hasConnection() const { return client_->hasConnection(); }
  bool isReconnectPending() const { return client_->isRetryPending(); }

  // Run at the end of every registration (the crash guard checks in from here).
  std::function<void()> onConnected;

  // Stores both and installs their senders and the prompt centre's responder, each holding this
  // client weakly.
  void attach(PromptCenter* promptCenter, RulesClient* rulesClient);
  // Holds the modules weakly and installs their senders; when registered, resends the blocklist
  // index, the tracker list and the inbound blocks at once.
  void attach(LinkedModules* modules);

  // Connects unless a connection or a pending reconnection exists.
  void start();
  // Cancels a pending reconnection, starts the delays again at 1 s and, unless registered,
  // connects at once (the menu-bar panel opening while not connected).
  void reconnectNow();

  // Requests: each calls `done` exactly once on the main thread, with the answer, or with the
  // no-answer value (absent or false) at once when not registered and after the time-out when
  // the filter stays silent or the connection closes first.
  void appCheckIn(std::function<void(std::optional<CrashWatchStatus>)> done, Duration timeout = checkInTimeout);
  void fetchSettings(std::function<void(std::optional<FilterSettings>)> done, Duration timeout = settingsTimeout);
  void fetchFilterVersion(std::function<void(std::optional<std::string>)> done,
                          Duration timeout = filterVersionTimeout);
  // Sets the update lock on the filter's own current settings (cleared when `until` is none).
  void setUpdateLock(std::optional<Date> until, std::function<void(bool)> done, Duration timeout = updateLockTimeout);
  // The Inspector's records travel whole: the JSON object the filter answered.
  void inspectorCA(std::string action, std::function<void(std::optional<json::Value>)> done,
                   Duration timeout = inspectorCATimeout);
  void fetchInspectorRuleState(std::function<void(std::optional<json::Value>)> done,
                               Duration timeout = inspectorRuleStateTimeout);
  // `decision`: the InspectorPauseDecision as its JSON object; anything else answers false at once.
  void resolveInspectorPause(const Uuid& id, json::Value decision, std::function<void(bool)> done,
                             Duration timeout = inspectorPauseTimeout);
  void fetchInspectorSessions(std::int64_t cursor, std::int64_t limit, bool bodies,
                              std::function<void(std::optional<json::Value>)> done,
                              Duration timeout = inspectorSessionsTimeout);
  // The Inspector's proxy configuration, for the rules client's proxy controller (which attach()
  // links to these): the Inspector settings the filter holds, and a write of the switch, programs
  // and ports onto the filter's current Inspector settings (switching off writes only the switch),
  // sent with the application's own general settings as every settings push is, after
  // which the settings are read back into the rules client. A write made from settings the
  // application has changed since answers superseded and sends nothing.
  void loadInspectorProxy(InspectorProxyLink::Done<InspectorSettings> done, Duration timeout = settingsTimeout);
  void saveInspectorProxy(const InspectorSettings& configuration, InspectorProxyLink::Done<void> done,
                          Duration timeout = settingsTimeout);
  // The quit path: when registered, says goodbye and blocks the calling thread until the filter
  // answers or the time-out passes; otherwise returns at once.
  void appGoodbye(Duration timeout = goodbyeTimeout);
  // A rule the filter keeps until it restarts, never stored; `done` gets whether the filter took it.
  void addSessionRule(const Rule& rule, std::function<void(bool)> done);
  // Hands the filter a read-only handle of the index file; the answer only goes to the log.
  void updateBlocklistIndex(const std::filesystem::path& file, const std::string& sha256, std::int64_t expectedCount);

  // Pushes: sent while a connection exists, registered or not; otherwise nothing is sent. A rules
  // or settings change made on top of what the filter reported is kept until the filter answered
  // it, and sent again after the next registration instead of being overwritten by the fetch.
  void respondToPrompt(const Uuid& promptId, const PromptDecision& decision);
  void updateRules(const std::vector<Rule>& rules);
  // `keepFilterInspector`: the filter's Inspector settings replace those in `settings` (a change
  // of the general settings); false sends the application's Inspector settings.
  void updateSettings(const FilterSettings& settings, bool keepFilterInspector);
  void updateOrganizationRules(const std::vector<Rule>& rules);
  void updateTrackerList(const std::vector<std::string>& domains);
  void updateInboundBlocks(const std::vector<InboundBlockList::Entry>& entries);
  // Reads the settings back into the rules client.
  void refreshSettings();

  // What the filter reported as its rules: handed to the rules client, which then counts as
  // holding the filter's rules.
  void adoptRules(std::vector<Rule> rules);

  // Whether a rules or settings change waits to be sent again after the next registration.
  bool hasPendingRules() const { return pendingRules_.has_value(); }
  bool hasPendingSettings() const { return pendingSettings_.has_value(); }

 Q_SIGNALS:
  void isConnectedChanged();
  void refusedByFilterChanged();

 private:
  struct PendingSettings {
    FilterSettings settings;
    bool keepFilterInspector = true;
  };

  FilterServiceClient::Handlers handlers();
  void linkChanged(FilterLinkState state);
  void noted(const FilterServiceClient::Note& note);
  void afterRegister();
  void sendModuleState();
  void noteCheckIn(bool emptyReply, std::int64_t generation);
  void reportBlocklistReply(std::optional<std::int64_t> answer, std::int64_t expectedCount);
  void adoptFetchedSettings(const FilterSettings& settings, std::int64_t generation);
  // A request the application makes only while registered: otherwise `done` gets the no-answer
  // value at once.
  template <class T, class Call>
  void whileRegistered(Call call, std::function<void(T)> done, T noAnswer);

  void setIsConnected(bool value);
  void setRefusedByFilter(bool value);
  bool hasFilterSettings() const;

  QPointer<ConnectionLog> connectionLog_;
  Settings settings_;
  SchedulerPtr mainThread_;
  ClockPtr clock_;
  UserDefaultsPtr defaults_;
  QPointer<TrafficFeed> trafficFeed_;
  Logger log_;

  QPointer<PromptCenter> promptCenter_;
  QPointer<RulesClient> rulesClient_;
  QPointer<LinkedModules> modules_;

  bool isConnected_ = false;
  bool refusedByFilter_ = false;
  bool retriedAfterRefusal_ = false;

  // Changes made on top of the filter's values that the filter has not answered yet.
  bool rulesKnown_ = false;
  std::optional<std::vector<Rule>> pendingRules_;
  std::uint64_t rulesPushes_ = 0;
  std::optional<PendingSettings> pendingSettings_;
  std::uint64_t settingsPushes_ = 0;

  // Declared last: destroyed first, so none of its callbacks runs into the rest once it is gone.
  std::unique_ptr<FilterServiceClient> client_;
};

}  // namespace corvane
