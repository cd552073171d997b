#pragma once
// Demo mode's stand-in for the filter: seeds the rules and an hour of connections, keeps adding
// connections at a lively pace, raises connection prompts and answers them as the filter would
// (a rule for a lasting answer, a logged connection with the chosen verdict), and starts the camera
// and microphone demo. Everything it makes goes into the same connection log, prompt centre and
// rules client that the filter link fills. Main thread only.

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/DemoCatalogue.hpp"
#include "corvane/app/filtercontrol/DemoDevices.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTraffic.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class DemoEngine final {
 public:
  // "fast", exactly, for the quick pace of new connections; read before every pause.
  static constexpr const char* tempoKey = "CorvaneDemoTempo";
  // Seconds between two prompt passes; below 3, absent or not a number means 70.
  static constexpr const char* promptIntervalKey = "CorvanePromptInterval";
  static constexpr double defaultPromptInterval = 70;
  static constexpr double shortestPromptInterval = 3;
  // A longer pause than this (about 31 years) is waited as this, so the timer cannot overflow.
  static constexpr double longestPromptInterval = 1e9;
  static constexpr double promptSeconds = 30;
  static constexpr double firstPromptSeconds = 45;
  static constexpr int seededFlowCount = 260;
  static constexpr double seededSpan = 3500;

  // The engine's random source; seed it for repeatable runs.
  using Generator = std::mt19937_64;

  // `log`, `rules` and `prompts` are shared, not owned; one that is gone is skipped.
  // `mainThread` runs the loops; `clock` dates everything; `defaults` holds the pace settings.
  DemoEngine(ConnectionLog* log, RulesClient* rules, PromptCenter* prompts, std::unique_ptr<DemoDevices> devices,
             SchedulerPtr mainThread, ClockPtr clock, UserDefaultsPtr defaults, Generator generator);
  ~DemoEngine();
  DemoEngine(const DemoEngine&) = delete;
  DemoEngine& operator=(const DemoEngine&) = delete;

  // Gives the engine demo mode's Inspector log to fill from start() on (see DemoInspectorTraffic);
  // before start() only.
  void attachInspector(std::shared_ptr<DemoInspectorFeed> feed);
  DemoInspectorTraffic* inspector() { return inspector_.get(); }

  // Seeds rules, settings (the Inspector set up as DemoInspectorTraffic::settings() says) and the
  // log, starts the devices and the Inspector's traffic, sets itself as the prompts' link, raises
  // the first prompt and starts the two loops. A second call does nothing.
  void start();
  bool isStarted() const { return ticker_.has_value(); }

  // The steps of start() and of the loops, for tests.
  void seedRules();
  void seedFlows();
  // An index into demoPrograms(), each program with the chance of its weight.
  std::size_t pickProgram();
  // A flow of `program` (or, with `randomProgram`, of a picked one) judged by the current rules
  // and settings; nothing is appended.
  FlowEvent makeFlow(Date date, std::size_t program, bool randomProgram);
  // One new connection, maybe followed by a short burst of the same program.
  void tick();
  void raisePrompt(const AppIdentity& app, const DemoHost& host, double seconds);
  // The user's answer to a prompt the engine raised; any other id is ignored.
  void answer(const Uuid& id, const PromptDecision& decision);

  // Prompts raised and neither answered nor past their deadline.
  const std::map<Uuid, PromptRequest>& issued() const { return issued_; }
  DemoDevices& devices() { return *devices_; }

  // The settings as they read now.
  bool isFastTempo() const;
  double promptInterval() const;

 private:
  using Weak = std::weak_ptr<DemoEngine*>;
  class Answers;

  std::chrono::nanoseconds drawTickPause();
  void scheduleTick();
  void schedulePromptPass();
  void promptPass();
  void scheduleBurst(std::size_t program, int remaining);
  double uniform(double low, double high);        // [low, high)
  double uniformClosed(double low, double high);  // [low, high]
  int uniformInt(int low, int high);              // [low, high]

  QPointer<ConnectionLog> log_;
  QPointer<RulesClient> rules_;
  QPointer<PromptCenter> prompts_;
  std::unique_ptr<DemoDevices> devices_;
  std::unique_ptr<DemoInspectorTraffic> inspector_;
  std::optional<Scheduler::TimerId> ticker_;
  std::optional<Scheduler::TimerId> prompter_;
  Generator generator_;
  std::map<Uuid, PromptRequest> issued_;
  SchedulerPtr mainThread_;
  ClockPtr clock_;
  UserDefaultsPtr defaults_;
  // Loops, bursts and withdrawals hold the engine through a weak reference to it.
  std::shared_ptr<DemoEngine*> self_;
};

}  // namespace corvane
