#pragma once
// What the Inspector's captured traffic says beyond its tables: the coding-agent calls, the
// sessions that carry secrets, and the month's cost of agent calls against the user's limit.
// While a viewer is registered it reads the filter's session log from its start, four sessions
// at a time with their bodies, and reads each session off the main thread. It also serves masked
// copies of sessions for the detail pane and full copies for the HAR export.
// Main thread only, except reading(), which any thread may run.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvane/app/inspector/data/AgentCall.hpp"
#include "corvane/app/inspector/data/InspectorSessionFeed.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class InspectorAnalysis final : public QObject {
  Q_OBJECT
  Q_PROPERTY(double monthCost READ monthCost NOTIFY monthCostChanged)
  Q_PROPERTY(double monthlyLimit READ monthlyLimit WRITE setMonthlyLimit NOTIFY monthlyLimitChanged)

 public:
  static constexpr std::int64_t pullLimit = 4;
  static constexpr std::int64_t fullLimit = 8;
  static constexpr int maxFullFetches = 2000;
  static constexpr std::size_t maxCalls = 5000;
  static constexpr std::size_t maxFindings = 5000;
  static constexpr std::size_t maxCounted = 4000;
  static constexpr std::size_t maxDisplayed = 16;

  static constexpr const char* limitKey = "corvane.agents.monthlyLimit";
  static constexpr const char* monthKeyName = "corvane.agents.month";
  static constexpr const char* costKey = "corvane.agents.monthCost";
  static constexpr const char* countedKey = "corvane.agents.counted";

  struct Reading {
    InspectorSession session;
    std::vector<SecretFinding> findings;
    std::optional<AgentCall> call;
  };

  using Parser = std::function<std::optional<AgentCall>(const InspectorSession&, std::span<const StreamFrame>)>;
  // Runs work off the main thread.
  using Background = std::function<void(std::function<void()>)>;
  // The script an interpreter ran when it made an exchange (program, pid, the exchange's start),
  // or none; any thread.
  using ScriptNamer = std::function<std::optional<std::string>(const AppIdentity&, std::int32_t, Date)>;

  struct Options {
    // The filter's log; without one nothing is pulled or fetched.
    InspectorSessionFeedPtr feed;
    UserDefaultsPtr defaults;
    // The price of a model in the list in use now (the price updater's current list); it can
    // also be given later, with setPrices.
    ModelPriceLookup prices;
    // Today's date, for the month.
    ClockPtr clock;
    Parser parse = AgentCall::parse;
    // Names an interpreter's calls by its script; none leaves them the interpreter's (demo mode,
    // whose processes are not this machine's).
    ScriptNamer scripts;
    // The application's thread pool when empty.
    Background background;
    std::chrono::milliseconds pause{1200};
  };

  explicit InspectorAnalysis(Options options, QObject* parent = nullptr);
  ~InspectorAnalysis() override;

  void beginViewing();
  void endViewing();

  const std::unordered_map<Uuid, AgentCall>& calls() const { return calls_; }
  const std::unordered_set<Uuid>& secretSessions() const { return secretSessions_; }
  double monthCost() const { return monthCost_; }
  double monthlyLimit() const { return monthlyLimit_; }
  // Stored at every assignment, also of the value it holds; observers hear of changes only.
  void setMonthlyLimit(double limit);
  // The price lookup for calls completed from now on (the application's price updater is made
  // after the analysis).
  void setPrices(ModelPriceLookup prices) { options_.prices = std::move(prices); }
  bool reachable() const { return reachable_; }
  std::int64_t cursor() const { return cursor_; }
  int viewers() const { return viewers_; }
  const std::vector<std::string>& counted() const { return counted_; }

  // The session masked for the detail pane, with its findings; computed again only when the
  // session has changed (a new phase, more body bytes, headers or frames).
  std::pair<InspectorSession, std::vector<SecretFinding>> display(const InspectorSession& session);
  // `sessions` with each replaced by the filter's full copy, bodies included, while it still holds
  // it; `done` runs once on the main thread.
  void fullSessions(std::vector<InspectorSession> sessions, std::function<void(std::vector<InspectorSession>)> done);

  // Pure: the session's secrets (inspected sessions only) and its agent call, whose secrets are
  // the request side's findings.
  static Reading reading(const InspectorSession& session, const Parser& parse, const ScriptNamer& scripts = {});
  void absorb(const Reading& reading);

  // "2025-03": the year and month of `date` in the local calendar and time zone.
  static std::string monthKey(Date date);
  // complete|12|0|5|7|-1|-1|-1: what changes when a session grows.
  static std::string displayKey(const InspectorSession& session);

 Q_SIGNALS:
  void callsChanged();
  void secretSessionsChanged();
  void monthCostChanged();
  void monthlyLimitChanged();

 private:
  struct Held {
    std::int64_t sequence = 0;
    std::vector<SecretFinding> findings;
  };
  struct Displayed {
    std::string key;
    InspectorSession session;
    std::vector<SecretFinding> findings;
  };

  void pull(std::uint64_t run);
  void pulled(std::uint64_t run, std::int64_t requestCursor, std::optional<InspectorSessionBatch> batch);
  void next(std::uint64_t run, bool more);
  void trimFindings();
  void countCost(const AgentCall& call);
  void fetchFull(std::shared_ptr<struct FullWalk> walk);

  Options options_;
  std::unordered_map<Uuid, AgentCall> calls_;
  std::unordered_set<Uuid> secretSessions_;
  double monthCost_ = 0;
  // The month `monthCost_` is of, when no defaults hold it.
  std::optional<std::string> heldMonth_;
  double monthlyLimit_ = 0;
  std::unordered_map<Uuid, Held> findings_;
  std::int64_t cursor_ = 0;
  int viewers_ = 0;
  // The pull loop running now; 0 when none. A new run gets a new number, so a reply of an
  // ended run schedules nothing.
  std::uint64_t run_ = 0;
  std::uint64_t runs_ = 0;
  bool reachable_ = true;
  std::vector<std::string> counted_;
  std::unordered_set<std::string> countedSet_;
  std::unordered_map<Uuid, Displayed> displayCache_;
  std::shared_ptr<bool> alive_;
};

}  // namespace corvane
