// The DNS helper's own destinations come from its state file only while root alone could have
// written it: the servers it applied, and while those are the local resolver, the watchdog's
// fallback and the local resolver it probes.

#include "corvane/filter/DNSHelperDestinations.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class DNSHelperDestinationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("the state file counts only as root's")) GTEST_SKIP() << *why;
    ::chmod(folder_.path().c_str(), 0711);
  }

  fs::path stateWith(const DNSApplyRequest& applied) {
    DNSHelperState state;
    state.applied = applied;
    std::ofstream(file_) << json::toText(state).value();
    ::chmod(file_.c_str(), 0600);
    return file_;
  }

  testing::TempFolder folder_;
  fs::path file_ = folder_.path() / "dns-state.json";
};

TEST_F(DNSHelperDestinationsTest, AreTheAppliedServersInCanonicalForm) {
  EXPECT_EQ(dnsHelperDestinations(stateWith({{"1"}, {"192.0.2.53", "2001:DB8:0::53"}, {}})),
            (std::set<std::string>{"192.0.2.53", "2001:db8::53"}));
}

TEST_F(DNSHelperDestinationsTest, TheLocalResolverBringsItsProbeAndTheWatchdogsFallback) {
  WatchdogSettings watchdog;
  watchdog.fallback = ResolverPreset::cloudflare;
  std::set<std::string> expected{"127.0.0.1"};
  for (const std::string& server : presetServers(ResolverPreset::cloudflare)) expected.insert(server);
  EXPECT_EQ(dnsHelperDestinations(stateWith({{"1"}, {"127.0.0.1"}, watchdog})), expected);
  watchdog.autoFallback = false;
  EXPECT_EQ(dnsHelperDestinations(stateWith({{"1"}, {"127.0.0.1"}, watchdog})), std::set<std::string>{"127.0.0.1"});
}

TEST_F(DNSHelperDestinationsTest, NoneUnlessRootAloneCouldHaveWrittenIt) {
  const DNSApplyRequest applied{{"1"}, {"192.0.2.53"}, {}};
  ASSERT_FALSE(dnsHelperDestinations(stateWith(applied)).empty());

  ::chmod(stateWith(applied).c_str(), 0620);
  EXPECT_TRUE(dnsHelperDestinations(file_).empty()) << "writable by its group";
  ASSERT_EQ(::chown(stateWith(applied).c_str(), 12345, 12345), 0);
  EXPECT_TRUE(dnsHelperDestinations(file_).empty()) << "another user's";
  fs::remove(file_);

  const fs::path elsewhere = folder_.path() / "elsewhere.json";
  fs::rename(stateWith(applied), elsewhere);
  fs::create_symlink(elsewhere, file_);
  EXPECT_TRUE(dnsHelperDestinations(file_).empty()) << "a link";
  fs::remove(file_);

  stateWith(applied);
  ::chmod(folder_.path().c_str(), 0733);
  EXPECT_TRUE(dnsHelperDestinations(file_).empty()) << "in a folder others may write to";
  ::chmod(folder_.path().c_str(), 0711);

  std::ofstream(file_, std::ios::trunc) << "{not json";
  EXPECT_TRUE(dnsHelperDestinations(file_).empty()) << "unreadable";
  fs::remove(file_);
  EXPECT_TRUE(dnsHelperDestinations(file_).empty()) << "missing";
}

}  // namespace
}  // namespace corvane
