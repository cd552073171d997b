#pragma once
// Demo mode's Inspector traffic: what the watched programs of the demo's Inspector settings (curl,
// Firefox and VS Code) would have the Inspector record, written into the demo feed's session log
// as it happens. HTTP exchanges are real wire bytes (gzip bodies made with zlib, chunked event
// streams, masked WebSocket frames) read by the filter's own HTTP conversation, so their sessions
// are exactly what the filter would record; sealed, denied and failed connections are the
// connection records the filter writes; raw captures replay the recorded captures compiled into
// the program through the relay's own raw recorder. What each kind says (servers, messages, events,
// frames, the ranges of its moments) is DemoInspectorTrafficData, read from the program's resources. A first set is
// seeded over the last minutes, then a new session starts every few seconds and plays out on the scheduler (streams
// gain frames, a slow exchange ends later). Main thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/DemoInspectorFeed.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"

namespace corvane {

class DemoInspectorTraffic final {
 public:
  enum class Kind : std::uint8_t {
    jsonGet,           // curl: a gzip JSON list from a REST API, 200
    jsonPost,          // curl: a JSON body posted, the echo gzip, 200
    jsonCreated,       // curl: a JSON resource created, 201
    jsonNotFound,      // curl: 404 with a JSON body
    jsonServerError,   // curl: a slow POST answered 500 seconds later
    htmlPage,          // Firefox: a gzip HTML page
    webSocket,         // Firefox: text, binary, ping, pong and close frames
    anthropicStream,   // VS Code: an AI answer as server-sent events, with usage
    openAIStream,      // curl: the same in the other dialect, with a usage chunk
    sealedBank,        // Firefox: a bank, never decrypted: server name and sizes only
    deniedTracker,     // Firefox: an ad tracker denied by a rule
    failedConnection,  // curl: the server could not be reached
    rawCapture,        // VS Code: a recorded Redis, PostgreSQL, MySQL or MQTT conversation
  };
  static constexpr std::size_t kindCount = 13;

  static constexpr int seededCount = 36;
  // The seeds start over this many seconds before the start, the last well before it.
  static constexpr double seededSpan = 540;
  static constexpr double seededQuiet = 20;
  // Seconds between two new sessions.
  static constexpr double shortestPause = 2.5;
  static constexpr double longestPause = 6.5;

  using Generator = std::mt19937_64;

  // The demo's Inspector: on, decrypting, watching curl, Firefox and VS Code on 80 and 443, with
  // the database and broker ports captured raw.
  static InspectorSettings settings();
  // The recorded raw captures compiled into the program, by file name, sorted.
  static std::vector<std::string> rawFixtures();

  // `feed` is shared; everything is dated by `clock` and played on `mainThread`.
  DemoInspectorTraffic(std::shared_ptr<DemoInspectorFeed> feed, SchedulerPtr mainThread, ClockPtr clock,
                       Generator generator);
  ~DemoInspectorTraffic();
  DemoInspectorTraffic(const DemoInspectorTraffic&) = delete;
  DemoInspectorTraffic& operator=(const DemoInspectorTraffic&) = delete;

  // Seeds and starts the loop; a second call does nothing.
  void start();
  bool isStarted() const { return ticker_.has_value(); }

  // The steps of start() and of the loop, for tests.
  // Every kind at least once (each raw capture too), then picked ones, oldest first, each played
  // to its end at once.
  void seed();
  // Plays one session of `kind` from now on the scheduler. `fixture` picks the raw capture
  // (rawFixtures()); none picks one.
  void playLive(Kind kind, std::optional<std::string> fixture = std::nullopt);
  // Plays one session of `kind` that started at `started`, to its end, at once.
  void playAt(Kind kind, Date started, std::optional<std::string> fixture = std::nullopt);
  // One new session of a picked kind.
  void tick();
  Kind pickKind();

 private:
  struct Script;
  struct Play;
  using Weak = std::weak_ptr<DemoInspectorTraffic*>;

  // The steps of a session whose connection opens at `opened` (its servers' Date headers).
  Script script(Kind kind, const std::optional<std::string>& fixture, Date opened);
  void run(Play& play, std::size_t step);
  void scheduleTick();
  double uniform(double low, double high);
  int uniformInt(int low, int high);

  std::shared_ptr<DemoInspectorFeed> feed_;
  SchedulerPtr mainThread_;
  ClockPtr clock_;
  Generator generator_;
  std::vector<std::string> fixtures_;
  std::optional<Scheduler::TimerId> ticker_;
  // Steps under way hold the generator through a weak reference to it.
  std::shared_ptr<DemoInspectorTraffic*> self_;
};

std::string_view text(DemoInspectorTraffic::Kind kind);

}  // namespace corvane
