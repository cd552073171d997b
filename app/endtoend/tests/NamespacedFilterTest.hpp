#pragma once
// The application's side linked to the installed filter on the netfilter host, as root: the filter
// runs in a client namespace of the test's own, beside a server namespace on a veth, with a
// resolv.conf of the test's (through /etc/netns) naming a resolver address of the server
// namespace. The application's rules client, filter client and link are made from the client
// namespace, by the test's thread and the threads it starts, where the filter finds the other end
// of its service's connections. A test's SetUp calls the steps in order, checking
// `ready()` after each, and starts its own servers and centre between them.
//
// In the owner's world (enterOwnersWorld first) the application's side is the owner's, a user of
// the test's own with the client group, and the filter asks a polkitd of the test's own about
// every change of that side's that weakens protection; its bus is the filter's system bus.

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApplicationFilter.hpp"
#include "OwnersWorld.hpp"
#include "QtTestSupport.hpp"
#include "RealPolkit.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane::testing {

class NamespacedFilterTest : public ::testing::Test {
 public:
  static constexpr const char* curl = "/usr/bin/curl";

 protected:
  struct Addresses {
    const char* client;
    const char* server;
    // The resolver in use, another address of the server namespace.
    const char* resolver;
    // More addresses of the server namespace.
    std::vector<std::string> more;
    // resolv.conf's lines after the nameserver's.
    std::string resolverOptions;
  };

  ~NamespacedFilterTest() override {
    if (!netnsEtc.empty()) std::filesystem::remove_all(netnsEtc);
  }

  // Whether the steps so far went well and nothing skipped the test.
  bool ready() const { return !IsSkipped() && !HasFailure(); }

  // The namespaces, their addresses and the resolver in use; skips where they cannot be made.
  void makeNamespaces(const Addresses& addresses) {
    if (auto why = unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    if (auto why = networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    if (!std::filesystem::exists(curl)) GTEST_SKIP() << "curl is not installed";
    namespaces.emplace(addresses.client, addresses.server);
    ASSERT_TRUE(namespaces->ok()) << namespaces->error();
    if (auto missing = netfilterMissingIn(namespaces->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    // `ip netns exec` puts this file over /etc/resolv.conf for everything run in the namespace,
    // the filter included.
    netnsEtc = std::filesystem::path("/etc/netns") / namespaces->client.name();
    std::filesystem::create_directories(netnsEtc);
    std::ofstream(netnsEtc / "resolv.conf") << "nameserver " << addresses.resolver << "\n" << addresses.resolverOptions;
    std::string command = std::string("ip addr add ") + addresses.resolver + "/24 dev cvveth";
    for (const std::string& more : addresses.more) command += " && ip addr add " + more + "/24 dev cvveth";
    const std::string added = namespaces->server.shell(command + " && echo added");
    ASSERT_NE(added.find("added"), std::string::npos) << added;
  }

  // The owner's world from the next step on; skips where polkitd cannot run. Its polkitd answers
  // no until a test says otherwise.
  void enterOwnersWorld() {
    if (auto why = RealPolkit::unavailable()) GTEST_SKIP() << *why;
    owner.emplace();
    polkit.emplace(CORVANE_POLICIES_FOLDER, RealPolkit::Answer::no, std::filesystem::path(),
                   RealPolkit::User{owner->name(), owner->uid(), owner->ownGroup(), owner->clientGroup()});
    ASSERT_FALSE(HasFailure()) << polkit->log();
    // Qt makes one D-Bus thread a process, on first use, and it makes every later bus connection:
    // made now, as root, it stays root's for the tests this program runs after this one.
    QDBusConnection::disconnectFromBus(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("owners-world")).name());
  }

  // The installed filter in the client namespace, and the application's side linked to it.
  void startFilterAndLink() {
    FilterDaemon::Options options{"netfilter", namespaces->client.name(), {}, CORVANE_INSTALLED_FILTER_EXECUTABLE};
    std::filesystem::path ownFolder = folder.path();
    if (owner) {
      // The filter's real group is the client group, so the setting naming it for tests is honoured.
      const std::string group = std::to_string(owner->clientGroup());
      options.environment = {"DBUS_SYSTEM_BUS_ADDRESS=" + polkit->address(), "CORVANE_CLIENT_GID=" + group};
      options.wrapper = {"/usr/bin/setpriv", "--regid=" + group, "--clear-groups"};
      ownFolder = folder.path() / "owner";
      std::filesystem::create_directories(ownFolder);
      ASSERT_EQ(::chown(ownFolder.c_str(), owner->uid(), 0), 0);
    }
    daemon = startFilterForApplication(folder.path() / "filter", std::move(options), owner ? owner->uid() : ::getuid());
    ASSERT_NE(daemon, nullptr);
    ASSERT_TRUE(daemon->waitForLog("filter started")) << daemon->log();
    ASSERT_NE(daemon->log().find("filter host backend: netfilter"), std::string::npos) << daemon->log();
    // The owner reaches the filter's socket.
    if (owner) {
      for (const std::filesystem::path& reached : {folder.path(), folder.path() / "filter", daemon->run}) {
        ASSERT_EQ(::chmod(reached.c_str(), 0711), 0);
      }
    }

    inNamespace.emplace(namespaces->client.name());
    ASSERT_TRUE(inNamespace->entered());
    // From here on this thread, and every thread of the application's side, is the owner's.
    if (owner) {
      ASSERT_TRUE(owner->become()) << "the test's thread could not become the owner";
    }
    defaults = std::make_shared<UserDefaults>(ownFolder / "defaults.json", clock);
    rules = std::make_unique<RulesClient>(scheduler, clock, defaults);
    client = std::make_unique<XPCClient>(XPCClient::Settings::fromEnvironment(std::nullopt), scheduler);
    rulesLink = std::make_shared<FilterRulesLink>(client.get(), rules.get(), defaults);
    rules->setLink(rulesLink);
  }

  // Connects and, once the filter's settings are known, sets its default verdict (allow: unknown
  // programs pass, so nothing waits for a prompt), applied once the filter stored it.
  // In the owner's world a looser verdict than the filter's first asks polkitd, which allows it.
  void connect(Verdict defaultVerdict = Verdict::allow) {
    client->start();
    ASSERT_TRUE(until([&] { return client->isConnected() && rules->hasFilterSettings(); })) << filterLog();
    if (polkit) polkitAnswers(RealPolkit::Answer::yes);
    FilterSettings settings = rules->settings();
    settings.defaultVerdict = defaultVerdict;
    rules->updateSettings(settings);
    ASSERT_TRUE(until([&] { return filterDefault() == defaultVerdict; })) << stored() << filterLog();
    if (polkit) polkitAnswers(RealPolkit::Answer::no);
  }

  // Ends the application's side and the filter; a test ends its centre first.
  void TearDown() override {
    if (owner && !owner->returnToRoot()) ADD_FAILURE() << "the test's thread could not become root again";
    client.reset();
    rulesLink.reset();
    rules.reset();
    inNamespace.reset();
    daemon.reset();
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return processEventsUntil(done, limit);
  }

  // A command in the client namespace, run as root.
  std::string clientShell(const std::string& command) const {
    const AsRoot root(owner ? &*owner : nullptr);
    return namespaces->client.shell(command);
  }
  std::string filterLog() const {
    const AsRoot root(owner ? &*owner : nullptr);
    return daemon->log();
  }
  // polkitd's answer from now on (its file is root's).
  void polkitAnswers(RealPolkit::Answer answer) {
    const AsRoot root(owner ? &*owner : nullptr);
    polkit->setAnswer(answer);
  }
  // The requests polkitd saw so far, each "<action> <user>".
  std::vector<std::string> polkitRequests() const { return polkit ? polkit->requests() : std::vector<std::string>{}; }

  // The settings the filter stored, without white space.
  std::string stored() const {
    const AsRoot root(owner ? &*owner : nullptr);
    std::string text = fileText(daemon->group / "settings.json");
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    return text;
  }
  // The default verdict the filter stored; none before it stored one.
  std::optional<Verdict> filterDefault() const {
    const std::string text = stored();
    for (Verdict verdict : {Verdict::allow, Verdict::ask, Verdict::deny}) {
      if (text.find(std::string(R"("defaultVerdict":")") + std::string(corvane::text(verdict)) + "\"") !=
          std::string::npos)
        return verdict;
    }
    return std::nullopt;
  }

  TempFolder folder;
  std::optional<RealPolkit> polkit;
  // The owner's, once the application's side is; mutable, as reading the filter's files takes root.
  mutable std::optional<OwnerCredentials> owner;
  std::optional<LinkedNamespaces> namespaces;
  std::filesystem::path netnsEtc;
  std::unique_ptr<FilterDaemon> daemon;
  std::optional<ThreadInNamespace> inNamespace;
  ClockPtr clock = std::make_shared<SystemClock>();
  SchedulerPtr scheduler = std::make_shared<MainThreadScheduler>();
  UserDefaultsPtr defaults;
  std::unique_ptr<RulesClient> rules;
  std::unique_ptr<XPCClient> client;
  std::shared_ptr<FilterRulesLink> rulesLink;
};

}  // namespace corvane::testing
