// The managed resolv.conf in a test folder: what is written, the backup that puts the exact bytes
// back, and the files it must leave alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/dnshelper/NetworkDNS.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

constexpr const char* note =
    "# Managed by Corvane: these DNS servers stand in for the nameserver lines until they are restored.\n";

struct RenderCase {
  const char* name;
  std::string original;
  std::vector<std::string> servers;
  std::string expected;
};

class ResolvConfRenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ResolvConfRenderTest, ReplacesOnlyTheNameserverLinesWhereTheFirstOneWas) {
  const RenderCase& c = GetParam();
  const std::string text = ResolvConfDNS::rendered(c.original, c.servers);
  EXPECT_EQ(text, c.expected);
  EXPECT_EQ(ResolvConfDNS::nameservers(text), c.servers);
  // Rendering the managed text again changes nothing: the note is not kept twice.
  EXPECT_EQ(ResolvConfDNS::rendered(text, c.servers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvConfRenderTest,
    ::testing::Values(
        RenderCase{"options_and_search_stay_in_place",
                   "# from dhcp\nsearch lan\nnameserver 192.168.1.1\n  nameserver\t10.0.0.1\noptions edns0\n",
                   {"127.0.0.1"},
                   std::string("# from dhcp\nsearch lan\n") + note + "nameserver 127.0.0.1\noptions edns0\n"},
        RenderCase{"no_nameserver_appends_and_ends_the_last_line",
                   "search lan",
                   {"1.1.1.1", "2606:4700:4700::1111"},
                   std::string("search lan\n") + note + "nameserver 1.1.1.1\nnameserver 2606:4700:4700::1111\n"},
        RenderCase{"commented_and_lookalike_lines_are_not_servers",
                   "#nameserver 9.9.9.9\nnameservers-of-mine x\nnameserver 8.8.8.8 # google\n",
                   {"9.9.9.9"},
                   std::string("#nameserver 9.9.9.9\nnameservers-of-mine x\n") + note + "nameserver 9.9.9.9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolvConfNameserversTest, ReadsAddressesWithoutTheirComments) {
  EXPECT_EQ(ResolvConfDNS::nameservers("nameserver 8.8.8.8 # google\n nameserver ::1;x\r\n#nameserver 1.1.1.1\n"),
            (std::vector<std::string>{"8.8.8.8", "::1"}));
}

class ResolvConfDNSTest : public ::testing::Test {
 protected:
  void SetUp() override { write(original); }
  void write(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
  std::string contents() const { return readFile(file).value_or("<unreadable>"); }

  const std::string original = "search lan\r\nnameserver 192.168.1.1\noptions edns0 trust-ad";
  testing::TempFolder folder;
  std::filesystem::path file = folder / "resolv.conf";
  std::filesystem::path backup = folder / "resolv.conf.corvane-backup";
  ResolvConfDNS dns{file, backup};
};

TEST_F(ResolvConfDNSTest, ChangesKeepTheFirstBytesAndTheEmptyListPutsThemBackExactly) {
  ::chmod(file.c_str(), 0640);
  EXPECT_TRUE(dns.currentServers("any").empty()) << "not managed yet: it has the system's own servers";

  ASSERT_TRUE(dns.setServers("any", {"127.0.0.1"}));
  EXPECT_EQ(dns.currentServers("any"), std::vector<std::string>{"127.0.0.1"});
  ASSERT_TRUE(dns.setServers("other", {"9.9.9.9", "149.112.112.112"}));
  EXPECT_EQ(ResolvConfDNS::nameservers(contents()), (std::vector<std::string>{"9.9.9.9", "149.112.112.112"}));
  EXPECT_NE(contents().find("options edns0 trust-ad"), std::string::npos);
  EXPECT_EQ(readFile(backup).value_or(""), original) << "the backup holds the bytes from before the first change";
  struct ::stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its mode";

  ASSERT_TRUE(dns.setServers("any", {}));
  EXPECT_EQ(contents(), original);
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_TRUE(dns.currentServers("any").empty());
  // Nothing to give back a second time.
  ASSERT_TRUE(dns.setServers("any", {}));
  EXPECT_EQ(contents(), original);
}

TEST_F(ResolvConfDNSTest, RefusesWhatItMustNotWriteAndLeavesTheFileAlone) {
  auto refused = dns.setServers("any", {"127.0.0.1", "127.0.0.1\nnameserver 6.6.6.6"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, NetworkDNSError::Kind::failed);
  EXPECT_EQ(refused.error().message, "The DNS server \"127.0.0.1\nnameserver 6.6.6.6\" is not an IP address.");
  EXPECT_EQ(contents(), original);
  EXPECT_FALSE(std::filesystem::exists(backup));

  // A link belongs to resolvconf or resolved: named, not followed.
  const std::filesystem::path target = folder / "stub-resolv.conf";
  std::filesystem::rename(file, target);
  std::filesystem::create_symlink(target, file);
  auto linked = dns.setServers("any", {"127.0.0.1"});
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, file.string() + " is a link to " + target.string() +
                                        ", kept by another program; its DNS servers were left as they are.");
  EXPECT_EQ(readFile(target).value_or(""), original);
  EXPECT_FALSE(std::filesystem::exists(backup));

  std::filesystem::remove(file);
  auto missing = dns.setServers("any", {"127.0.0.1"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "There is no " + file.string() + " to set the DNS servers in.");
}

TEST_F(ResolvConfDNSTest, AFailureMidwayThroughTheSetterPutsTheFileBackByteIdentical) {
  // One list for the whole machine: the first service changed the file, the second refuses.
  struct Refusing final : NetworkDNS {
    NetworkDNS& inner;
    explicit Refusing(NetworkDNS& dns) : inner(dns) {}
    std::vector<std::string> currentServers(std::string_view s) override { return inner.currentServers(s); }
    std::expected<void, NetworkDNSError> setServers(std::string_view s, const std::vector<std::string>& list) override {
      if (s == "wifi") return std::unexpected(NetworkDNSError{NetworkDNSError::Kind::failed, "wifi is down."});
      return inner.setServers(s, list);
    }
    void flushCaches() override {}
  } refusing(dns);
  auto failed = setDNSServers(refusing, {"127.0.0.1"}, {"wired", "wifi"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "wifi is down.");
  EXPECT_EQ(contents(), original);
  EXPECT_FALSE(std::filesystem::exists(backup));
}

}  // namespace
}  // namespace corvane
