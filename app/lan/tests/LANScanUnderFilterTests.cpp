// The local network's scan while the installed filter judges this computer's connections, as root
// (the only test of this area that starts the filter):
// the client of a bridge of namespaces (a gateway answering PTR queries, five devices it never
// talked to) runs the filter, and the test, registered as the application, scans from there as the
// application does, holding the client group (the tests' group, root's). One scan lists the
// gateway first and every device, with makers and the gateway's name, and the filter asks
// nothing; a datagram of the same program elsewhere is asked about as before. Nothing reaches
// the machine's own network. The check-in's reply says whether the scan passes from the checking
// process.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FilterDaemonTestSupport.hpp"
#include "LANBridge.hpp"
#include "NetfilterDaemonTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/app/lan/LANDevice.hpp"
#include "corvane/app/lan/LANNetworkReader.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/shared/records/CrashWatch.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class LANScanUnderFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The filter takes this test for the application only as root's, from an identity manifest
    // root owns naming this program.
    if (auto why = testing::unlessRootOwnedProgram("the filter takes this test for the application only as root's"))
      GTEST_SKIP() << *why;
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    network.emplace();
    ASSERT_TRUE(network->ok()) << network->error();
    if (auto missing = testing::netfilterMissingIn(network->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    // `ip netns exec` hides the cgroup hierarchy from the filter: the kernel's record of the
    // senders watches a cgroup of the test's own, which the scan joins.
    cgroup.emplace(folder.path(), "lanscan");
    if (!cgroup->valid()) GTEST_SKIP() << "this machine has no cgroup v2 hierarchy to put the scan in";
    // On the queue alone: the record is loaded either way.
    daemon = std::make_unique<testing::FilterDaemon>(
        folder.path() / "filter",
        testing::FilterDaemon::Options{
            "netfilter",
            network->client.name(),
            {"CORVANE_FAST_PATH=off", "CORVANE_FAST_PATH_CGROUP=" + cgroup->seenByTheFilter().string()},
            CORVANE_INSTALLED_FILTER_EXECUTABLE});
    testing::declareApplication(*daemon);
    ASSERT_TRUE(daemon->waitForLog("filter started")) << daemon->log();
    ASSERT_TRUE(daemon->waitForLog("kernel connect record loaded")) << daemon->log();
    ASSERT_TRUE(testing::insideNamespace(network->client.name(), [&] {
      app.emplace(daemon->serviceSocket());
      return true;
    }));
    ASSERT_EQ(app->call("registerWithReply:"), json::Value(true));
  }

  void TearDown() override {
    app.reset();
    daemon.reset();
    network.reset();
    cgroup.reset();
  }

  testing::TempFolder folder;
  std::optional<testing::ClientCgroup> cgroup;
  std::optional<testing::LANBridge> network;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::optional<testing::AppClient> app;
};

TEST_F(LANScanUnderFilter, OneScanListsEveryDeviceWithNoPromptWhileTheFilterJudges) {
  auto responder = network->gateway.spawn(testing::answerPTRQueries);
  ASSERT_TRUE(responder.waitReady());
  // In a child that joined the cgroup (and the client's namespace), as the application's thread.
  const std::string procs = (cgroup->path() / "cgroup.procs").string();
  const std::optional<std::string> text = network->client.run([&procs] {
    const int joined = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
    if (joined < 0 || ::write(joined, "0", 1) != 1) return std::string("could not join the cgroup");
    ::close(joined);
    LANNetworkReaderSettings settings;
    settings.clock = std::make_shared<ManualClock>(Date{760000000});
    settings.names = std::make_shared<ReverseDNSCache>();
    std::ostringstream out;
    for (const LANScanResult& r : readLANNetwork(settings).results) {
      out << r.mac << " " << r.ip << " " << r.dnsName.value_or("-") << " " << r.isGateway << "\n";
    }
    return out.str();
  });
  responder.kill();
  ASSERT_TRUE(text.has_value());

  // Ordered as the Network section lists them.
  std::vector<LANDevice> devices;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    LANScanResult result;
    std::string name;
    fields >> result.mac >> result.ip >> name >> result.isGateway;
    ASSERT_TRUE(fields) << *text;
    if (name != "-") result.dnsName = name;
    devices.push_back(LANDevice::fromResult(result, Date{760000000}));
  }
  std::ranges::stable_sort(devices, LANDevice::listOrder);
  const auto makers = OUIDatabase::load();
  std::vector<std::string> rows;
  for (const LANDevice& device : devices) {
    const std::optional<std::string> maker = makers->vendor(device.mac);
    rows.push_back(device.ip + " " + device.dnsName.value_or("-") + (device.isGateway ? " gateway" : "") + " " +
                   (makers->size() == 0 ? "-" : maker.value_or("none")));
  }
  const bool withMakers = makers->size() != 0;
  const auto row = [&](const std::string& start, const char* maker) {
    return start + " " + (withMakers ? maker : "-");
  };
  EXPECT_EQ(rows, (std::vector<std::string>{
                      row("10.206.0.1 gateway-box gateway", "Cisco Systems, Inc"),
                      row("10.206.0.11 -", "Google, Inc."),
                      row("10.206.0.12 -", "Dell Inc."),
                      row("10.206.0.13 -", "Raspberry Pi Foundation"),
                      row("10.206.0.14 -", "Intel Corporate"),
                      row("10.206.0.15 -", "none"),
                  }))
      << daemon->log();
  EXPECT_EQ(app->count("promptRequest:"), 0u) << daemon->log();

  // The same program, the same group, another destination: judged, so asked about.
  ASSERT_TRUE(network->client.run([&procs] {
    const int joined = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
    if (joined < 0 || ::write(joined, "0", 1) != 1) return std::string("could not join the cgroup");
    ::close(joined);
    const FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(7);
    target.sin_addr.s_addr = htonl(0x0ACE000B);
    const bool sent =
        socket && ::sendto(socket.get(), "", 0, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    return std::string(sent ? "sent" : "not sent");
  }) == std::optional<std::string>("sent"));
  const std::optional<json::Value> asked = app->event("promptRequest:");
  ASSERT_TRUE(asked.has_value()) << daemon->log();
  const json::Result<PromptRequest> request = json::from<PromptRequest>((*asked)["args"][0]);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->event.remote.address, "10.206.0.11");
  EXPECT_EQ(request->event.remote.port, 7);
}

// The check-in's reply tells the application whether its scan passes from where it runs: yes for
// a process in the cgroup the kernel's record watches, no for one outside it (this test's own).
TEST_F(LANScanUnderFilter, TheCheckInSaysWhetherTheScanPassesFromTheCheckingProcess) {
  const json::Result<CrashWatchStatus> outside = json::from<CrashWatchStatus>(app->call("appCheckInWithReply:"));
  ASSERT_TRUE(outside.has_value()) << outside.error().message << daemon->log();
  EXPECT_EQ(outside->lanScanPasses, false);

  // One application instance answers for a user at a time: this test's own goes first, and the
  // filter lets the next one register once it has seen the first one's connection close.
  app.reset();
  const std::string procs = (cgroup->path() / "cgroup.procs").string();
  const std::filesystem::path socket = daemon->serviceSocket();
  const std::optional<std::string> inside = network->client.run([&procs, &socket] {
    const int joined = ::open(procs.c_str(), O_WRONLY | O_CLOEXEC);
    if (joined < 0 || ::write(joined, "0", 1) != 1) return std::string("could not join the cgroup");
    ::close(joined);
    std::optional<testing::AppClient> client;
    for (int attempt = 0; attempt < 200; ++attempt) {
      client.emplace(socket);
      if (client->call("registerWithReply:") == json::Value(true)) break;
      client.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!client) return std::string("not registered");
    const json::Result<CrashWatchStatus> status = json::from<CrashWatchStatus>(client->call("appCheckInWithReply:"));
    if (!status) return std::string("no status");
    return std::string(!status->lanScanPasses ? "absent" : *status->lanScanPasses ? "yes" : "no");
  });
  EXPECT_EQ(inside, std::optional<std::string>("yes")) << daemon->log();
}

}  // namespace
}  // namespace corvane
