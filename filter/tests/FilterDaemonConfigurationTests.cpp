// The filter executable on the stand-in host following its content-filter configuration: a
// disabled file stops it judging (its control socket closes, the run marker records a clean
// stop, the service stays up), an enabled one starts it judging again on a fresh host.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Eventually.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::FilterDaemon;

NewFlow tcpFlow() { return testing::tcpFlow("203.0.113.9", 443); }

// Written aside and moved in, as root writes it.
void writeConfiguration(const FilterDaemon& daemon, bool enabled) {
  const fs::path aside = daemon.etc / ".content-filter.json.new";
  std::ofstream(aside) << R"({"enabled": )" << (enabled ? "true" : "false")
                       << R"(, "filterSockets": true, "description": "Corvane"})";
  ::chmod(aside.c_str(), 0644);
  fs::rename(aside, contentfilterfile::path(daemon.etc));
}

// The daemon looks at its configuration every 2 seconds.
constexpr std::chrono::milliseconds configurationPoll{20};

TEST(FilterDaemonConfigurationTest, ADisabledConfigurationStopsJudgingAndAnEnabledOneResumesIt) {
  testing::TempFolder folder;
  FilterDaemon daemon(folder.path());
  ASSERT_GT(daemon.pid, 0);
  std::unique_ptr<FilterHostControlClient> control = daemon.control();
  ASSERT_NE(control, nullptr);
  // No rule and nobody to ask: judged and denied.
  auto judged = control->newFlowOfProcess(tcpFlow(), ::getpid());
  ASSERT_TRUE(judged.has_value()) << judged.error().message;
  EXPECT_EQ(judged->verdict, NewFlowVerdict::drop());

  writeConfiguration(daemon, false);
  const fs::path socket = daemon.run / "filter-host.sock";
  ASSERT_TRUE(testing::eventually(
      [&] { return daemon.log().find("content filter turned off by its configuration") != std::string::npos; },
      configurationPoll))
      << daemon.log();
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_FALSE(control->newFlowOfProcess(tcpFlow(), ::getpid()).has_value());
  EXPECT_FALSE(FilterHostControlClient::connectAt(socket).has_value());
  ASSERT_TRUE(daemon.marker().has_value());
  EXPECT_FALSE(daemon.marker()->running);
  // The service for the application stays up while the filter is off.
  EXPECT_TRUE(daemon.waitForService());

  writeConfiguration(daemon, true);
  control = daemon.control();
  ASSERT_NE(control, nullptr) << daemon.log();
  auto again = control->newFlowOfProcess(tcpFlow(), ::getpid());
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(again->verdict, NewFlowVerdict::drop());
  EXPECT_TRUE(testing::eventually(
      [&] { return daemon.log().find("content filter turned on by its configuration") != std::string::npos; },
      configurationPoll))
      << daemon.log();
  ASSERT_TRUE(daemon.marker().has_value());
  EXPECT_TRUE(daemon.marker()->running);

  EXPECT_EQ(daemon.terminate(), 0);
  EXPECT_FALSE(daemon.marker()->running);
}

}  // namespace
}  // namespace corvane
