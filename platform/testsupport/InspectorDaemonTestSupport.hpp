#pragma once
// The installed filter with its Inspector on, in network namespaces of the test's own: a client
// namespace where the filter and the test's programs (copies of curl) run, and a server namespace
// for the test's servers, joined by a veth pair. The fixture starts the filter, turns the
// Inspector on for the watched copy of curl, runs curl there and reads the session log back over
// the filter's service. Root only; each test has its own namespaces and folders, so tests run in
// parallel.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "FlowGateTestSupport.hpp"
#include "HTTPMessageText.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane::testing::inspectornet {

constexpr const char* serverAddress = "10.232.0.2";
constexpr const char* clientAddress = "10.232.0.1";
constexpr std::uint16_t httpPort = 80;
constexpr std::uint16_t rawPort = 6379;
constexpr std::uint16_t tlsPort = 443;
constexpr const char* serverName = "secure.test";
inline const std::filesystem::path curlProgram = "/usr/bin/curl";

}  // namespace corvane::testing::inspectornet

namespace corvane::testing {

inline std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct NamespacePair : LinkedNamespaces {
  NamespacePair() : LinkedNamespaces(inspectornet::clientAddress, inspectornet::serverAddress) {}
};

class InspectorDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    using namespace inspectornet;
    if (auto why = unlessRootOwnedProgram("the netfilter hosts, network namespaces and the identity manifest "
                                          "naming this test program need root")) {
      GTEST_SKIP() << *why;
    }
    if (std::optional<std::string> why = networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    if (!fs::exists(curlProgram)) GTEST_SKIP() << "curl is not installed (scripts/bootstrap installs it)";
    // The test's own servers and clients write to peers the relay or curl may already have closed.
    ::signal(SIGPIPE, SIG_IGN);
    namespaces_.emplace();
    ASSERT_TRUE(namespaces_->ok()) << namespaces_->error();
    if (auto missing = netfilterMissingIn(namespaces_->client.name())) {
      GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << *missing;
    }

    // The programs are copies in a folder only root may change, as the identity checks want.
    for (const fs::path& folder : {folder_.path(), folder_ / "bin"}) {
      fs::create_directories(folder);
      ::chmod(folder.c_str(), 0755);
    }
    watched_ = folder_ / "bin" / "curl-watched";
    other_ = folder_ / "bin" / "curl-other";
    for (const fs::path& copy : {watched_, other_}) {
      writeBytes(copy, readBytes(curlProgram));
      ::chmod(copy.c_str(), 0755);
    }
    fs::create_directories(folder_ / "filter" / "group");
    ::chmod((folder_ / "filter" / "group").c_str(), 0700);
    std::ofstream(folder_ / "filter" / "group" / "rules.json")
        << RuleStore::encodeFile({rule(AppMatcher::path(watched_.string()), std::nullopt, Verdict::allow),
                                  rule(AppMatcher::path(other_.string()), std::nullopt, Verdict::allow)})
               .value();
  }

  void TearDown() override {
    app_.reset();
    daemon_.reset();
    stopServers();
    if (!namespaceHosts_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(namespaceHosts_, ignored);
    }
    namespaces_.reset();
  }

  // A user of this machine that is neither root nor the owner, unique to this test process; it
  // needs no account, only its number.
  static std::uint32_t anotherUID() { return 20000 + static_cast<std::uint32_t>(::getpid() % 20000); }

  // Gives the client namespace a hosts file naming `address` as `name`, as `ip netns exec` lays
  // it over /etc/hosts for the filter and curl alike (the namespace's own configuration folder,
  // removed with the test). Before the filter starts.
  void nameInClientNamespace(const std::string& name, const std::string& address) {
    namespaceHosts_ = std::filesystem::path("/etc/netns") / namespaces_->client.name();
    std::filesystem::create_directories(namespaceHosts_);
    std::ofstream(namespaceHosts_ / "hosts") << "127.0.0.1 localhost\n::1 localhost\n"
                                             << address << " " << name << "\n";
  }

  // The test's servers stop after the filter and before the namespaces go.
  virtual void stopServers() {}

  void startDaemon() {
    if (!daemon_) {
      environment_.push_back("CORVANE_LOG_DEBUG=1");
      daemon_.emplace(
          folder_ / "filter",
          FilterDaemon::Options{
              "netfilter", namespaces_->client.name(), environment_, CORVANE_INSTALLED_FILTER_EXECUTABLE, false, {}});
      declareApplication(*daemon_);
    } else {
      daemon_->start();
    }
    ASSERT_GT(daemon_->pid, 0);
    ASSERT_TRUE(waitForLog("filter started", ++starts_)) << daemon_->log();
    // The filter finds the other end of a connection in its own network namespace, so the
    // test connects from there.
    ASSERT_TRUE(insideNamespace(namespaces_->client.name(), [&] {
      app_.emplace(daemon_->serviceSocket());
      return true;
    }));
    ASSERT_EQ(app_->call("registerWithReply:"), json::Value(true));
  }

  bool waitForLog(std::string_view line, std::size_t occurrences = 1) { return daemon_->waitForLog(line, occurrences); }

  // Turns the Inspector on for the watched copy of curl (and `more` programs), with `rules` in
  // force, as the application does.
  void inspectWatchedProgram(const std::vector<std::filesystem::path>& more = {}, bool decryptTLS = false,
                             std::vector<InspectorRule> rules = {},
                             std::vector<std::uint16_t> rawPorts = {inspectornet::rawPort}) {
    using namespace inspectornet;
    json::Result<FilterSettings> settings = json::from<FilterSettings>(app_->call("fetchSettingsWithReply:"));
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    settings->inspector.enabled = true;
    settings->inspector.decryptTLS = decryptTLS;
    settings->inspector.apps = {AppMatcher::path(watched_.string())};
    for (const std::filesystem::path& program : more)
      settings->inspector.apps.push_back(AppMatcher::path(program.string()));
    settings->inspector.ports = {httpPort, tlsPort};
    settings->inspector.rawPorts = std::move(rawPorts);
    settings->inspector.rules = std::move(rules);
    ASSERT_EQ(app_->call("updateSettings:withReply:", json::Value::array({json::to(*settings)})), json::Value(true));
  }

  // What `program` printed for curl with `arguments` inside the client namespace, or curl's
  // complaint.
  std::string curl(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return curlAs(std::nullopt, program, arguments);
  }
  // The same, run by `uid` (its group the same number, no other groups) when one is given.
  std::string curlAs(std::optional<std::uint32_t> uid, const std::filesystem::path& program,
                     const std::vector<std::string>& arguments) {
    using namespace std::chrono_literals;
    SubprocessOptions options;
    options.timeLimit = 30s;
    std::vector<std::string> words{"netns", "exec", namespaces_->client.name()};
    if (uid) {
      words.insert(words.end(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(*uid),
                                 "--regid=" + std::to_string(*uid), "--clear-groups"});
    }
    words.insert(words.end(), {program.string(), "-sS", "--max-time", "15"});
    words.insert(words.end(), arguments.begin(), arguments.end());
    const auto result = Subprocess::run("/usr/sbin/ip", words, options);
    if (!result) return "curl did not run: " + result.error().message;
    if (!result->succeeded()) return "curl failed (" + std::to_string(result->exitStatus) + "): " + result->errorOutput;
    return result->output;
  }

  // What `program` got for GET `path` on `port` of the server (with `more` curl arguments), or
  // curl's complaint.
  std::string fetch(const std::filesystem::path& program, std::uint16_t port, const std::string& path,
                    std::vector<std::string> more = {}) {
    return fetchAs(std::nullopt, program, port, path, std::move(more));
  }
  std::string fetchAs(std::optional<std::uint32_t> uid, const std::filesystem::path& program, std::uint16_t port,
                      const std::string& path, std::vector<std::string> more = {}) {
    more.push_back("http://" + std::string(inspectornet::serverAddress) + ":" + std::to_string(port) + path);
    return curlAs(uid, program, more);
  }

  // What `program` got for GET `path` of the TLS server, trusting `root` only, or curl's complaint.
  std::string fetchTLS(const std::filesystem::path& program, const std::string& path, const std::filesystem::path& root,
                       std::vector<std::string> more = {}) {
    using namespace inspectornet;
    more.insert(more.end(), {"--cacert", root.string(), "--resolve", std::string(serverName) + ":443:" + serverAddress,
                             "https://" + std::string(serverName) + path});
    return curl(program, more);
  }

  // Makes the Inspector's root and writes it as PEM, for curl to trust.
  std::filesystem::path inspectorRoot() {
    json::Result<CAStatus> status =
        json::from<CAStatus>(app_->call("inspectorCA:withReply:", json::Value::array({"create"})));
    EXPECT_TRUE(status && status->certificate) << daemon_->log();
    if (!status || !status->certificate) return {};
    const std::optional<X509Certificate> root = X509Certificate::fromDER(*status->certificate);
    EXPECT_TRUE(root.has_value());
    if (!root) return {};
    const std::filesystem::path file = folder_ / "inspector-root.pem";
    FILE* out = std::fopen(file.c_str(), "w");
    PEM_write_X509(out, root->native());
    std::fclose(out);
    return file;
  }

  // Every session of `program` whose request path is `path`, once one is complete (or failed).
  std::vector<InspectorSession> sessionsFor(const std::filesystem::path& program, const std::string& path) {
    using namespace std::chrono_literals;
    std::vector<InspectorSession> found;
    for (int attempt = 0; attempt < 500; ++attempt) {
      found.clear();
      bool ended = false;
      for (InspectorSession& s : sessions()) {
        if (s.app.path != program.string() || !s.request || s.request->path != path) continue;
        ended = ended || s.phase == SessionPhase::complete || s.phase == SessionPhase::failed;
        found.push_back(std::move(s));
      }
      if (ended) break;
      std::this_thread::sleep_for(10ms);
    }
    return found;
  }

  // The proxy's table in the client namespace as nft lists it; empty when there is none.
  std::string proxyTable() {
    const auto listed = Subprocess::run("/usr/sbin/ip", {"netns", "exec", namespaces_->client.name(), "/usr/sbin/nft",
                                                         "list", "table", "inet", "corvane_proxy"});
    return listed && listed->succeeded() ? listed->output : std::string();
  }

  // The session log as the application reads it, bodies included.
  std::vector<InspectorSession> sessions() {
    const json::Value reply =
        app_->call("fetchInspectorSessionsAfter:limit:bodies:withReply:", json::Value::array({0, 200, true}));
    json::Result<InspectorSessionBatch> batch = json::from<InspectorSessionBatch>(reply);
    EXPECT_TRUE(batch.has_value()) << (batch ? "" : batch.error().message) << " in " << reply.dump();
    return batch ? batch->sessions : std::vector<InspectorSession>{};
  }

  TempFolder folder_;
  std::vector<std::string> environment_;
  std::optional<NamespacePair> namespaces_;
  std::optional<FilterDaemon> daemon_;
  std::optional<AppClient> app_;
  std::filesystem::path watched_, other_;
  std::size_t starts_ = 0;
  // The client namespace's configuration folder under /etc/netns, when the test made one.
  std::filesystem::path namespaceHosts_;
};

}  // namespace corvane::testing
