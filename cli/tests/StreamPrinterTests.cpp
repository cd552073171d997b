#include "corvane/cli/StreamPrinter.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "MonitorFixtures.hpp"

namespace corvane {
namespace {

using monitortest::FlowShape;

// 09:15:02 UTC on some day.
constexpr double morning = 1766016000.0 + 9 * 3600 + 15 * 60 + 2;

class StreamPrinterTest : public ::testing::Test {
 private:
  testing::EnvironmentGuard zone_{"TZ", "UTC"};
};

FlowShape at(double unixSeconds, FlowShape shape) {
  shape.date = Date::fromUnix(unixSeconds).sinceReference;
  return shape;
}

TEST_F(StreamPrinterTest, WritesOneFixedLinePerFlow) {
  struct Case {
    FlowShape shape;
    std::string line;
  };
  const Case cases[] = {
      {at(morning, {.path = "/usr/bin/curl", .address = "203.0.113.7", .port = 443}),
       "09:15:02 allow out tcp curl 203.0.113.7:443\n"},
      {at(morning + 1, {.path = "/usr/sbin/backupd",
                        .address = "198.51.100.20",
                        .port = 53,
                        .verdict = Verdict::deny,
                        .transport = TransportProtocol::udp,
                        .parentPath = "/bin/bash"}),
       "09:15:03 deny  out udp backupd 198.51.100.20:53 parent=bash\n"},
      {at(morning + 2, {.path = "/usr/sbin/sshd",
                        .address = "192.0.2.15",
                        .port = 22,
                        .verdict = Verdict::ask,
                        .direction = FlowDirection::inbound}),
       "09:15:04 ask   in  tcp sshd 192.0.2.15:22\n"},
      // The host name wins over the address; a bundle shows its name without ".app".
      {at(morning, {.path = "/Applications/Example.app",
                    .address = "192.0.2.1",
                    .port = 80,
                    .hostname = "example.org",
                    .transport = TransportProtocol::other}),
       "09:15:02 allow out other Example example.org:80\n"},
      // Names from the network or from programs cannot steer the terminal.
      {at(morning, {.path = "/tmp/evil\x1b[2J", .address = "192.0.2.1", .port = 80, .hostname = "a\x1b]0;x\x07.org"}),
       // A program's name is escaped as every view shows names (code points); a host as bytes.
       "09:15:02 allow out tcp evil\\u001B[2J a\\x1b]0;x\\x07.org:80\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streamLine(monitortest::flow(c.shape), false), c.line);
  }
}

TEST_F(StreamPrinterTest, ColoursTheLineByVerdict) {
  struct Case {
    Verdict verdict;
    std::string colour;
  };
  const Case cases[] = {{Verdict::allow, "75"}, {Verdict::deny, "203"}, {Verdict::ask, "214"}};
  for (const Case& c : cases) {
    FlowShape shape = at(morning, {.address = "203.0.113.7", .verdict = c.verdict});
    const std::string plain = streamLine(monitortest::flow(shape), false);
    const std::string coloured = streamLine(monitortest::flow(shape), true);
    EXPECT_EQ(coloured, "\x1b[38;5;" + c.colour + "m" + plain.substr(0, plain.size() - 1) + "\x1b[0m\n");
  }
}

}  // namespace
}  // namespace corvane
