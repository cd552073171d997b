// The tracker blocker end to end, as root, with the installed filter on the netfilter host in a
// client namespace: the application (offscreen, its real link to the filter) installs the module,
// its blocklist centre downloads a signed list over verified HTTPS from a feed server on the
// client namespace's loopback, checks and compiles it and hands the index to the filter. curl in
// the client namespace looks names up at a test DNS server in the server namespace; a listed
// domain's connection (a name below it) is refused by the filter's blocklist gate although its
// server listens, and an unlisted one is served. Nothing reaches the machine's own network.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ApplicationEnvironment.hpp"
#include "ApplicationFilter.hpp"
#include "FeedSigning.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "TestDNSServer.hpp"
#include "corvane/app/shell/CorvaneApp.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* clientAddress = "10.238.0.1";
// The listed domain's server.
constexpr const char* listedAddress = "10.238.0.2";
// The unlisted domain's server, and the DNS server's own address, in the same namespace.
constexpr const char* unlistedAddress = "10.238.0.4";
constexpr const char* resolverAddress = "10.238.0.3";
constexpr std::uint16_t webPort = 8080;
// Listed as "ads.example.org": the list covers the names below it.
constexpr const char* listedName = "pixel.ads.example.org";
constexpr const char* unlistedName = "news.example.org";
constexpr const char* curl = "/usr/bin/curl";

class BlocklistEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    if (!fs::exists(curl)) GTEST_SKIP() << "curl is not installed";
    const testing::TestAuthority made(authority);
    ASSERT_TRUE(fs::exists(made.leaf)) << "the openssl tool could not make a test CA";

    namespaces.emplace(clientAddress, listedAddress);
    ASSERT_TRUE(namespaces->ok()) << namespaces->error();
    if (auto missing = testing::netfilterMissingIn(namespaces->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    // `ip netns exec` puts this file over /etc/resolv.conf for everything run in the namespace.
    netnsEtc = fs::path("/etc/netns") / namespaces->client.name();
    fs::create_directories(netnsEtc);
    std::ofstream(netnsEtc / "resolv.conf") << "nameserver " << resolverAddress << "\noptions timeout:2 attempts:1\n";
    for (const char* address : {resolverAddress, unlistedAddress}) {
      const std::string added =
          namespaces->server.shell(std::string("ip addr add ") + address + "/24 dev cvveth && echo added");
      ASSERT_NE(added.find("added"), std::string::npos) << added;
    }
    names.emplace(namespaces->server.name(), resolverAddress,
                  std::map<std::string, std::string>{{listedName, listedAddress}, {unlistedName, unlistedAddress}});
    ASSERT_TRUE(names->ok()) << "the test DNS server could not bind in its namespace";
    listedServer.emplace(namespaces->server.name(), listedAddress, webPort);
    unlistedServer.emplace(namespaces->server.name(), unlistedAddress, webPort);
    ASSERT_TRUE(listedServer->ok() && unlistedServer->ok()) << "the web servers could not listen in their namespace";

    daemon = testing::startFilterForApplication(
        folder.path() / "filter", testing::FilterDaemon::Options{
                                      "netfilter", namespaces->client.name(), {}, CORVANE_INSTALLED_FILTER_EXECUTABLE});
    ASSERT_NE(daemon, nullptr);
    ASSERT_TRUE(daemon->waitForLog("filter started")) << daemon->log();

    // The filter finds the other end of its service's connections in its own namespace, and the
    // feed server listens on that namespace's loopback: both are made from this thread in there.
    inNamespace.emplace(namespaces->client.name());
    ASSERT_TRUE(inNamespace->entered());
    const std::string list = "# test trackers\n0.0.0.0 ads.example.org\n0.0.0.0 Beacon.Example.Net\n";
    const std::string manifest = R"({"kind":"blocklist","format":1,"version":"2026.12.29","lists":[)"
                                 R"({"id":"trackers","file":"trackers-2026.txt","sha256":")" +
                                 sha256Hex(Sha256::of(std::string_view(list))) + R"("}]})";
    feed.emplace((authority / "leaf.pem").string(), (authority / "leaf.key").string(),
                 std::map<std::string, testing::LoopbackHttpServer::Response>{
                     {"/feed/manifest.json", {manifest}},
                     {"/feed/manifest.json.sig", {signer.sign(manifest) + "\n"}},
                     {"/feed/trackers-2026.txt", {list}}});
    // The package's feed key: a root-owned file nobody else may write.
    const fs::path keyFile = folder.path() / "blocklist-feed.pub";
    std::ofstream(keyFile) << signer.publicKey() << "\n";
    ::chmod(keyFile.c_str(), 0644);
    setSetting("CORVANE_BLOCKLIST_FEED_URLS", feed->url("/feed/"));
    setSetting("CORVANE_BLOCKLIST_UPSTREAM_TRACKERS", feed->url("/upstream/hosts"));
    setSetting("CORVANE_BLOCKLIST_FEED_KEY_FILE", keyFile.string());
    setSetting("CORVANE_BLOCKLIST_CA_FILE", (authority / "ca.pem").string());

    app = std::make_unique<CorvaneApp>(testing::applicationEnvironment(folder.path(), mainThread));
    AppModel& model = app->model();
    ASSERT_TRUE(until([&] {
      return model.centres().client()->isConnected() && model.centres().rules().hasFilterSettings();
    })) << daemon->log();
    // Unknown connections pass (the feed's download among them), so only the list refuses.
    FilterSettings settings = model.centres().rules().settings();
    settings.defaultVerdict = Verdict::allow;
    model.centres().rules().updateSettings(settings);
    ASSERT_TRUE(until([&] { return storedSettingsHold(R"("defaultVerdict":"allow")"); }))
        << testing::fileText(daemon->group / "settings.json");
  }

  void TearDown() override {
    if (app) app->model().centres().quit(CrashGuard::QuitRequest::ownQuit);
    app.reset();
    feed.reset();
    inNamespace.reset();
    daemon.reset();
    listedServer.reset();
    unlistedServer.reset();
    names.reset();
    if (!netnsEtc.empty()) fs::remove_all(netnsEtc);
    namespaces.reset();
    for (const std::string& name : settingsSet) ::unsetenv(name.c_str());
  }

  void setSetting(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    settingsSet.push_back(name);
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testing::processEventsUntil(done, limit);
  }

  bool storedSettingsHold(const std::string& field) const {
    std::string stored = testing::fileText(daemon->group / "settings.json");
    std::erase_if(stored, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    return stored.find(field) != std::string::npos;
  }

  // What curl printed for the name from the client namespace: the address it connected to and
  // its exit code. The servers only count, so it stops a second after connecting.
  std::string curlFrom(const std::string& name) {
    return namespaces->client.shell(std::string(curl) +
                                    " -s -o /dev/null --connect-timeout 5 --max-time 1 -w %{remote_ip} http://" + name +
                                    ":" + std::to_string(webPort) + "/; echo \" exit $?\"");
  }

  static std::string addressIn(const std::string& printed) { return printed.substr(0, printed.find(' ')); }

  // The newest flow the application heard of for `host` with `verdict`.
  std::optional<FlowEvent> reportedFlow(const std::string& host, Verdict verdict) {
    std::optional<FlowEvent> found;
    until([&] {
      for (const FlowEvent& flow : app->model().centres().connectionLog().events()) {
        if (flow.remote.hostname == host && flow.verdict == verdict) found = flow;
      }
      return found.has_value();
    });
    return found;
  }

  testing::TempFolder folder;
  fs::path authority = folder.path() / "authority";
  testing::FeedSigner signer;
  std::optional<testing::LinkedNamespaces> namespaces;
  fs::path netnsEtc;
  std::optional<testing::TestDNSServer> names;
  std::optional<testing::CountingServer> listedServer;
  std::optional<testing::CountingServer> unlistedServer;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::optional<testing::ThreadInNamespace> inNamespace;
  std::optional<testing::LoopbackHttpServer> feed;
  std::vector<std::string> settingsSet;
  std::shared_ptr<MainThreadScheduler> mainThread = std::make_shared<MainThreadScheduler>();
  std::unique_ptr<CorvaneApp> app;
};

TEST_F(BlocklistEndToEnd, AListInstalledThroughTheCentreMakesTheFilterRefuseListedNamesAndServeTheRest) {
  // Before the module: the listed name's server is reachable.
  const std::string before = curlFrom(listedName);
  EXPECT_EQ(addressIn(before), listedAddress) << before;
  EXPECT_GE(listedServer->acceptedOnce(1), 1u) << before;

  ModuleManager& modules = app->model().centres().modules();
  modules.install(ModuleID::trackerBlocker);
  BlocklistCenter& center = modules.blocklist();
  ASSERT_TRUE(center.hasStore()) << "the installed application keeps its lists in a folder of its own";
  // Downloaded, verified and installed from the feed, then compiled with the seed...
  ASSERT_TRUE(until([&] {
    // The seed's names and the list's two, all in one index.
    const std::int64_t expected = static_cast<std::int64_t>(BlocklistSource::trackers().seed.size()) + 2;
    return !center.rows().empty() && center.rows().front().version != "" && center.mergedCount() == expected &&
           center.mergedIndex().has_value() && center.mergedIndex()->hashCount == expected;
  })) << center.lastError().value_or("no error")
      << "\n"
      << daemon->log();
  EXPECT_EQ(center.lastError(), std::nullopt);
  // ... and mapped by the filter, which blocks trackers now.
  const std::string mapped = "blocklist index mapped, " + std::to_string(center.mergedCount()) + " hashes";
  ASSERT_TRUE(daemon->waitForLog(mapped)) << daemon->log();
  ASSERT_TRUE(until([&] { return storedSettingsHold(R"("blockTrackers":true)"); }))
      << testing::fileText(daemon->group / "settings.json");

  // A name below a listed domain: refused by the filter, though its server listens.
  const std::uint64_t listedBefore = listedServer->accepted();
  const std::string refused = curlFrom(listedName);
  EXPECT_NE(refused.find("exit 7"), std::string::npos) << refused << "\n" << daemon->log();
  EXPECT_EQ(listedServer->accepted(), listedBefore) << "the refused connection never reached its server";
  const auto denied = reportedFlow(listedName, Verdict::deny);
  ASSERT_TRUE(denied.has_value()) << "the application hears of the refused connection";
  EXPECT_EQ(denied->app.path, curl);
  EXPECT_EQ(denied->remote.address, listedAddress);

  // An unlisted name: served.
  const std::string served = curlFrom(unlistedName);
  EXPECT_EQ(addressIn(served), unlistedAddress) << served;
  EXPECT_GE(unlistedServer->acceptedOnce(1), 1u) << served;
  EXPECT_EQ(served.find("exit 7"), std::string::npos) << served;
  EXPECT_TRUE(reportedFlow(unlistedName, Verdict::allow).has_value());
}

}  // namespace
}  // namespace corvane
