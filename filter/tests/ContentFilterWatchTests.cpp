// The content filter following its configuration file on a manual scheduler: which file states
// turn it off or on and which are ignored (logged once per change), a restart on a fresh host,
// a host that fails to start again, and stopping.

#include "corvane/filter/ContentFilterWatch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/filter/ManagedPolicy.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::gateNow;

const CodeIdentity browserCode{"/usr/lib/firefox/firefox", std::string(64, 'b'), "org.mozilla.firefox", "BROWSER123",
                               false};
constexpr const char* enabledText = R"({"enabled": true, "filterSockets": true, "description": "Corvane"})";
constexpr const char* disabledText = R"({"enabled": false, "filterSockets": true, "description": "Corvane"})";

class NoClients final : public EventClients {
 public:
  std::size_t registeredClientCount() override { return 0; }
  void broadcast(const FilterEvent&) override {}
};

// A provider on stand-in hosts made on demand, with the configuration folder of a test's own.
struct Rig {
  Rig() {
    code->setFile(browserCode);
    browserToken = code->start(100, browserCode.path, 1);
    gate = harness.open();
    fs::create_directories(etc);
    ::chmod(etc.c_str(), 0755);
    watchdog = Watchdog::create(Watchdog::Environment{harness.folder.path() / "group", "7", harness.clock, queue,
                                                      [] { return CrashResponse::keepOpen; },
                                                      [] {
                                                        return BootTime{gateNow - 100, "boot-a"};
                                                      }});
    provider = FilterDataProvider::create(
        FilterDataProvider::Environment{*gate,
                                        builder,
                                        sink,
                                        sniffer,
                                        [](Date) { return std::set<std::string>{}; },
                                        [](const AppIdentity&, std::int64_t, std::int64_t) {},
                                        harness.clock,
                                        {},
                                        nullptr,
                                        watchdog});
  }
  ~Rig() {
    if (watch) watch->stop();
  }

  ContentFilterWatch::Environment environment() {
    ContentFilterWatch::Environment environment;
    environment.file = file;
    environment.trustedUID = ::geteuid();
    environment.scheduler = queue;
    environment.provider = provider;
    environment.makeHost = [this]() -> FilterHostPtr {
      if (refuseHosts > 0) {
        --refuseHosts;
        return nullptr;
      }
      hosts.push_back(std::make_shared<SimulatedFilterHost>());
      return hosts.back();
    };
    environment.hostStarted = [this](const FilterHostPtr& host) -> std::expected<void, FilterHostError> {
      hooks.push_back(host == hosts.back() ? "started" : "started an unknown host");
      return {};
    };
    environment.hostStopping = [this](const FilterHostPtr& host) {
      hooks.push_back(!hosts.empty() && host == hosts.back() ? "stopping" : "stopping an unknown host");
    };
    environment.offAtStart = [this] { hooks.push_back("off at start"); };
    return environment;
  }
  void open(std::optional<uid_t> trustedUID = std::nullopt) {
    ContentFilterWatch::Environment settings = environment();
    if (trustedUID) settings.trustedUID = *trustedUID;
    watch = ContentFilterWatch::create(std::move(settings));
    ASSERT_TRUE(watch->start().has_value());
  }

  void write(const std::string& text, mode_t mode = 0644) const {
    // Written aside and moved in, as the application's side does: a new inode each time.
    const fs::path aside = etc / ".content-filter.json.new";
    std::ofstream(aside, std::ios::trunc) << text;
    ::chmod(aside.c_str(), mode);
    fs::rename(aside, file);
  }
  void poll() { queue->advance(ContentFilterWatch::pollInterval); }

  // The newest host answers a flow with the provider's verdict (no rule, nobody to ask: drop).
  bool judges() const {
    if (hosts.empty()) return false;
    NewFlow flow;
    flow.identifier = Uuid::random();
    const AuditToken::Bytes bytes = browserToken.bytes();
    flow.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    flow.sourceProcessAuditToken = flow.sourceAppAuditToken;
    flow.remoteEndpoint = FilterEndpoint{"93.184.216.34", 443};
    flow.localEndpoint = FilterEndpoint{"192.168.1.20", 50000};
    flow.socketProtocol = 6;
    auto verdict = hosts.back()->injectNewFlow(flow);
    return verdict.has_value() && *verdict == NewFlowVerdict::drop();
  }
  std::size_t logged(std::string_view text) const {
    std::size_t count = 0;
    for (const LogLine& line : logs.sink().lines()) count += line.message.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  mutable ScopedLogCapture logs;
  testing::GateHarness harness;
  std::shared_ptr<SimulatedCodeIdentitySource> code = std::make_shared<SimulatedCodeIdentitySource>();
  AuditToken browserToken;
  AppIdentityResolver resolver{code, harness.clock};
  FlowEventBuilder builder{resolver, nullptr, 4000};
  std::shared_ptr<ManualScheduler> queue = std::make_shared<ManualScheduler>(harness.clock);
  EventSink sink{std::make_shared<NoClients>(), queue};
  DNSSniffer sniffer;
  std::unique_ptr<FlowGate> gate;
  WatchdogPtr watchdog;
  FilterDataProviderPtr provider;
  fs::path etc = harness.folder.path() / "etc";
  fs::path file = contentfilterfile::path(etc);
  std::vector<std::shared_ptr<SimulatedFilterHost>> hosts;
  std::vector<std::string> hooks;
  int refuseHosts = 0;
  ContentFilterWatchPtr watch;
};

const std::string turnedOff = "content filter turned off by its configuration";
const std::string turnedOn = "content filter turned on by its configuration";
const std::string ignored = "content filter configuration ignored: ";

TEST(ContentFilterWatchTest, FileStatesTurnTheFilterOffAndOnOrAreIgnoredOnce) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    // What the file says when the watch starts: nothing (missing), enabled or disabled.
    std::optional<std::string> before;
    std::function<void(Rig&)> change;
    bool on;
    // The line logged once for the change; empty: none of the three kinds.
    std::string line;
    // Our own files are foreign to the watch unless root can give them away.
    bool foreignOwner = false;
  };
  const std::vector<Case> cases{
      {"disabled file turns a running filter off", enabledText, [](Rig& rig) { rig.write(disabledText); }, false,
       turnedOff},
      {"disabled file written where none was", std::nullopt, [](Rig& rig) { rig.write(disabledText); }, false,
       turnedOff},
      {"enabled file turns it on again", disabledText, [](Rig& rig) { rig.write(enabledText); }, true, turnedOn},
      {"removed file turns it on again", disabledText, [](Rig& rig) { fs::remove(rig.file); }, true, turnedOn},
      {"enabled file rewritten changes nothing", enabledText, [](Rig& rig) { rig.write(enabledText); }, true, ""},
      {"bad JSON leaves it off", disabledText, [](Rig& rig) { rig.write(R"({"enabled": tru)"); }, false, ignored},
      {"bad JSON leaves it on", enabledText, [](Rig& rig) { rig.write("[]"); }, true, ignored},
      {"a missing required field leaves it on", enabledText, [](Rig& rig) { rig.write(R"({"enabled": false})"); }, true,
       ignored + "The key \"filterSockets\" is missing."},
      {"group-writable file", enabledText, [](Rig& rig) { rig.write(disabledText, 0664); }, true,
       ignored + "it belongs to another user or others can write to it."},
      {"others-writable file", enabledText, [](Rig& rig) { rig.write(disabledText, 0646); }, true,
       ignored + "it belongs to another user or others can write to it."},
      {"folder others may write to", enabledText,
       [](Rig& rig) {
         rig.write(disabledText);
         ::chmod(rig.etc.c_str(), 0757);
       },
       true, ignored + "its folder belongs to another user or others can write to it."},
      {"file of another user", enabledText,
       [root](Rig& rig) {
         rig.write(disabledText);
         if (root) {
           ASSERT_EQ(::chown(rig.file.c_str(), 65534, 65534), 0);
         }
       },
       true, "belongs to another user or others can write to it.", !root},
      {"folder of another user", enabledText,
       [root](Rig& rig) {
         rig.write(disabledText);
         if (root) {
           ASSERT_EQ(::chown(rig.etc.c_str(), 65534, 65534), 0);
         }
       },
       true, ignored + "its folder belongs to another user or others can write to it.", !root},
      {"a folder in its place", disabledText,
       [](Rig& rig) {
         fs::remove(rig.file);
         fs::create_directory(rig.file);
       },
       false, ignored + "it is not a regular file that can be read."},
      {"a link to a disabled file", enabledText,
       [](Rig& rig) {
         std::ofstream(rig.etc / "elsewhere.json") << disabledText;
         fs::create_symlink(rig.etc / "elsewhere.json", rig.etc / "link");
         fs::rename(rig.etc / "link", rig.file);
       },
       true, ignored + "it is not a regular file that can be read."},
      {"a file larger than 64 KiB", enabledText,
       [](Rig& rig) {
         rig.write(R"({"enabled": false, "filterSockets": true, "description": ")" + std::string(70000, 'x') + "\"}");
       },
       true, ignored + "it is larger than 64 KiB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.before) rig.write(*c.before);
    rig.open(c.foreignOwner ? std::optional<uid_t>(::geteuid() + 1) : std::nullopt);
    const bool wasOn = !(c.before == std::string(disabledText)) || c.foreignOwner;
    ASSERT_EQ(rig.watch->isFilterOn(), wasOn);
    rig.logs.sink().clear();

    c.change(rig);
    rig.poll();
    rig.poll();
    rig.poll();

    EXPECT_EQ(rig.watch->isFilterOn(), c.on);
    EXPECT_EQ(rig.judges(), c.on);
    EXPECT_EQ(rig.watchdog->isFilterRunning(), c.on);
    if (!c.line.empty()) {
      EXPECT_EQ(rig.logged(c.line), 1u);
    }
    const std::size_t lines = rig.logged(turnedOff) + rig.logged(turnedOn) + rig.logged(ignored);
    EXPECT_EQ(lines, c.line.empty() ? 0u : 1u);
  }
}

TEST(ContentFilterWatchTest, TurnedOffThenOnTheProviderJudgesOnAFreshHost) {
  Rig rig;
  rig.write(enabledText);
  rig.open();
  ASSERT_EQ(rig.hosts.size(), 1u);
  const std::shared_ptr<SimulatedFilterHost> first = rig.hosts.front();
  EXPECT_TRUE(rig.judges());

  rig.write(disabledText);
  rig.poll();
  EXPECT_FALSE(first->isRunning());
  EXPECT_FALSE(rig.judges());
  EXPECT_FALSE(rig.watchdog->isFilterRunning());
  EXPECT_EQ(rig.hosts.size(), 1u);

  rig.write(enabledText);
  rig.poll();
  ASSERT_EQ(rig.hosts.size(), 2u);
  EXPECT_NE(rig.hosts.back(), first);
  EXPECT_TRUE(rig.hosts.back()->isRunning());
  EXPECT_FALSE(first->isRunning());
  EXPECT_TRUE(rig.judges());
  EXPECT_TRUE(rig.watchdog->isFilterRunning());
  EXPECT_EQ(rig.watch->hostStarts(), 2u);
  EXPECT_EQ(rig.hooks, (std::vector<std::string>{"started", "stopping", "started"}));

  // Shutting down stops the host, the socket's hook first, and nothing polls any more.
  const std::size_t timers = rig.queue->activeTimers();
  rig.watch->stop();
  EXPECT_FALSE(rig.hosts.back()->isRunning());
  EXPECT_EQ(rig.hooks.back(), "stopping");
  EXPECT_EQ(rig.queue->activeTimers(), timers - 1);
  rig.write(disabledText);
  rig.write(enabledText);
  rig.poll();
  EXPECT_EQ(rig.hosts.size(), 2u);
  EXPECT_FALSE(rig.watch->isFilterOn());
}

TEST(ContentFilterWatchTest, StartsWithoutAHostWhenTheFileSaysDisabled) {
  Rig rig;
  rig.write(disabledText);
  rig.open();
  EXPECT_TRUE(rig.hosts.empty());
  EXPECT_FALSE(rig.watch->isFilterOn());
  EXPECT_EQ(rig.logged(turnedOff), 1u);
  EXPECT_FALSE(rig.watchdog->isFilterRunning());
  // What an earlier run left in the kernel goes: only this once, not at a later turning off.
  EXPECT_EQ(rig.hooks, std::vector<std::string>{"off at start"});
  rig.write(enabledText);
  rig.poll();
  rig.write(disabledText);
  rig.poll();
  EXPECT_EQ(rig.hooks, (std::vector<std::string>{"off at start", "started", "stopping"}));
}

TEST(ContentFilterWatchTest, AnUnchangedFileIsReadOnceAndEachChangeAgain) {
  Rig rig;
  rig.write(enabledText);
  rig.open();
  rig.write("{");
  for (int i = 0; i < 5; ++i) rig.poll();
  EXPECT_EQ(rig.logged(ignored), 1u);
  // The same bytes written again are a change of the file.
  rig.write("{");
  for (int i = 0; i < 5; ++i) rig.poll();
  EXPECT_EQ(rig.logged(ignored), 2u);
  EXPECT_TRUE(rig.watch->isFilterOn());
}

TEST(ContentFilterWatchTest, AHostThatCannotStartIsTriedAgainAtTheNextPoll) {
  Rig rig;
  rig.write(disabledText);
  rig.open();
  rig.refuseHosts = 1;
  rig.write(enabledText);
  rig.poll();
  EXPECT_FALSE(rig.watch->isFilterOn());
  EXPECT_EQ(rig.logged("content filter could not be turned on"), 1u);
  EXPECT_EQ(rig.logged(turnedOn), 0u);
  rig.poll();
  EXPECT_TRUE(rig.watch->isFilterOn());
  EXPECT_TRUE(rig.judges());
  EXPECT_EQ(rig.logged(turnedOn), 1u);
}

TEST(ContentFilterWatchTest, AFirstHostThatCannotStartFailsTheStartAndNothingPolls) {
  Rig rig;
  rig.refuseHosts = 1;
  rig.watch = ContentFilterWatch::create(rig.environment());
  const std::size_t timers = rig.queue->activeTimers();
  EXPECT_FALSE(rig.watch->start().has_value());
  EXPECT_EQ(rig.queue->activeTimers(), timers);
  rig.poll();
  EXPECT_TRUE(rig.hosts.empty());
}

TEST(ContentFilterWatchTest, TheManagedPreferencesKeepTheFilterOnAgainstItsConfiguration) {
  Rig rig;
  auto managed = std::make_shared<ManagedSettings>();
  managed->filterAlwaysOn = true;
  ContentFilterWatch::Environment environment = rig.environment();
  environment.keptOnBy = [managed](bool running) { return ManagedPolicy::keepsFilterOn(*managed, running); };
  const std::string keptOn = "content filter configuration turns the filter off, refused: managed preference ";
  rig.write(disabledText);
  rig.watch = ContentFilterWatch::create(std::move(environment));
  ASSERT_TRUE(rig.watch->start().has_value());
  EXPECT_TRUE(rig.watch->isFilterOn()) << "always on wins over a configuration that is off at start";
  EXPECT_TRUE(rig.judges());
  EXPECT_EQ(rig.logged(keptOn + "FilterAlwaysOn holds it on"), 1u);
  rig.write(disabledText);
  for (int i = 0; i < 3; ++i) rig.poll();
  EXPECT_TRUE(rig.watch->isFilterOn());
  EXPECT_EQ(rig.logged(keptOn), 1u) << "one line while the same key keeps it on";
  EXPECT_EQ(rig.logged(turnedOff), 0u);

  // No longer forced: the configuration holds again, at the next look.
  managed->filterAlwaysOn = false;
  rig.poll();
  EXPECT_FALSE(rig.watch->isFilterOn());
  EXPECT_EQ(rig.logged(turnedOff), 1u);

  // The lock leaves a filter that is off as it is...
  managed->lockSettings = true;
  rig.poll();
  EXPECT_FALSE(rig.watch->isFilterOn());
  // ...and keeps a running one on.
  rig.write(enabledText);
  rig.poll();
  ASSERT_TRUE(rig.watch->isFilterOn());
  rig.write(disabledText);
  rig.poll();
  EXPECT_TRUE(rig.watch->isFilterOn());
  EXPECT_EQ(rig.logged(keptOn + "LockSettings holds it on"), 1u);

  // Forced on while the configuration keeps it off: turned on at the next look.
  managed->lockSettings = false;
  rig.poll();
  EXPECT_FALSE(rig.watch->isFilterOn());
  managed->filterAlwaysOn = true;
  rig.poll();
  EXPECT_TRUE(rig.watch->isFilterOn());
  EXPECT_TRUE(rig.judges());
  EXPECT_EQ(rig.logged("content filter turned on by managed preference FilterAlwaysOn"), 1u);
}

TEST(ContentFilterWatchTest, AControlHookThatFailsStopsTheHostItWasGiven) {
  Rig rig;
  ContentFilterWatch::Environment environment = rig.environment();
  environment.hostStarted = [](const FilterHostPtr&) -> std::expected<void, FilterHostError> {
    return std::unexpected(FilterHostError{"The control socket could not be opened."});
  };
  rig.watch = ContentFilterWatch::create(std::move(environment));
  const auto started = rig.watch->start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, "The control socket could not be opened.");
  ASSERT_EQ(rig.hosts.size(), 1u);
  EXPECT_FALSE(rig.hosts.front()->isRunning());
}

}  // namespace
}  // namespace corvane
