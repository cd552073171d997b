// The DNS centre against the installed filter on the netfilter host: curl runs in a client
// namespace whose resolv.conf (through /etc/netns) names a test DNS server in the server
// namespace, the filter reads the lookups off the wire, and the centre, linked to the filter as
// the application links it, logs them. A program reaching port 853 of a listed encrypted-DNS name
// (answered with the server namespace's own address) shows as a bypass, and blocking it leaves a
// deny rule the filter enforces. Root only; nothing reaches the machine's own network.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NamespacedFilterTest.hpp"
#include "TestDNSServer.hpp"
#include "corvane/app/dns/DNSCenter.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* clientAddress = "10.236.0.1";
constexpr const char* serverAddress = "10.236.0.2";
// The DNS server's own address in the server namespace, which no name resolves to.
constexpr const char* resolverAddress = "10.236.0.3";
constexpr std::uint16_t webPort = 8080;
constexpr const char* webName = "files.example.net";
constexpr const char* missingName = "missing.example.net";
// On the log's list of public encrypted-DNS services; here it is the server namespace.
constexpr const char* encryptedName = "dns.quad9.net";

class DNSEndToEnd : public testing::NamespacedFilterTest {
 protected:
  void SetUp() override {
    makeNamespaces({clientAddress, serverAddress, resolverAddress, {}, "options timeout:2 attempts:1\n"});
    if (!ready()) return;
    dns.emplace(namespaces->server.name(), resolverAddress,
                std::map<std::string, std::string>{{webName, serverAddress}, {encryptedName, serverAddress}});
    ASSERT_TRUE(dns->ok()) << "the test DNS server could not bind in its namespace";
    web.emplace(namespaces->server.name(), serverAddress, webPort);
    encrypted.emplace(namespaces->server.name(), serverAddress, 853);
    ASSERT_TRUE(web->ok() && encrypted->ok()) << "the test servers could not listen in their namespace";
    startFilterAndLink();
    if (!ready()) return;

    DNSCenter::Setup setup;
    setup.rules = &rules->rulesState();
    setup.defaults = defaults;
    setup.hostsFile = folder.path() / "hosts";
    setup.backupsFolder = folder.path() / "hosts-backups";
    setup.systemResolverExecutable = "/usr/lib/systemd/systemd-resolved";
    setup.clock = clock;
    center = std::make_unique<DNSCenter>(std::move(setup));
    // As the module manager passes them on.
    QObject::connect(client.get(), &XPCClient::flowReceived, center.get(), [this](const FlowEvent& flow) {
      flows.push_back(flow);
      center->observeFlow(flow);
    });
    QObject::connect(client.get(), &XPCClient::dnsReceived, center.get(),
                     [this](const DNSActivity& activity) { center->recordActivity(activity); });
    center->setActive(true);
    ASSERT_TRUE(center->isActive());
    connect();
  }

  void TearDown() override {
    center.reset();
    NamespacedFilterTest::TearDown();
  }

  // What curl printed for `url` from the client namespace: the address it connected to and its
  // exit code. Its answer never comes (the servers only count), so it stops after a second.
  std::string curlFrom(const std::string& url) {
    return namespaces->client.shell(std::string(curl) +
                                    " -s -o /dev/null --connect-timeout 5 --max-time 1 -w %{remote_ip} " + url +
                                    "; echo \" exit $?\"");
  }

  // The newest row of the log for `name` that `done` accepts, once the filter's events arrived.
  std::optional<DNSQueryRecord> row(const std::string& name, const std::function<bool(const DNSQueryRecord&)>& done,
                                    std::chrono::milliseconds limit = 20s) {
    std::optional<DNSQueryRecord> found;
    until(
        [&] {
          for (const DNSQueryRecord& record : center->log().records()) {
            if (record.name == name && done(record)) {
              found = record;
              return true;
            }
          }
          return false;
        },
        limit);
    return found;
  }

  // Runs curl once for `url` and waits for the log's row for `name` that `done` accepts: every
  // lookup's answer is read, even one that comes as the query is let through. What curl printed
  // goes to `printed`.
  std::optional<DNSQueryRecord> lookedUp(const std::string& url, const std::string& name,
                                         const std::function<bool(const DNSQueryRecord&)>& done, std::string& printed) {
    printed = curlFrom(url);
    return row(name, done, 5s);
  }

  std::optional<testing::TestDNSServer> dns;
  std::optional<testing::CountingServer> web;
  std::optional<testing::CountingServer> encrypted;
  std::unique_ptr<DNSCenter> center;
  // The flows the filter reported, for the failure messages.
  std::vector<FlowEvent> flows;

  std::string reported() const {
    std::string text = "flows:";
    for (const FlowEvent& flow : flows) {
      text += "\n  " + flow.app.path + " -> " + flow.remote.hostname.value_or("(no name)") + " " + flow.remote.address +
              ":" + std::to_string(flow.remote.port);
    }
    text += "\nlog:";
    for (const DNSQueryRecord& record : center->log().records()) {
      text += "\n  " + record.name + " " + record.type + " " + record.resolver;
    }
    return text;
  }
};

bool isCurl(const AppIdentity& app) { return app.path == testing::NamespacedFilterTest::curl; }

TEST_F(DNSEndToEnd, CurlsLookupIsLoggedWithItsAnswerResolverAndLatencyAndAMissingNameAsNoSuchName) {
  std::string connected;
  const auto lookup = lookedUp(
      std::string("http://") + webName + ":" + std::to_string(webPort) + "/", webName,
      [](const DNSQueryRecord& record) { return record.type == "A"; }, connected);
  EXPECT_EQ(connected.substr(0, connected.find(' ')), serverAddress) << connected;
  EXPECT_GE(web->acceptedOnce(1), 1u) << connected;
  ASSERT_TRUE(lookup.has_value()) << reported();
  EXPECT_EQ(lookup->result.kind, DNSQueryRecord::Result::Kind::answered);
  EXPECT_EQ(lookup->answers, std::vector<std::string>{serverAddress});
  EXPECT_EQ(lookup->resolver, resolverAddress);
  ASSERT_TRUE(lookup->latency.has_value());
  EXPECT_GE(*lookup->latency, 0.0);
  EXPECT_LT(*lookup->latency, DNSActivity::longestLatency);
  EXPECT_TRUE(isCurl(lookup->carrier)) << lookup->carrier.path;
  ASSERT_FALSE(lookup->apps.empty());
  EXPECT_TRUE(isCurl(lookup->apps.front())) << lookup->apps.front().path;

  std::string missing;
  const auto unknown = lookedUp(
      std::string("http://") + missingName + "/", missingName, [](const DNSQueryRecord&) { return true; }, missing);
  // curl's "could not resolve host".
  EXPECT_NE(missing.find("exit 6"), std::string::npos) << missing;
  ASSERT_TRUE(unknown.has_value()) << reported();
  EXPECT_EQ(unknown->result.kind, DNSQueryRecord::Result::Kind::noSuchName);
  EXPECT_TRUE(unknown->answers.empty());
  EXPECT_EQ(unknown->resolver, resolverAddress);
  EXPECT_TRUE(isCurl(unknown->carrier)) << unknown->carrier.path;
}

TEST_F(DNSEndToEnd, AConnectionToAnEncryptedDNSNameIsABypassAndBlockingItIsEnforcedByTheFilter) {
  const std::string url = std::string("http://") + encryptedName + ":853/";
  std::string first;
  const auto bypass = lookedUp(
      url, DNSQueryLog::bypassName,
      [](const DNSQueryRecord& record) { return record.result.kind == DNSQueryRecord::Result::Kind::bypass; }, first);
  EXPECT_EQ(first.substr(0, first.find(' ')), serverAddress) << first;
  EXPECT_GE(encrypted->acceptedOnce(1), 1u) << first;
  ASSERT_TRUE(bypass.has_value()) << reported();
  EXPECT_EQ(bypass->type, "DoT");
  EXPECT_EQ(bypass->resolver, std::string(encryptedName) + ":853");
  ASSERT_FALSE(bypass->apps.empty());
  EXPECT_TRUE(isCurl(bypass->apps.front())) << bypass->apps.front().path;
  const std::vector<DNSQueryRecord> recent = center->recentBypassRecords();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_FALSE(center->isBypassBlocked(recent.front()));

  const std::size_t rulesBefore = rules->rules().size();
  center->blockBypass(recent.front());
  EXPECT_TRUE(center->isBypassBlocked(recent.front()));
  ASSERT_EQ(rules->rules().size(), rulesBefore + 1);
  const Rule& deny = rules->rules().back();
  EXPECT_EQ(deny.action, Verdict::deny);
  EXPECT_EQ(deny.port, std::optional<std::uint16_t>(853));

  // Once the filter stored the rule, curl's connections there are refused; one may still pass
  // while the filter takes the rule up.
  const std::string id = deny.id.text();
  ASSERT_TRUE(until([&] { return testing::fileText(daemon->group / "rules.json").find(id) != std::string::npos; }))
      << daemon->log();
  std::string refused;
  std::uint64_t acceptedBefore = 0;
  ASSERT_TRUE(until(
      [&] {
        acceptedBefore = encrypted->accepted();
        return (refused = curlFrom(url)).find("exit 7") != std::string::npos;
      },
      10s))
      << refused << "\n"
      << reported();
  // The refused connection never reached the server.
  EXPECT_EQ(encrypted->accepted(), acceptedBefore);
  const std::string still = curlFrom(std::string("http://") + webName + ":" + std::to_string(webPort) + "/");
  EXPECT_EQ(still.substr(0, still.find(' ')), serverAddress) << still;
}

}  // namespace
}  // namespace corvane
