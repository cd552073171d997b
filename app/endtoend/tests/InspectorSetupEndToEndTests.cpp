// The Inspector's set-up sheet and status panel against the installed filter on the netfilter
// host: the sheet picks a copy of curl, port 443 and decryption (switched on by the trust the
// certificate step set up), exports the root, and Start Capturing turns the proxy on; curl's HTTPS
// exchange with a server in another namespace reaches the store decrypted, the panel reads
// "Capturing 1 app", and Stop Capturing ends the interception. Root only; nothing reaches the
// machine's own network.

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../filter/tests/NamespaceServer.hpp"
#include "../../../platform/netfilter/tests/NetworkNamespace.hpp"
#include "ApplicationFilter.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/FilterInspectorLink.hpp"
#include "corvane/app/filtercontrol/FilterInspectorSessionFeed.hpp"
#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/inspector/InspectorStore.hpp"
#include "corvane/app/inspectorviews/InspectorStatusPanelModel.hpp"
#include "corvane/app/inspectorviews/InspectorStatusTexts.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/linux/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* clientAddress = "10.238.0.1";
constexpr const char* serverAddress = "10.238.0.2";
constexpr const char* serverName = "shop.test";

// An HTTPS server for `serverName` in a namespace: every request gets a small text answer naming
// its request line.
class HTTPSServer {
 public:
  HTTPSServer(const std::string& ns, const fs::path& certificate, const fs::path& key) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(context_, certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
    listener_ = testing::listenerIn(ns, serverAddress, 443);
    if (listener_) acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~HTTPSServer() {
    stopping_ = true;
    if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    SSL_CTX_free(context_);
  }
  bool ok() const { return acceptor_.joinable(); }

 private:
  void acceptLoop() {
    while (!stopping_) {
      const int client = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      connections_.emplace_back([this, client] { serve(FileDescriptor(client)); });
    }
  }
  void serve(FileDescriptor client) {
    const timeval patience{10, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    SSL* tls = SSL_new(context_);
    SSL_set_fd(tls, client.get());
    if (SSL_accept(tls) == 1) {
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = SSL_read(tls, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string body = "answer to " + request.substr(0, request.find("\r\n")) + "\n";
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      SSL_write(tls, reply.data(), static_cast<int>(reply.size()));
      SSL_shutdown(tls);
    }
    SSL_free(tls);
  }

  SSL_CTX* context_ = nullptr;
  FileDescriptor listener_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

// The system store's program as a stand-in: it writes the root the store last received into the
// scratch bundle, as the real one writes the filter's own record.
class StandInSystemStore final : public PrivilegedCommand {
 public:
  StandInSystemStore(fs::path folder, std::function<std::optional<std::vector<std::uint8_t>>()> root)
      : folder_(std::move(folder)), root_(std::move(root)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    const auto der = root_();
    if (command.size() != 2 || command[1] != "install" || !der) return std::unexpected(PrivilegedCommandError{});
    std::ofstream(folder_ / "ca-certificates.crt") << InspectorStatusTexts::pemText(*der);
    return {};
  }

 private:
  fs::path folder_;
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

class InspectorSetupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessApplicationFilterCanRun()) GTEST_SKIP() << *why;
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    if (!fs::exists("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
    namespaces.emplace(clientAddress, serverAddress);
    ASSERT_TRUE(namespaces->ok()) << namespaces->error();
    if (auto missing = testing::netfilterMissingIn(namespaces->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }
    ::signal(SIGPIPE, SIG_IGN);
    makeServerAuthority();
    server.emplace(namespaces->server.name(), folder.path() / "server.pem", folder.path() / "server.key");
    ASSERT_TRUE(server->ok()) << "the HTTPS test server could not listen in its namespace";

    // The watched program: a copy of curl in a folder only root may change.
    fs::create_directories(folder.path() / "bin");
    ::chmod(folder.path().c_str(), 0755);
    ::chmod((folder.path() / "bin").c_str(), 0755);
    curlCopy = folder.path() / "bin" / "curl-watched";
    fs::copy_file("/usr/bin/curl", curlCopy);
    ::chmod(curlCopy.c_str(), 0755);

    daemon = testing::startFilterForApplication(
        folder.path() / "filter", testing::FilterDaemon::Options{"netfilter",
                                                                 namespaces->client.name(),
                                                                 {"CORVANE_INSPECTOR_UPSTREAM_CA_FILE=" +
                                                                  (folder.path() / "server-ca.pem").string()},
                                                                 CORVANE_INSTALLED_FILTER_EXECUTABLE});
    ASSERT_NE(daemon, nullptr);
    ASSERT_TRUE(daemon->waitForLog("filter started")) << daemon->log();

    inNamespace.emplace(namespaces->client.name());
    ASSERT_TRUE(inNamespace->entered());
    defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
    rules = std::make_unique<RulesClient>(scheduler, clock, defaults);
    client = std::make_unique<XPCClient>(XPCClient::Settings::fromEnvironment(std::nullopt), scheduler);
    rulesLink = std::make_shared<FilterRulesLink>(client.get(), rules.get(), defaults);
    rules->setLink(rulesLink);
    link = std::make_shared<FilterInspectorLink>(client.get(), rules.get(), rulesLink.get());
    // As start-up wires it: the proxy controller switches the filter's proxy through this link.
    rules->inspectorProxy().setLink(link);
    CATrustInstaller::Places places;
    places.home = folder.path() / "home";
    places.bundle = folder.path() / "ca-certificates.crt";
    places.certutil = folder.path() / "no-certutil";
    fs::create_directories(places.home);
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
    environment = std::make_unique<EndToEndInspectorEnvironment>(rules.get(), store.get());

    client->start();
    ASSERT_TRUE(until([&] { return client->isConnected() && rules->hasFilterSettings(); })) << daemon->log();
    FilterSettings settings = rules->settings();
    settings.defaultVerdict = Verdict::allow;
    rules->updateSettings(settings);
    ASSERT_TRUE(until([&] {
      std::string stored = testing::fileText(daemon->group / "settings.json");
      std::erase_if(stored, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
      return stored.find(R"("defaultVerdict":"allow")") != std::string::npos;
    })) << testing::fileText(daemon->group / "settings.json");
  }

  void TearDown() override {
    environment.reset();
    store.reset();
    client.reset();
    link.reset();
    rulesLink.reset();
    rules.reset();
    inNamespace.reset();
    daemon.reset();
    server.reset();
    namespaces.reset();
  }

  // A server authority of the test's own and a leaf for `serverName`, with the openssl tool.
  void makeServerAuthority() {
    const fs::path f = folder.path();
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

  // What the watched curl got for `path` over HTTPS, trusting `root` only, or curl's complaint.
  std::string fetch(const std::string& path, const fs::path& root) {
    SubprocessOptions options;
    options.timeLimit = 30s;
    const auto result =
        Subprocess::run("/usr/sbin/ip",
                        {"netns", "exec", namespaces->client.name(), curlCopy.string(), "-sS", "--max-time", "15",
                         "--cacert", root.string(), "--resolve", std::string(serverName) + ":443:" + serverAddress,
                         "https://" + std::string(serverName) + path},
                        options);
    if (!result) return "curl did not run: " + result.error().message;
    if (!result->succeeded()) return "curl failed (" + std::to_string(result->exitStatus) + "): " + result->errorOutput;
    return result->output;
  }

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
  bool logged(const std::string& line) {
    return until([&] { return daemon->log().find(line) != std::string::npos; });
  }

  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testing::processEventsUntil(done, limit);
  }

  testing::TempFolder folder;
  std::optional<testing::LinkedNamespaces> namespaces;
  std::optional<HTTPSServer> server;
  fs::path curlCopy;
  std::unique_ptr<testing::FilterDaemon> daemon;
  std::optional<testing::ThreadInNamespace> inNamespace;
  ClockPtr clock = std::make_shared<SystemClock>();
  SchedulerPtr scheduler = std::make_shared<MainThreadScheduler>();
  UserDefaultsPtr defaults;
  std::unique_ptr<RulesClient> rules;
  std::unique_ptr<XPCClient> client;
  std::shared_ptr<FilterRulesLink> rulesLink;
  std::shared_ptr<FilterInspectorLink> link;
  std::unique_ptr<InspectorStore> store;
  std::unique_ptr<EndToEndInspectorEnvironment> environment;
};

TEST_F(InspectorSetupEndToEnd, TheSheetStartsCapturingCurlsHTTPSDecryptedAndThePanelStopsIt) {
  InspectorStatusPanelModel panel(environment.get());
  EXPECT_EQ(panel.headline(), "Off");
  panel.openSetup();
  ASSERT_NE(panel.setupSheet(), nullptr);
  InspectorSetupSheetModel& sheet = *panel.setupSheet();

  // Step 1: curl's copy, picked on disk, and port 443.
  ASSERT_TRUE(sheet.pickFile(curlCopy));
  sheet.setPortsText(QStringLiteral("443"));
  ASSERT_TRUE(sheet.nextEnabled());
  sheet.next();
  ASSERT_EQ(sheet.step(), 2);

  // Step 2: the filter makes its root, this computer (the scratch store) trusts it, and the
  // trust switches decryption on; the root is exported for curl.
  ASSERT_TRUE(until([&] { return store->ca().has_value(); })) << daemon->log();
  sheet.createAndTrust();
  ASSERT_TRUE(until([&] { return !sheet.caBusy() && sheet.trusted(); })) << sheet.caError().toStdString();
  EXPECT_TRUE(sheet.decrypt()) << "trust switched decryption on";
  const fs::path exported = folder.path() / "corvane-ca.pem";
  sheet.exportCertificateTo(exported);
  ASSERT_TRUE(fs::exists(exported)) << sheet.caError().toStdString();
  sheet.next();
  ASSERT_EQ(sheet.step(), 3);
  sheet.startCapturing();
  EXPECT_EQ(panel.setupSheet(), nullptr) << "the sheet closes";
  EXPECT_EQ(environment->moduleEnabled, 1);
  EXPECT_EQ(panel.headline(), "Capturing 1 app");
  ASSERT_TRUE(logged("inspector proxy started")) << daemon->log();

  // curl's exchange, decrypted, reaches the store.
  store->startViewing();
  EXPECT_EQ(fetch("/cart?items=2", exported), "answer to GET /cart?items=2 HTTP/1.1\n") << daemon->log();
  ASSERT_TRUE(until([&] { return row("/cart?items=2") != nullptr; })) << daemon->log();
  const InspectorSession& exchange = *row("/cart?items=2");
  EXPECT_EQ(exchange.disposition, SessionDisposition::inspected());
  EXPECT_EQ(exchange.serverName, serverName);
  ASSERT_TRUE(exchange.response.has_value());
  EXPECT_EQ(exchange.response->status, 200);

  // Stop Capturing: the proxy goes, curl meets the real server (its own authority now), and
  // nothing more is recorded.
  panel.stopCapturing();
  EXPECT_EQ(panel.headline(), "Off");
  EXPECT_EQ(rules->settings().inspector.apps, (std::vector<AppMatcher>{AppMatcher::path(curlCopy.string())}));
  ASSERT_TRUE(logged("inspector proxy stopped")) << daemon->log();
  EXPECT_NE(fetch("/after", exported).find("curl failed"), std::string::npos)
      << "the Inspector's root no longer answers for the server";
  EXPECT_EQ(fetch("/after", folder.path() / "server-ca.pem"), "answer to GET /after HTTP/1.1\n")
      << "the server's own certificate: the connection is no longer intercepted";
  store->stopViewing();
}

}  // namespace
}  // namespace corvane
