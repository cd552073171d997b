#include "corvane/app/filtercontrol/DemoEngine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "TempFolder.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace p = demoProgram;

struct DemoEngineTest : ::testing::Test {
  testing::TempFolder folder;
  Date startedAt{788000000};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(startedAt);
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  ConnectionLog log{ConnectionLog::defaultCapacity};
  RulesClient rules{scheduler, clock, defaults};
  PromptCenter prompts{scheduler, clock};
  DeviceCenter devices{clock};
  std::unique_ptr<DemoEngine> engine = makeEngine(7);
  std::vector<FlowEvent> appended;

  DemoEngineTest() {
    QObject::connect(&log, &ConnectionLog::eventAppended, [this](const FlowEvent& e) { appended.push_back(e); });
  }

  std::unique_ptr<DemoEngine> makeEngine(std::uint64_t seed) {
    return std::make_unique<DemoEngine>(&log, &rules, &prompts,
                                        std::make_unique<DemoDevices>(&devices, scheduler, clock, defaults), scheduler,
                                        clock, defaults, DemoEngine::Generator(seed));
  }

  void startAndForgetSeeds() {
    engine->start();
    appended.clear();
  }

  // The flows appended since the start, in the order they came.
  std::vector<FlowEvent> runFor(std::chrono::seconds span) {
    startAndForgetSeeds();
    scheduler->advance(span);
    return appended;
  }

  std::map<Verdict, int> verdictsOf(std::size_t program, const std::optional<std::string>& host, int count) {
    std::map<Verdict, int> seen;
    int matched = 0;
    while (matched < count) {
      const FlowEvent flow = engine->makeFlow(clock->now(), program, false);
      if (host && flow.remote.hostname != host) continue;
      ++seen[flow.verdict];
      ++matched;
    }
    return seen;
  }
};

// ---- The catalogue

struct ProgramRow {
  std::optional<const char*> signingIdentifier;
  std::optional<const char*> team;
  const char* path;
  const char* cdhash;
  std::int32_t pid;
  int weight;
  std::vector<std::pair<std::uint16_t, bool>> hosts;  // port, udp
};

TEST(DemoCatalogueTests, SeventeenProgramsWithTheirIdentitiesWeightsAndEndpoints) {
  const std::pair<std::uint16_t, bool> https{443, false};
  const std::vector<ProgramRow> rows = {
      {"deb.firefox.firefox",
       std::nullopt,
       "/usr/lib/firefox/firefox",
       "9f2a",
       612,
       18,
       {https, https, https, https, https}},
      {"deb.google-chrome-stable.chrome",
       std::nullopt,
       "/opt/google/chrome/chrome",
       "1b77",
       884,
       22,
       {https, https, https, https, {853, false}, https}},
      {"deb.thunderbird.thunderbird",
       std::nullopt,
       "/usr/lib/thunderbird/thunderbird",
       "44aa",
       701,
       6,
       {{993, false}, {993, false}, {587, false}}},
      {"deb.discord.Discord",
       std::nullopt,
       "/usr/share/discord/Discord",
       "c0de",
       1203,
       9,
       {https, https, https, https, {50001, true}}},
      {"deb.gnome-software.gnome-software",
       std::nullopt,
       "/usr/bin/gnome-software",
       "ab12",
       2210,
       7,
       {https, https, https}},
      {"deb.spotify-client.spotify", std::nullopt, "/usr/share/spotify/spotify", "5e5e", 655, 5, {https, https, https}},
      {"deb.slack-desktop.slack", std::nullopt, "/usr/lib/slack/slack", "7777", 1877, 4, {https, https, https, https}},
      {"deb.git.git-remote-https",
       std::nullopt,
       "/usr/lib/git-core/git-remote-https",
       "0101",
       3302,
       3,
       {https, https, https}},
      {"deb.apt.apt", std::nullopt, "/usr/bin/apt", "c1a0", 2890, 6, {https, https, https}},
      {std::nullopt,
       std::nullopt,
       "/home/alex/Downloads/updater-helper",
       "dead",
       4711,
       2,
       {{8080, false}, {9001, false}, {80, false}}},
      {"deb.flatpak.flatpak", std::nullopt, "/usr/bin/flatpak", "beef", 388, 8, {https, {443, true}, https, https}},
      {"deb.curl.curl", std::nullopt, "/usr/bin/curl", "cafe", 5020, 2, {{80, false}, https}},
      {"deb.code.code", std::nullopt, "/usr/share/code/code", "ed17", 1490, 7, {https, https, https, https}},
      {"deb.openssh-client.ssh", std::nullopt, "/usr/bin/ssh", "5a5a", 733, 3, {{22, false}, {22, false}, {22, false}}},
      {"deb.signal-desktop.signal-desktop",
       std::nullopt,
       "/opt/Signal/signal-desktop",
       "516a",
       2641,
       3,
       {https, https, https}},
      {"deb.systemd-timesyncd.systemd-timesyncd",
       std::nullopt,
       "/usr/lib/systemd/systemd-timesyncd",
       "7e3d",
       291,
       1,
       {{123, true}}},
      {"deb.network-manager.NetworkManager", std::nullopt, "/usr/sbin/NetworkManager", "a95d", 301, 2, {{80, false}}},
  };
  const auto programs = demoPrograms();
  ASSERT_EQ(programs.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const DemoProgram& program = programs[i];
    const ProgramRow& row = rows[i];
    EXPECT_EQ(program.app.signingIdentifier,
              row.signingIdentifier ? std::optional<std::string>(*row.signingIdentifier) : std::nullopt);
    EXPECT_EQ(program.app.teamIdentifier, row.team ? std::optional<std::string>(*row.team) : std::nullopt);
    EXPECT_EQ(program.app.path, row.path);
    EXPECT_EQ(program.app.cdhash, row.cdhash);
    EXPECT_EQ(program.pid, row.pid);
    EXPECT_EQ(program.weight, row.weight);
    ASSERT_EQ(program.hosts.size(), row.hosts.size());
    for (std::size_t h = 0; h < row.hosts.size(); ++h) {
      EXPECT_EQ(program.hosts[h].port, row.hosts[h].first) << "host " << h;
      EXPECT_EQ(program.hosts[h].udp, row.hosts[h].second) << "host " << h;
      EXPECT_FALSE(program.hosts[h].address.empty());
    }
  }
  EXPECT_EQ(demoTotalWeight(), 108);
}

TEST(DemoCatalogueTests, SharedEndpointsAreTheSameEntryAndTheNamelessOnesHaveNoName) {
  const auto programs = demoPrograms();
  EXPECT_EQ(programs[p::firefox].hosts[4], programs[p::chrome].hosts[1]);
  EXPECT_EQ(programs[p::chrome].hosts[5], programs[p::git].hosts[2]);
  EXPECT_EQ(programs[p::gnomeSoftware].hosts[0], programs[p::flatpak].hosts[2]);
  EXPECT_EQ(programs[p::apt].hosts[0].name, "deb.debian.org");
  EXPECT_NE(programs[p::thunderbird].hosts[0].address.find(':'), std::string::npos)
      << "the IMAP host has an IPv6 address";
  EXPECT_FALSE(programs[p::discord].hosts[4].name.has_value());
  EXPECT_FALSE(programs[p::updater].hosts[0].name.has_value());
  EXPECT_FALSE(programs[p::updater].hosts[1].name.has_value());
  EXPECT_TRUE(programs[p::updater].hosts[2].name.has_value());
  for (const DemoProgram& program : programs) {
    for (const DemoHost& host : program.hosts) {
      if (host.name) {
        EXPECT_FALSE(host.name->empty());
      }
    }
  }
  EXPECT_TRUE(programs[p::updater].app.path.ends_with("/Downloads/updater-helper"));
  EXPECT_TRUE(programs[p::updater].app.path.starts_with("/home/"));
  for (const DemoProgram& program : programs) {
    // A packaged program carries the identity dpkg vouches for, and no program has a team.
    if (program.app.signingIdentifier) {
      EXPECT_TRUE(program.app.signingIdentifier->starts_with("deb.")) << *program.app.signingIdentifier;
      EXPECT_TRUE(program.app.signingIdentifier->ends_with("." + nameWithoutExtension(program.app.path)))
          << *program.app.signingIdentifier;
    }
    EXPECT_FALSE(program.app.teamIdentifier) << program.app.path;
  }
}

TEST(DemoCatalogueTests, BurstSetAndPromptScenarios) {
  for (std::size_t i = 0; i < demoPrograms().size(); ++i) {
    const bool burst = i == p::firefox || i == p::chrome || i == p::gnomeSoftware || i == p::slack || i == p::vsCode;
    EXPECT_EQ(isDemoBurstProgram(i), burst) << i;
  }
  const auto programs = demoPrograms();
  const std::pair<std::size_t, std::size_t> expected[] = {{p::apt, 0},    {p::discord, 2}, {p::vsCode, 0},
                                                          {p::signal, 0}, {p::slack, 1},   {p::curl, 1}};
  const auto scenarios = demoPromptScenarios();
  ASSERT_EQ(scenarios.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scenarios[i].app, programs[expected[i].first].app);
    EXPECT_EQ(scenarios[i].host, programs[expected[i].first].hosts[expected[i].second]);
    EXPECT_EQ(scenarios[i].host.port, 443);
    EXPECT_FALSE(scenarios[i].host.udp);
  }
}

TEST(DemoCatalogueTests, SeedRulesInOrderWithTheirConditions) {
  const Date now{700000000};
  const std::vector<Rule> rules = demoSeedRules(now);
  struct Row {
    double age;
    AppMatcher app;
    int hostKind;  // -1 none, 0 exact, 1 suffix, 2 address
    std::optional<std::uint16_t> port;
    std::optional<TransportProtocol> transport;
    Verdict action;
  };
  using enum Verdict;
  const auto packaged = [](const char* identifier) { return AppMatcher::signedBy(identifier); };
  const auto chrome = packaged("deb.google-chrome-stable.chrome");
  const auto slack = packaged("deb.slack-desktop.slack");
  const auto git = packaged("deb.git.git-remote-https");
  const auto thunderbird = packaged("deb.thunderbird.thunderbird");
  const Row rows[] = {
      {864000, packaged("deb.firefox.firefox"), -1, {}, {}, allow},
      {840000, chrome, -1, {}, {}, allow},
      {540000, chrome, 1, {}, {}, deny},
      {480000, thunderbird, -1, {}, {}, allow},
      {420000, packaged("deb.discord.Discord"), 1, 443, TransportProtocol::tcp, allow},
      {360000, packaged("deb.gnome-software.gnome-software"), -1, {}, {}, allow},
      {300000, packaged("deb.spotify-client.spotify"), 1, {}, {}, allow},
      {240000, slack, 1, {}, {}, allow},
      {234000, slack, 0, {}, {}, deny},
      {180000, git, 1, {}, {}, allow},
      {150000, git, 0, {}, {}, deny},
      {72000, AppMatcher::path(demoPrograms()[p::updater].app.path), -1, {}, {}, deny},
      {36000, packaged("deb.flatpak.flatpak"), 2, 443, {}, allow},
      {18000, packaged("deb.curl.curl"), -1, {}, {}, ask},
      {6000, thunderbird, 1, 993, TransportProtocol::tcp, allow},
      {5400, packaged("deb.openssh-client.ssh"), -1, {}, {}, allow},
      {4800, packaged("deb.network-manager.NetworkManager"), -1, {}, {}, allow},
      {4200, packaged("deb.systemd-timesyncd.systemd-timesyncd"), 0, 123, TransportProtocol::udp, allow},
  };
  ASSERT_EQ(rules.size(), 18u);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const Rule& rule = rules[i];
    EXPECT_EQ(rule.createdAt, now - rows[i].age);
    EXPECT_EQ(rule.app, rows[i].app);
    const int kind = !rule.host                              ? -1
                     : rule.host->as<HostMatcher::Exact>()   ? 0
                     : rule.host->as<HostMatcher::Suffix>()  ? 1
                     : rule.host->as<HostMatcher::Address>() ? 2
                                                             : 3;
    EXPECT_EQ(kind, rows[i].hostKind);
    EXPECT_EQ(rule.port, rows[i].port);
    EXPECT_EQ(rule.transport, rows[i].transport);
    EXPECT_EQ(rule.action, rows[i].action);
    EXPECT_EQ(rule.enabled, i != 13);
    EXPECT_EQ(rule.expiresAt, i == 12 ? std::optional<Date>(now + 3600) : std::nullopt);
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(rule.id, rules[j].id);
    }
  }

  // Each host text names the hosts the catalogue gives it.
  const auto programs = demoPrograms();
  const auto endpoint = [](const DemoHost& h) { return RemoteEndpoint{h.address, h.port, h.name}; };
  const auto covers = [&](std::size_t rule, std::size_t program, std::size_t host) {
    return rules[rule].host->matches(endpoint(programs[program].hosts[host]));
  };
  EXPECT_TRUE(covers(2, p::chrome, 1));
  EXPECT_FALSE(covers(2, p::chrome, 0));
  EXPECT_TRUE(covers(4, p::discord, 0));
  for (std::size_t h = 0; h < 3; ++h) EXPECT_TRUE(covers(6, p::spotify, h));
  EXPECT_TRUE(covers(7, p::slack, 0));
  EXPECT_FALSE(covers(7, p::slack, 2));
  EXPECT_TRUE(covers(8, p::slack, 2));
  EXPECT_TRUE(covers(9, p::git, 0));
  EXPECT_TRUE(covers(10, p::git, 1));
  EXPECT_FALSE(covers(10, p::git, 0));
  EXPECT_TRUE(covers(12, p::flatpak, 0));
  EXPECT_FALSE(covers(12, p::flatpak, 2));
  EXPECT_TRUE(covers(14, p::thunderbird, 1)) << "the mail provider's domain";
  EXPECT_TRUE(covers(17, p::timesyncd, 0));
}

// ---- Start-up

TEST_F(DemoEngineTest, StartSeedsRulesSettingsAnHourOfFlowsTheDevicesAndTheFirstPrompt) {
  engine->start();
  EXPECT_EQ(rules.rules().size(), 18u);
  EXPECT_EQ(rules.settings().defaultVerdict, Verdict::ask);

  const auto& events = log.events();
  ASSERT_EQ(events.size(), 260u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_GE(events[i].date, startedAt - 3500);
    EXPECT_LE(events[i].date, startedAt);
    if (i > 0) {
      EXPECT_LE(events[i].date, events[i - 1].date) << "newest first";
    }
    EXPECT_EQ(events[i].direction, FlowDirection::outbound);
    EXPECT_FALSE(events[i].local || events[i].parent || events[i].parentPID);
  }

  ASSERT_EQ(prompts.pending().size(), 1u);
  const PromptRequest& first = prompts.pending()[0];
  const DemoProgram& apt = demoPrograms()[p::apt];
  EXPECT_EQ(first.event.app, apt.app);
  EXPECT_EQ(first.event.pid, apt.pid);
  EXPECT_EQ(first.event.remote, (RemoteEndpoint{apt.hosts[0].address, 443, apt.hosts[0].name}));
  EXPECT_EQ(first.event.verdict, Verdict::ask);
  EXPECT_EQ(first.event.date, startedAt);
  EXPECT_EQ(first.deadline, startedAt + 45);
  EXPECT_EQ(engine->issued().size(), 1u);
  EXPECT_TRUE(prompts.link());

  EXPECT_TRUE(devices.isInUse(CaptureDevice::camera));
  EXPECT_TRUE(engine->devices().isMicrophoneLoopRunning());

  engine->start();
  EXPECT_EQ(log.events().size(), 260u) << "a second start does nothing";
  EXPECT_EQ(prompts.pending().size(), 1u);
}

TEST_F(DemoEngineTest, SeedingKeepsTheOtherSettings) {
  FilterSettings settings = rules.settings();
  settings.defaultVerdict = Verdict::allow;
  settings.preferExactHost = false;
  settings.promptTimeout = 90;
  rules.updateSettings(settings);
  engine->seedRules();
  settings.defaultVerdict = Verdict::ask;
  settings.inspector = DemoInspectorTraffic::settings();
  EXPECT_EQ(rules.settings(), settings);
}

TEST_F(DemoEngineTest, FlowsCarryTheProgramAndOneOfItsHosts) {
  const auto programs = demoPrograms();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    for (int n = 0; n < 20; ++n) {
      const FlowEvent flow = engine->makeFlow(startedAt, i, false);
      EXPECT_EQ(flow.app, programs[i].app);
      EXPECT_EQ(flow.pid, programs[i].pid);
      EXPECT_EQ(flow.date, startedAt);
      const auto host = std::ranges::find_if(programs[i].hosts, [&](const DemoHost& h) {
        return RemoteEndpoint{h.address, h.port, h.name} == flow.remote;
      });
      ASSERT_NE(host, programs[i].hosts.end());
      EXPECT_EQ(flow.transport, host->udp ? TransportProtocol::udp : TransportProtocol::tcp);
    }
  }
  EXPECT_NE(engine->makeFlow(startedAt, 0, false).id, engine->makeFlow(startedAt, 0, false).id);
}

TEST_F(DemoEngineTest, ProgramsArePickedByWeight) {
  std::vector<int> counts(demoPrograms().size(), 0);
  const int draws = 108000;
  for (int i = 0; i < draws; ++i) ++counts[engine->pickProgram()];
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double expected = draws / 108.0 * demoPrograms()[i].weight;
    EXPECT_NEAR(counts[i], expected, 5 * std::sqrt(expected) + 1) << i;
  }
  std::vector<int> seeded(demoPrograms().size(), 0);
  engine->start();
  for (const FlowEvent& e : log.events()) {
    const auto found = std::ranges::find(demoPrograms(), e.app, &DemoProgram::app);
    ASSERT_NE(found, demoPrograms().end());
    ++seeded[static_cast<std::size_t>(found - demoPrograms().begin())];
  }
  EXPECT_GT(seeded[p::chrome], seeded[p::timesyncd]);
}

// ---- Verdicts

TEST_F(DemoEngineTest, SeededRulesJudgeTheFlows) {
  engine->seedRules();
  const auto& chrome = demoPrograms()[p::chrome];
  EXPECT_EQ(verdictsOf(p::chrome, chrome.hosts[1].name, 30), (std::map<Verdict, int>{{Verdict::deny, 30}}));
  EXPECT_EQ(verdictsOf(p::chrome, chrome.hosts[0].name, 30), (std::map<Verdict, int>{{Verdict::allow, 30}}));
  EXPECT_EQ(verdictsOf(p::updater, std::nullopt, 30), (std::map<Verdict, int>{{Verdict::deny, 30}}));
  const auto curl = verdictsOf(p::curl, std::nullopt, 400);
  EXPECT_EQ(curl.size(), 2u) << "the disabled ask rule never applies; the default ask is a coin";
  EXPECT_NEAR(curl.at(Verdict::allow), 200, 50);
  EXPECT_NEAR(curl.at(Verdict::ask), 200, 50);
  const auto& slack = demoPrograms()[p::slack];
  EXPECT_EQ(verdictsOf(p::slack, slack.hosts[2].name, 20), (std::map<Verdict, int>{{Verdict::deny, 20}}));
}

TEST_F(DemoEngineTest, TheDownloadAddressRuleLapsesAfterAnHour) {
  engine->seedRules();
  const auto downloads = demoPrograms()[p::flatpak].hosts[0].name;
  EXPECT_EQ(verdictsOf(p::flatpak, downloads, 40), (std::map<Verdict, int>{{Verdict::allow, 40}}));
  clock->advance(3600s);
  const auto lapsed = verdictsOf(p::flatpak, downloads, 200);
  EXPECT_GT(lapsed.at(Verdict::ask), 50);
  EXPECT_GT(lapsed.at(Verdict::allow), 50);
}

TEST_F(DemoEngineTest, NetworkLockDeniesEverythingAndTravelModeDeniesWhatIsNotAllowed) {
  engine->seedRules();
  FilterSettings settings = rules.settings();
  settings.networkLock = true;
  rules.updateSettings(settings);
  for (std::size_t i = 0; i < demoPrograms().size(); ++i) {
    EXPECT_EQ(verdictsOf(i, std::nullopt, 10), (std::map<Verdict, int>{{Verdict::deny, 10}})) << i;
  }
  settings.networkLock = false;
  settings.travelMode = true;
  rules.updateSettings(settings);
  EXPECT_EQ(verdictsOf(p::curl, std::nullopt, 40), (std::map<Verdict, int>{{Verdict::deny, 40}}));
  EXPECT_EQ(verdictsOf(p::firefox, std::nullopt, 40), (std::map<Verdict, int>{{Verdict::allow, 40}}));
}

// ---- The connection generator

// Flows of programs that never burst each come from a tick of their own.
double shortestTickGap(const std::vector<FlowEvent>& flows) {
  double shortest = 1e9;
  std::optional<Date> last;
  for (const FlowEvent& flow : flows) {
    const auto program = std::ranges::find(demoPrograms(), flow.app, &DemoProgram::app) - demoPrograms().begin();
    if (isDemoBurstProgram(static_cast<std::size_t>(program))) continue;
    if (last) shortest = std::min(shortest, flow.date - *last);
    last = flow.date;
  }
  return shortest;
}

double longestGap(Date start, const std::vector<FlowEvent>& flows) {
  double longest = 0;
  Date last = start;
  for (const FlowEvent& flow : flows) {
    longest = std::max(longest, flow.date - last);
    last = flow.date;
  }
  return longest;
}

TEST_F(DemoEngineTest, NormalPaceAddsAConnectionEvery08To32Seconds) {
  const auto flows = runFor(10min);
  EXPECT_GT(flows.size(), 600 / 3.2);
  EXPECT_LE(longestGap(startedAt, flows), 3.2 + 1e-9);
  EXPECT_GT(longestGap(startedAt, flows), 2.5);
  EXPECT_GE(shortestTickGap(flows), 0.8 - 1e-9);
  EXPECT_LT(shortestTickGap(flows), 1.5);
}

TEST_F(DemoEngineTest, FastPaceIsExactlyFast) {
  ASSERT_TRUE(defaults->setString(DemoEngine::tempoKey, "fast"));
  const auto flows = runFor(10min);
  EXPECT_LE(longestGap(startedAt, flows), 1.1 + 1e-9);
  EXPECT_GE(shortestTickGap(flows), 0.25 - 1e-9);
  EXPECT_LT(shortestTickGap(flows), 0.6);
  EXPECT_GT(flows.size(), 600 / 1.1);

  auto other = makeEngine(7);
  ASSERT_TRUE(defaults->setString(DemoEngine::tempoKey, "Fast"));
  EXPECT_FALSE(other->isFastTempo());
  EXPECT_TRUE(defaults->remove(DemoEngine::tempoKey));
  EXPECT_FALSE(other->isFastTempo());
}

TEST_F(DemoEngineTest, AChangedPaceAppliesFromTheNextPause) {
  startAndForgetSeeds();
  scheduler->advance(5min);
  ASSERT_TRUE(defaults->setString(DemoEngine::tempoKey, "fast"));
  scheduler->advance(4s);  // the pause drawn before the change ends
  appended.clear();
  const Date changed = clock->now();
  scheduler->advance(5min);
  EXPECT_LE(longestGap(changed, appended), 1.1 + 1e-9);
  EXPECT_GT(appended.size(), 300 / 1.1);
}

TEST_F(DemoEngineTest, BurstProgramsSometimesAddAQuickSeriesOfTheirOwn) {
  const auto flows = runFor(30min);
  int burstFlows = 0;
  for (std::size_t i = 0; i < flows.size(); ++i) {
    const auto program = static_cast<std::size_t>(std::ranges::find(demoPrograms(), flows[i].app, &DemoProgram::app) -
                                                  demoPrograms().begin());
    // The previous flow of the same program, within a burst step.
    for (std::size_t j = i; j-- > 0;) {
      const double gap = flows[i].date - flows[j].date;
      if (gap > 0.26 + 1e-9) break;
      if (flows[j].app == flows[i].app && gap >= 0.09 - 1e-9) {
        EXPECT_TRUE(isDemoBurstProgram(program)) << program;
        ++burstFlows;
        break;
      }
    }
  }
  EXPECT_GT(burstFlows, 20);
}

// ---- Prompts

TEST_F(DemoEngineTest, PromptIntervalSetting) {
  struct Case {
    std::optional<json::Value> value;
    double interval;
  };
  const Case cases[] = {
      {std::nullopt, 70},      {json::Value(2), 70},        {json::Value(2.99), 70},
      {json::Value(3), 3},     {json::Value(250.5), 250.5}, {json::Value(-10), 70},
      {json::Value("20"), 70}, {json::Value(true), 70},     {json::Value(1e300), DemoEngine::longestPromptInterval},
  };
  for (const Case& c : cases) {
    if (c.value) {
      ASSERT_TRUE(defaults->setValue(DemoEngine::promptIntervalKey, *c.value));
    } else {
      ASSERT_TRUE(defaults->remove(DemoEngine::promptIntervalKey));
    }
    EXPECT_EQ(engine->promptInterval(), c.interval) << (c.value ? c.value->dump() : "absent");
  }
}

TEST_F(DemoEngineTest, TheFirstPromptLeavesAt45SecondsAndANewOneComesEvery70WhileNoneWaits) {
  engine->start();
  const Uuid first = prompts.pending().at(0).id;
  scheduler->advance(44s);
  EXPECT_TRUE(prompts.isPending(first));
  scheduler->advance(1s);
  EXPECT_TRUE(prompts.pending().empty()) << "withdrawn unanswered at its deadline";
  EXPECT_TRUE(engine->issued().empty());

  scheduler->advance(24s);
  EXPECT_TRUE(prompts.pending().empty());
  scheduler->advance(1s);
  ASSERT_EQ(prompts.pending().size(), 1u);
  const PromptRequest second = prompts.pending()[0];
  EXPECT_NEAR(second.event.date - startedAt, 70, 1e-3);
  EXPECT_NEAR(second.deadline - startedAt, 100, 1e-3);
  const auto scenarios = demoPromptScenarios();
  EXPECT_TRUE(std::ranges::any_of(scenarios, [&](const DemoPromptScenario& s) {
    return s.app == second.event.app && RemoteEndpoint{s.host.address, s.host.port, s.host.name} == second.event.remote;
  }));
  scheduler->advance(30s);
  EXPECT_TRUE(prompts.pending().empty());
  scheduler->advance(40s);
  EXPECT_EQ(prompts.pending().size(), 1u);
  EXPECT_NEAR(prompts.pending()[0].event.date - startedAt, 140, 1e-3);
  EXPECT_EQ(rules.rules().size(), 18u) << "an unanswered prompt makes no rule";
}

TEST_F(DemoEngineTest, NoNewPromptWhileOneWaits) {
  ASSERT_TRUE(defaults->setInteger(DemoEngine::promptIntervalKey, 4));
  engine->start();
  scheduler->advance(44s);
  EXPECT_EQ(prompts.pending().size(), 1u) << "passes at 4, 8, ... 44 s find the first prompt waiting";
  scheduler->advance(1s);
  EXPECT_TRUE(prompts.pending().empty());
  scheduler->advance(2s);
  EXPECT_TRUE(prompts.pending().empty());
  scheduler->advance(1s);
  ASSERT_EQ(prompts.pending().size(), 1u);
  EXPECT_NEAR(prompts.pending()[0].event.date - startedAt, 48, 1e-3);
}

TEST_F(DemoEngineTest, APromptForAnUnknownProgramTakesFirefoxsProcessId) {
  const AppIdentity stranger{.signingIdentifier = "com.example.stranger", .path = "/usr/local/bin/stranger"};
  AppIdentity almostApt = demoPrograms()[p::apt].app;
  almostApt.cdhash = "0000";
  engine->raisePrompt(stranger, DemoHost{"example.org", "192.0.2.1", 8443, true}, 10);
  engine->raisePrompt(almostApt, demoPrograms()[p::apt].hosts[0], 10);
  ASSERT_EQ(prompts.pending().size(), 2u);
  EXPECT_EQ(prompts.pending()[0].event.pid, 612);
  EXPECT_EQ(prompts.pending()[0].event.transport, TransportProtocol::udp);
  EXPECT_EQ(prompts.pending()[0].event.remote, (RemoteEndpoint{"192.0.2.1", 8443, "example.org"}));
  EXPECT_EQ(prompts.pending()[1].event.pid, 612);
}

// ---- Answers

TEST_F(DemoEngineTest, AnAnswerForOnceLogsOneFlowAndMakesNoRule) {
  startAndForgetSeeds();
  const PromptRequest request = prompts.pending().at(0);
  clock->advance(2s);
  prompts.resolve(request.id, PromptDecision{Verdict::allow, RuleScope::once, RuleGranularity::app});
  EXPECT_EQ(rules.rules().size(), 18u);
  ASSERT_EQ(appended.size(), 1u);
  EXPECT_EQ(appended[0].verdict, Verdict::allow);
  EXPECT_EQ(appended[0].date, startedAt + 2);
  EXPECT_NE(appended[0].id, request.event.id);
  EXPECT_EQ(appended[0].app, request.event.app);
  EXPECT_EQ(appended[0].remote, request.event.remote);
  EXPECT_TRUE(engine->issued().empty());

  prompts.resolve(request.id, PromptDecision{Verdict::deny, RuleScope::forever, RuleGranularity::app});
  engine->answer(request.id, PromptDecision{Verdict::deny, RuleScope::forever, RuleGranularity::app});
  EXPECT_EQ(appended.size(), 1u) << "the same prompt answered again has no effect";
  EXPECT_EQ(rules.rules().size(), 18u);
}

TEST_F(DemoEngineTest, ADenyForeverForProgramAndHostAddsARuleThatLaterFlowsMeet) {
  startAndForgetSeeds();
  const PromptRequest request = prompts.pending().at(0);
  prompts.resolve(request.id, PromptDecision{Verdict::deny, RuleScope::forever, RuleGranularity::appAndHost});
  ASSERT_EQ(rules.rules().size(), 19u);
  const Rule& added = rules.rules().back();
  EXPECT_EQ(added.app, AppMatcher::signedBy("deb.apt.apt"));
  EXPECT_EQ(added.host, HostMatcher::exact(*request.event.remote.hostname));
  EXPECT_EQ(added.action, Verdict::deny);
  EXPECT_FALSE(added.port || added.transport || added.expiresAt);
  EXPECT_EQ(added.createdAt, startedAt);
  ASSERT_EQ(appended.size(), 1u);
  EXPECT_EQ(appended[0].verdict, Verdict::deny);

  const auto& apt = demoPrograms()[p::apt];
  EXPECT_EQ(verdictsOf(p::apt, apt.hosts[0].name, 30), (std::map<Verdict, int>{{Verdict::deny, 30}}));
  EXPECT_EQ(verdictsOf(p::apt, apt.hosts[1].name, 60).count(Verdict::deny), 0u);
}

TEST_F(DemoEngineTest, AnAskAnswerUntilQuitAllowsAtThePortLevel) {
  startAndForgetSeeds();
  const PromptRequest request = prompts.pending().at(0);
  engine->answer(request.id, PromptDecision{Verdict::ask, RuleScope::untilQuit, RuleGranularity::appHostAndPort});
  ASSERT_EQ(rules.rules().size(), 19u);
  EXPECT_EQ(rules.rules().back().action, Verdict::allow);
  EXPECT_EQ(rules.rules().back().port, 443);
  EXPECT_EQ(rules.rules().back().transport, TransportProtocol::tcp);
  EXPECT_EQ(appended.at(0).verdict, Verdict::allow);
}

TEST_F(DemoEngineTest, AnAnswerAfterTheDeadlineChangesNothing) {
  startAndForgetSeeds();
  const PromptRequest request = prompts.pending().at(0);
  scheduler->advance(45s);
  appended.clear();
  engine->answer(request.id, PromptDecision{Verdict::deny, RuleScope::forever, RuleGranularity::app});
  EXPECT_TRUE(appended.empty());
  EXPECT_EQ(rules.rules().size(), 18u);
}

// ---- Lifetime

TEST_F(DemoEngineTest, AGoneEngineMakesNothingMore) {
  engine->start();
  const Uuid first = prompts.pending().at(0).id;
  scheduler->advance(5s);
  engine.reset();
  appended.clear();
  prompts.resolve(first, PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app});
  scheduler->advance(5min);
  EXPECT_TRUE(appended.empty());
  EXPECT_EQ(rules.rules().size(), 18u);
  EXPECT_TRUE(prompts.pending().empty());
  EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(DemoEngineTest, TheSameSeedMakesTheSameRun) {
  const auto first = runFor(2min);
  std::vector<std::pair<std::string, double>> a;
  for (const FlowEvent& e : first) a.emplace_back(e.remote.address, e.date.sinceReference);

  ConnectionLog otherLog;
  RulesClient otherRules{scheduler, clock, defaults};
  PromptCenter otherPrompts{scheduler, clock};
  DeviceCenter otherDevices{clock};
  clock->setNow(startedAt);
  DemoEngine other(&otherLog, &otherRules, &otherPrompts,
                   std::make_unique<DemoDevices>(&otherDevices, scheduler, clock, defaults), scheduler, clock, defaults,
                   DemoEngine::Generator(7));
  std::vector<std::pair<std::string, double>> b;
  QObject::connect(&otherLog, &ConnectionLog::eventAppended,
                   [&](const FlowEvent& e) { b.emplace_back(e.remote.address, e.date.sinceReference); });
  engine.reset();
  other.start();
  b.clear();
  scheduler->advance(2min);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].first, b[i].first);
    EXPECT_NEAR(a[i].second, b[i].second, 1e-6);
  }
}

}  // namespace
}  // namespace corvane
