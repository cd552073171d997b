// Link, address and route changes announced by the kernel inside a network namespace of the
// test's own, coalesced into one call per burst (root only).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "corvane/platform/interfaces/InterfaceEvents.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Waits until `done` holds; the limit only keeps a broken test from hanging.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(InterfaceEventsInNamespaces, ABurstOfChangesIsOneCallAndARemovalAnother) {
  if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  testing::LinkedNamespaces pair("10.203.29.1", "10.203.29.2");
  ASSERT_TRUE(pair.ok()) << pair.error();
  const auto result = pair.client.run([] {
    std::atomic<int> calls{0};
    std::string seen;
    {
      InterfaceEvents events([&] { ++calls; }, 200ms);
      if (!events.watching()) return std::string("not watching");
      // A tunnel coming up as a VPN brings it: a link, its address, its routes, in one go.
      const int made = std::system(
          "ip -batch - >/dev/null 2>&1 <<'EOF'\n"
          "tuntap add dev cvtun9 mode tun\n"
          "addr add 10.203.30.1 peer 10.203.30.2 dev cvtun9\n"
          "link set cvtun9 up\n"
          "route add 0.0.0.0/1 dev cvtun9\n"
          "route add 128.0.0.0/1 dev cvtun9\n"
          "EOF");
      if (made != 0) return std::string("ip failed");
      if (!eventually([&] { return calls.load() > 0; })) return std::string("no call");
      std::this_thread::sleep_for(400ms);  // longer than a coalescing period: any second call shows
      seen = std::to_string(calls.load());
      (void)std::system("ip link del cvtun9");
      if (!eventually([&] { return calls.load() > std::stoi(seen); })) return std::string("no call for the removal");
    }
    return seen;
  });
  ASSERT_TRUE(result.has_value());
  // Five changes from one command, one call (a machine slow enough to spread them may take two).
  EXPECT_TRUE(*result == "1" || *result == "2") << *result;
}

}  // namespace
}  // namespace corvane
