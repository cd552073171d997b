// The throttle centre over real IPC with the real throttle daemon, in two network namespaces: a
// limit set on a copy of curl holds its next download to the rate once its first flow taught the
// centre the endpoint, another program's server stays unshaped, removing the limit lifts it, and a
// stopped or silent daemon gives its sentence in time. The flows are handed to the centre as the
// application's flow intake hands the filter's. Root only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "FakeHelperRegistration.hpp"
#include "QtTestSupport.hpp"
#include "corvane/app/throttle/ThrottleCenter.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/testsupport/ShapingNamespaces.hpp"

namespace corvane {
namespace {

constexpr std::int64_t limit = 8'000'000;
constexpr std::size_t megabytes8 = 8'000'000;

class ThrottleCenterShaping : public ShapingNamespaces {
 protected:
  void SetUp() override {
    ShapingNamespaces::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    startDaemon();
    if (HasFatalFailure()) return;
    curlCopy = folder / "curl-copy";
    std::filesystem::copy_file("/usr/bin/curl", curlCopy);
    // The application's side lives in the client's namespace, as the daemon expects its peer.
    home = FileDescriptor(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    const FileDescriptor there(::open(("/run/netns/" + client).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(home && there && ::setns(there.get(), CLONE_NEWNET) == 0);
    entered = true;
  }
  void TearDown() override {
    centre.reset();
    if (entered) {
      EXPECT_EQ(::setns(home.get(), CLONE_NEWNET), 0);
    }
    ShapingNamespaces::TearDown();
  }

  void makeCentre(std::chrono::nanoseconds answerTimeLimit = std::chrono::seconds(30)) {
    ThrottleCenter::Setup setup;
    setup.clock = std::make_shared<SystemClock>();
    setup.store = ThrottleConfigStore(folder / "throttle.json", setup.clock);
    setup.helper.registration = std::make_shared<testing::FakeRegistration>(HelperRegistration::Status::enabled);
    setup.helper.socketPath = folder / "run" / "quillot.corvane.throttle.sock";
    setup.helper.serverPolicy = IpcPeerPolicy::rootServer(CORVANE_THROTTLE_EXECUTABLE);
    setup.helper.answerTimeLimit = answerTimeLimit;
    centre = std::make_unique<ThrottleCenter>(std::move(setup));
    centre->setActive(true);
  }
  // A flow of `program` to the server's port, as the filter reports it.
  FlowEvent flowOf(const std::filesystem::path& program, std::uint16_t port) const {
    FlowEvent flow;
    flow.id = Uuid::random();
    flow.app = AppIdentity{std::nullopt, std::nullopt, program.string(), std::nullopt};
    flow.remote.address = "10.77.0.2";
    flow.remote.port = port;
    flow.direction = FlowDirection::outbound;
    return flow;
  }
  // Waits for the plan in force to carry `pipes` program targets.
  bool appPipesAre(std::int64_t pipes) {
    return testing::processEventsUntil(
        [&] { return centre->status() && centre->status()->appPipes == pipes && !centre->helper().isWorking(); },
        std::chrono::seconds(10));
  }

  std::filesystem::path curlCopy;
  FileDescriptor home;
  bool entered = false;
  std::unique_ptr<ThrottleCenter> centre;
};

TEST_F(ThrottleCenterShaping, ALimitOnACopyOfCurlHoldsItsNextDownloadAndRemovingItLiftsIt) {
  makeCentre();
  centre->setLimit(curlCopy.string(), "curl-copy", limit);
  ASSERT_TRUE(appPipesAre(0)) << "no endpoint yet, so no target";

  // The first download is the flow that teaches the endpoint; the plan follows a second later.
  transfer("10.77.0.2", 8081, 100'000, false, curlCopy.string());
  centre->observeFlow(flowOf(curlCopy, 8081));
  ASSERT_TRUE(appPipesAre(1));
  EXPECT_EQ(centre->message(), std::nullopt);

  const double shaped = transfer("10.77.0.2", 8081, megabytes8, false, curlCopy.string());
  EXPECT_NEAR(shaped, limit, limit * 0.1) << "8 MB in 8 s, within 10%";
  centre->observeFlow(flowOf("/usr/bin/curl", 8082));
  const double other = transfer("10.77.0.2", 8082, megabytes8, false);
  EXPECT_GT(other, 5 * shaped) << "another program's server is not limited";

  centre->removeLimit(curlCopy.string());
  ASSERT_TRUE(testing::processEventsUntil([&] { return !centre->helper().isWorking(); }));
  ASSERT_TRUE(appPipesAre(0));
  EXPECT_FALSE(centre->status()->shaping);
  EXPECT_GT(transfer("10.77.0.2", 8081, megabytes8, false, curlCopy.string()), 5 * shaped);
}

TEST_F(ThrottleCenterShaping, AStoppedOrSilentDaemonGivesItsSentenceInTime) {
  makeCentre(std::chrono::seconds(2));
  ASSERT_TRUE(appPipesAre(0));

  ::kill(daemon, SIGSTOP);  // silent: takes the request and never answers
  centre->setCapEnabled(true);
  centre->setCapRate(16'000'000);
  ASSERT_TRUE(testing::processEventsUntil([&] { return centre->message().has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ(centre->message(), "The shaper daemon did not answer.");
  ASSERT_TRUE(testing::processEventsUntil([&] { return !centre->helper().isWorking(); }, std::chrono::seconds(10)));

  ::kill(daemon, SIGCONT);
  stopDaemon(SIGKILL);  // stopped: nothing listens any more
  centre->setCapRate(8'000'000);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !centre->helper().isWorking(); }, std::chrono::seconds(10)));
  EXPECT_EQ(centre->message(), "The shaper daemon did not answer.");
  EXPECT_EQ(centre->status(), std::nullopt);
}

}  // namespace
}  // namespace corvane
