#pragma once
// What the Inspector's end-to-end tests share: a filter of the test's own that takes the test for
// the application, and the application's side over it as start-up wires it (the filter's client,
// the rules client and its link, the Inspector link, the session store with its root trusted on
// scratch stores). On the stand-in host the test records sessions itself through the control
// socket; on the netfilter host, in network namespaces of the test's own, a copy of curl meets an
// HTTPS server of the test's own authority and the installed filter intercepts it. Root only;
// nothing reaches the machine's own network.

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationFilter.hpp"
#include "HTTPMessageText.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/filtercontrol/FilterInspectorSessionFeed.hpp"
#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/InspectorProxyStep.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/app/inspector/views/InspectorStatusTexts.hpp"
#include "corvane/app/inspector/views/InspectorViewsEnvironment.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NamespaceTLSServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane::testing {

// An HTTPS server at an address in a namespace, one request per connection: it reads each request
// whole (its head and a Content-Length body), keeps its exact bytes, and answers with a small text
// naming the request line.
class NamespaceHTTPSServer {
 public:
  static std::string answerText(const std::string& request) {
    return "answer to " + request.substr(0, request.find("\r\n")) + "\n";
  }

  NamespaceHTTPSServer(const std::string& ns, const char* address, const std::filesystem::path& certificate,
                       const std::filesystem::path& key)
      : server_(ns, address, 443, NamespaceTLSServer::contextFromFiles(certificate, key),
                [this](SSL* tls) { answer(tls); }) {}
  bool ok() const { return server_.ok(); }
  // The request's head and its Content-Length body; none when the connection ends before.
  static std::optional<std::string> read(SSL* tls) {
    std::optional<std::string> request = NamespaceTLSServer::readHead(tls);
    if (!request) return std::nullopt;
    const std::size_t head = request->find("\r\n\r\n") + 4;
    const std::string length = header(headFields(*request), "Content-Length");
    const std::size_t wanted = head + (length.empty() ? 0 : std::stoul(length));
    char buffer[4096];
    while (request->size() < wanted) {
      const int n = SSL_read(tls, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      request->append(buffer, static_cast<std::size_t>(n));
    }
    return request;
  }
  // Every request read so far, as it arrived.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // When each of them was read whole.
  std::vector<std::chrono::steady_clock::time_point> arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  void answer(SSL* tls) {
    if (const std::optional<std::string> request = read(tls)) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
        arrivals_.push_back(std::chrono::steady_clock::now());
      }
      const std::string body = answerText(*request);
      NamespaceTLSServer::write(tls, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    SSL_shutdown(tls);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  // Last: it stops serving before the records above go.
  NamespaceTLSServer server_;
};

// The system store's program as a stand-in: it writes the root the filter holds (as the store
// last received it) into the scratch bundle, as the real one writes the filter's own record.
class StandInSystemStore final : public PrivilegedCommand {
 public:
  StandInSystemStore(std::filesystem::path folder, std::function<std::optional<std::vector<std::uint8_t>>()> root)
      : folder_(std::move(folder)), root_(std::move(root)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    const auto der = root_();
    if (command.size() != 2 || command[1] != "install" || !der) return std::unexpected(PrivilegedCommandError{});
    std::ofstream(folder_ / "ca-certificates.crt") << InspectorStatusTexts::pemText(*der);
    return {};
  }

 private:
  std::filesystem::path folder_;
  std::function<std::optional<std::vector<std::uint8_t>>()> root_;
};

// The application's side as the shell fills it, over the test's own clients.
class EndToEndInspectorEnvironment final : public InspectorViewsEnvironment {
 public:
  EndToEndInspectorEnvironment(RulesClient* rules, InspectorStore* store) : rules_(rules), store_(store) {
    connect(rules_, &RulesClient::settingsChanged, this, &InspectorViewsEnvironment::inspectorSettingsChanged);
  }
  InspectorSettings inspectorSettings() const override { return rules_->settings().inspector; }
  bool applyInspector(const InspectorSettings& settings) override { return rules_->applyInspector(settings); }
  ConnectionLog& connectionLog() override { return log_; }
  InspectorStore& inspectorStore() override { return *store_; }
  bool isInspectorActive() const override { return inspectorSettings().enabled && !inspectorSettings().apps.empty(); }
  std::vector<std::string> inspectorAppChoices() const override {
    std::vector<std::string> names;
    for (const AppMatcher& matcher : inspectorSettings().apps) names.push_back(displayName(matcher));
    return names;
  }
  std::optional<AppIdentity> latestEvent(const AppMatcher&) const override { return std::nullopt; }
  void enableInspectorModule() override { ++moduleEnabled; }
  void openInspectorWindow() override {}
  std::vector<std::filesystem::path> choosePrograms() override { return {}; }
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path&) const override { return std::nullopt; }
  std::optional<std::filesystem::path> chooseCertificateExport() override { return std::nullopt; }
  void removeTrust(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }

  int moduleEnabled = 0;

 private:
  RulesClient* rules_;
  InspectorStore* store_;
  ConnectionLog log_;
};

// The application's side over a filter of the test's own.
class InspectorEndToEndTest : public ::testing::Test {
 protected:
  // The filter as `options` say, taking this test for the application; fails the test when it
  // does not come up.
  void startFilter(FilterDaemon::Options options = {}) {
    daemon = startFilterForApplication(folder.path() / "filter", std::move(options));
    ASSERT_NE(daemon, nullptr);
  }

  // The application's clients, links and Inspector store as start-up makes them, connected.
  void connectApplication() {
    defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
    rules = std::make_unique<RulesClient>(scheduler, clock, defaults);
    proxy = std::make_unique<InspectorProxyStep>(scheduler, rules->filterSettings());
    client = std::make_unique<XPCClient>(XPCClient::Settings::fromEnvironment(std::nullopt), scheduler);
    rulesLink = std::make_shared<FilterRulesLink>(client.get(), rules.get(), defaults);
    rules->setLink(rulesLink);
    link = std::make_shared<FilterInspectorLink>(client.get(), rules.get(), rulesLink.get());
    // As start-up wires it: the proxy controller switches the filter's proxy through this link.
    proxy->controller().setLink(link);
    places.home = folder.path() / "home";
    places.bundle = folder.path() / "ca-certificates.crt";
    // The user's own database is made in the scratch home with the system's certutil
    // (libnss3-tools, which scripts/bootstrap installs), so a trust reaches every store.
    places.certutil = "/usr/bin/certutil";
    std::filesystem::create_directories(places.home);
    std::ofstream(places.bundle) << "";
    InspectorStore::Options options;
    options.feed = std::make_shared<FilterInspectorSessionFeed>(link.get(), scheduler);
    options.mainThread = scheduler;
    options.trust = std::make_shared<CATrustInstaller>(
        std::make_shared<StandInSystemStore>(folder.path(),
                                             [this]() -> std::optional<std::vector<std::uint8_t>> {
                                               if (!store || !store->ca()) return std::nullopt;
                                               return store->ca()->certificate;
                                             }),
        places);
    store = std::make_unique<InspectorStore>(options);
    client->start();
    ASSERT_TRUE(until([&] { return client->isConnected(); })) << daemon->log();
  }

  void TearDown() override {
    store.reset();
    client.reset();
    link.reset();
    rulesLink.reset();
    rules.reset();
    daemon.reset();
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return processEventsUntil(done, limit);
  }

  TempFolder folder;
  std::unique_ptr<FilterDaemon> daemon;
  ClockPtr clock = std::make_shared<SystemClock>();
  SchedulerPtr scheduler = std::make_shared<MainThreadScheduler>();
  UserDefaultsPtr defaults;
  std::unique_ptr<RulesClient> rules;
  std::unique_ptr<InspectorProxyStep> proxy;
  std::unique_ptr<XPCClient> client;
  std::shared_ptr<FilterRulesLink> rulesLink;
  std::shared_ptr<FilterInspectorLink> link;
  CATrustInstaller::Places places;
  std::unique_ptr<InspectorStore> store;
};

// On the stand-in host: the test records sessions into the filter's log through the stand-in's
// control socket, as the relays would.
class InspectorStandInEndToEndTest : public InspectorEndToEndTest {
 protected:
  void SetUp() override {
    if (auto why = unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    ASSERT_NO_FATAL_FAILURE(startFilter());
    control = daemon->control();
    ASSERT_NE(control, nullptr) << daemon->log();
    ASSERT_NO_FATAL_FAILURE(connectApplication());
  }

  void record(const std::vector<InspectorSession>& sessions) {
    auto reply = control->call("recordInspectorSessions:withReply:",
                               json::Value::array({json::writeRecords(sessions, json::DateForm::referenceSeconds)}));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
  }

  std::unique_ptr<FilterHostControlClient> control;
};

// The installed filter on the netfilter host in the client namespace of a linked pair, the
// application's side over it with the default verdict allow, an HTTPS server for `serverName` in
// the server namespace, and a copy of curl as the program to watch.
class InspectorNetworkEndToEndTest : public InspectorEndToEndTest {
 protected:
  static constexpr const char* clientAddress = "10.238.0.1";
  static constexpr const char* serverAddress = "10.238.0.2";
  static constexpr const char* serverName = "shop.test";

  void SetUp() override {
    namespace fs = std::filesystem;
    if (auto why = unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    if (auto why = networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    if (!fs::exists("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
    namespaces.emplace(clientAddress, serverAddress);
    ASSERT_TRUE(namespaces->ok()) << namespaces->error();
    if (auto missing = netfilterMissingIn(namespaces->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_NO_FATAL_FAILURE(makeServerAuthority());
    server.emplace(namespaces->server.name(), serverAddress, folder.path() / "server.pem",
                   folder.path() / "server.key");
    ASSERT_TRUE(server->ok()) << "the HTTPS test server could not listen in its namespace";

    // The watched program: a copy of curl in a folder only root may change.
    fs::create_directories(folder.path() / "bin");
    ::chmod(folder.path().c_str(), 0755);
    ::chmod((folder.path() / "bin").c_str(), 0755);
    curlCopy = folder.path() / "bin" / "curl-watched";
    fs::copy_file("/usr/bin/curl", curlCopy);
    ::chmod(curlCopy.c_str(), 0755);

    ASSERT_NO_FATAL_FAILURE(startFilter(
        FilterDaemon::Options{"netfilter",
                              namespaces->client.name(),
                              {"CORVANE_INSPECTOR_UPSTREAM_CA_FILE=" + (folder.path() / "server-ca.pem").string()},
                              CORVANE_INSTALLED_FILTER_EXECUTABLE}));
    ASSERT_TRUE(daemon->waitForLog("filter started")) << daemon->log();

    inNamespace.emplace(namespaces->client.name());
    ASSERT_TRUE(inNamespace->entered());
    ASSERT_NO_FATAL_FAILURE(connectApplication());
    ASSERT_TRUE(until([&] { return rules->hasFilterSettings(); })) << daemon->log();
    FilterSettings settings = rules->settings();
    settings.defaultVerdict = Verdict::allow;
    rules->updateSettings(settings);
    ASSERT_TRUE(until([&] {
      std::string stored = fileText(daemon->group / "settings.json");
      std::erase_if(stored, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
      return stored.find(R"("defaultVerdict":"allow")") != std::string::npos;
    })) << fileText(daemon->group / "settings.json");
  }

  void TearDown() override {
    InspectorEndToEndTest::TearDown();
    inNamespace.reset();
    server.reset();
    namespaces.reset();
  }

  // A server authority of the test's own and a leaf for `serverName`, with the openssl tool.
  void makeServerAuthority() {
    const std::filesystem::path f = folder.path();
    std::ofstream(f / "leaf.ext") << "subjectAltName=DNS:" << serverName << "\n";
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
         (f / "server-ca.key").string(), "-out", (f / "server-ca.pem").string(), "-days", "2", "-subj",
         "/CN=Shop Test Authority"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
         (f / "server.key").string(), "-out", (f / "server.csr").string(), "-subj", std::string("/CN=") + serverName},
        {"x509", "-req", "-in", (f / "server.csr").string(), "-CA", (f / "server-ca.pem").string(), "-CAkey",
         (f / "server-ca.key").string(), "-CAcreateserial", "-out", (f / "server.pem").string(), "-days", "2",
         "-extfile", (f / "leaf.ext").string()},
    };
    for (const auto& step : steps) {
      auto ran = Subprocess::run("/usr/bin/openssl", step);
      ASSERT_TRUE(ran && ran->succeeded()) << "openssl " << step[0] << " failed";
    }
  }

  // The Inspector on for curl's copy on port 443 with decryption, as the set-up sheet leaves it:
  // the root made and trusted, and exported to `exportedRoot` for curl to trust.
  void startCapturingCurl() {
    store->startViewing();
    ASSERT_TRUE(until([&] { return store->ca().has_value(); })) << daemon->log();
    store->createCA();
    ASSERT_TRUE(until([&] { return !store->caBusy() && store->ca() && store->ca()->isTrusted == true; },
                      std::chrono::seconds(60)))
        << store->caError().value_or("");
    exportedRoot = folder.path() / "corvane-ca.pem";
    ASSERT_TRUE(writeFileAtomically(exportedRoot, InspectorStatusTexts::pemText(*store->ca()->certificate), 0644));
    InspectorSettings inspector = rules->settings().inspector;
    inspector.enabled = true;
    inspector.apps = {AppMatcher::path(curlCopy.string())};
    inspector.ports = {443};
    inspector.decryptTLS = true;
    ASSERT_TRUE(rules->applyInspector(inspector));
    ASSERT_TRUE(logged("inspector proxy started")) << daemon->log();
    ASSERT_TRUE(settled()) << daemon->log();
  }

  // Whether the filter has answered every settings change the application sent.
  bool settled() {
    return until([&] { return !rulesLink->hasPendingSettings(); });
  }

  // The arguments of the watched curl for `path` over HTTPS, trusting `root` only, with `extra`
  // before the URL.
  std::vector<std::string> curlArguments(const std::string& path, const std::filesystem::path& root,
                                         const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> arguments{"netns",
                                       "exec",
                                       namespaces->client.name(),
                                       curlCopy.string(),
                                       "-sS",
                                       "--max-time",
                                       "30",
                                       "--cacert",
                                       root.string(),
                                       "--resolve",
                                       std::string(serverName) + ":443:" + serverAddress};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back("https://" + std::string(serverName) + path);
    return arguments;
  }

  // What the watched curl got for `path` over HTTPS, trusting `root` only, or curl's complaint.
  // Safe to call off the main thread.
  std::string fetch(const std::string& path, const std::filesystem::path& root,
                    const std::vector<std::string>& extra = {}) const {
    SubprocessOptions options;
    options.timeLimit = std::chrono::seconds(45);
    const auto result = Subprocess::run("/usr/sbin/ip", curlArguments(path, root, extra), options);
    if (!result) return "curl did not run: " + result.error().message;
    if (!result->succeeded()) return "curl failed (" + std::to_string(result->exitStatus) + "): " + result->errorOutput;
    return result->output;
  }

  // The complete session of the watched curl for `path`, if the store has it.
  const InspectorSession* row(const std::string& path) const {
    for (const InspectorSession& session : store->rows()) {
      if (session.app.path == curlCopy.string() && session.request && session.request->path == path &&
          session.phase == SessionPhase::complete) {
        return &session;
      }
    }
    return nullptr;
  }

  // The application's sends leave from its main thread, so the wait keeps it turning.
  bool logged(const std::string& line, std::size_t occurrences = 1) {
    return until([&] {
      const std::string log = daemon->log();
      std::size_t found = 0;
      for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++found;
      return found >= occurrences;
    });
  }

  std::optional<LinkedNamespaces> namespaces;
  std::optional<NamespaceHTTPSServer> server;
  std::filesystem::path curlCopy;
  std::filesystem::path exportedRoot;
  std::optional<ThreadInNamespace> inNamespace;
};

}  // namespace corvane::testing
