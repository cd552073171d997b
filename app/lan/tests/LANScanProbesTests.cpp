// The scan's probes on a bridge of namespaces, as root: where the filter cannot let them pass
// unasked the reading sends nothing (no datagram to a device, no name query to the gateway) and
// lists only what the kernel's neighbour table already holds; where it can, the same reading
// sweeps every device and asks the gateway for names.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "LANBridge.hpp"
#include "corvane/app/lan/LANNetworkReader.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

// Counts the datagrams that reach the discard port until none came for two seconds.
std::string countDiscardDatagrams() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(9);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return "bind failed";
  testing::NamespaceChild::signalReady();
  int received = 0;
  pollfd wait{socket, POLLIN, 0};
  while (::poll(&wait, 1, 2000) > 0) {
    char byte = 0;
    if (::recv(socket, &byte, sizeof byte, 0) >= 0) ++received;
  }
  return std::to_string(received);
}

class LANScanProbes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    network.emplace();
    ASSERT_TRUE(network->ok()) << network->error();
  }

  // One reading in the client's namespace: its peer count, and the datagrams the first device
  // received meanwhile.
  struct Outcome {
    std::string peers, datagrams;
  };
  Outcome read(bool probe) {
    auto listener = network->devices[0].spawn(countDiscardDatagrams);
    auto responder = network->gateway.spawn(testing::answerPTRQueries);
    EXPECT_TRUE(listener.waitReady());
    EXPECT_TRUE(responder.waitReady());
    const std::optional<std::string> peers = network->client.run([probe] {
      LANNetworkReaderSettings settings;
      settings.clock = std::make_shared<ManualClock>(Date{760000000});
      settings.names = std::make_shared<ReverseDNSCache>();
      settings.probe = probe;
      return std::to_string(readLANNetwork(settings).results.size());
    });
    Outcome outcome{peers.value_or("none"), listener.wait().value_or("none")};
    responder.kill();
    return outcome;
  }

  std::optional<testing::LANBridge> network;
};

TEST_F(LANScanProbes, WithoutTheFiltersPassTheReadingSendsNothingAndListsWhatTheKernelKnows) {
  const Outcome withheld = read(false);
  EXPECT_EQ(withheld.datagrams, "0") << "no probe reached a device";
  EXPECT_EQ(withheld.peers, "0") << "the client never talked to its neighbours, so the table holds none";

  const Outcome sent = read(true);
  EXPECT_EQ(sent.datagrams, "1") << "the same reading with the filter's pass probes every device once";
  EXPECT_EQ(sent.peers, "6") << "the gateway and the five devices";
}

}  // namespace
}  // namespace corvane
