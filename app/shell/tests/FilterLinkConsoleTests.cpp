// The filter link's lines against a fake filter service on a manual clock: a missing socket said
// once while the client retries, the link coming up and dropping, and a socket nobody listens on.

#include "corvane/app/shell/FilterLinkConsole.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "XPCClientTestSupport.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(FilterLinkConsoleLines, NameEverySocket) {
  EXPECT_EQ(FilterLinkConsole::missingSocketLine({"/run/corvane/a.sock"}),
            "the filter's socket /run/corvane/a.sock does not exist (is the filter running?); retrying");
  EXPECT_EQ(FilterLinkConsole::unreachableLine({"/run/a.sock", "/run/b.sock"}),
            "could not connect to the filter at /run/a.sock or /run/b.sock; retrying");
  EXPECT_EQ(FilterLinkConsole::missingSocketLine({"/run/\x1b[2J.sock"}).find('\x1b'), std::string::npos);
}

struct FilterLinkConsoleTest : ::testing::Test {
  FilterLinkConsoleTest() {
    ::setenv("CORVANE_RUN_DIR", (folder.path() / "run").c_str(), 1);
    std::filesystem::create_directories(folder.path() / "run");
    XPCClient::Settings settings;
    settings.serviceNames = {testing::testService};
    settings.serverPolicy = IpcPeerPolicy{{::getuid()}, {}, false};
    client = std::make_unique<XPCClient>(settings, scheduler);
    console = std::make_unique<FilterLinkConsole>(client.get(), FilterLinkConsole::socketsOf(*client), scheduler,
                                                  [this](const std::string& line) { lines.push_back(line); });
  }
  ~FilterLinkConsoleTest() override {
    console.reset();
    client.reset();
  }

  bool pump(const std::function<bool()>& done) {
    return testing::eventually([&] {
      scheduler->runPending();
      return done();
    });
  }
  // Lets `seconds` pass a second at a time, each failed attempt handed over before the next.
  void wait(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      scheduler->advance(1s);
      ASSERT_TRUE(pump([&] { return client->isConnected() || client->isReconnectPending(); }));
    }
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
  ConnectionLog log;
  TrafficFeed feed;
  std::unique_ptr<XPCClient> client;
  std::vector<std::string> lines;
  std::unique_ptr<FilterLinkConsole> console;
};

TEST_F(FilterLinkConsoleTest, AMissingSocketIsSaidOnceThenTheLinkComingUpAndDroppingAndAStaleSocket) {
  const std::filesystem::path socket = paths::serviceSocket(testing::testService);
  EXPECT_EQ(FilterLinkConsole::socketsOf(*client), std::vector<std::filesystem::path>{socket});

  client->start();
  ASSERT_TRUE(pump([&] { return client->isReconnectPending(); }));
  EXPECT_TRUE(lines.empty());
  wait(10);
  ASSERT_EQ(lines, std::vector<std::string>{FilterLinkConsole::missingSocketLine({socket})}) << "said once";

  testing::FakeFilterServer server(testing::testService);
  ASSERT_TRUE(server.listen());
  for (int i = 0; i < 40 && !client->isConnected(); ++i) wait(1);
  ASSERT_TRUE(client->isConnected());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], FilterLinkConsole::connectedLine);

  // The filter goes away and leaves its socket behind (or something else in its place).
  server.stop();
  ASSERT_TRUE(pump([&] { return !client->isConnected(); }));
  if (!std::filesystem::exists(socket)) std::ofstream(socket) << "";
  wait(5);
  const std::vector<std::string> expected{FilterLinkConsole::missingSocketLine({socket}),
                                          FilterLinkConsole::connectedLine, FilterLinkConsole::lostLine,
                                          FilterLinkConsole::unreachableLine({socket})};
  EXPECT_EQ(lines, expected);
}

TEST_F(FilterLinkConsoleTest, AGoneConsoleLeavesNoTimer) {
  const std::size_t withConsole = scheduler->activeTimers();
  console.reset();
  EXPECT_EQ(scheduler->activeTimers(), withConsole - 1);
}

}  // namespace
}  // namespace corvane
