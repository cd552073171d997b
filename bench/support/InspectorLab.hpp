#pragma once
// What the Inspector end-to-end benchmarks share: the lab (the namespaces, the servers, the filter
// with its Inspector on, the floor relay), the client's connections and the filter's CPU and stage
// time counters.

#include "FloorRelay.hpp"
#include "InspectorLabServers.hpp"

namespace corvane::inspectorlab {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ThreadInNamespace;

inline fs::path filterExecutable() {
  if (const char* configured = std::getenv("CORVANE_FILTER_EXECUTABLE"); configured && *configured == '/')
    return configured;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "filter" / "quillot.corvane.filter";
}

// The CPU time each thread of a process has run so far, in nanoseconds, by thread id.
inline std::map<int, std::uint64_t> threadRunTimes(pid_t pid) {
  std::map<int, std::uint64_t> times;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(entry.path() / "schedstat");
    std::uint64_t ns = 0;
    if (in >> ns) times[std::atoi(entry.path().filename().c_str())] = ns;
  }
  return times;
}

// The namespaces, the servers and the filter with its Inspector on for this program, made once
// on first use; `error` says why not.
class Lab {
 public:
  static Lab& shared() {
    static Lab lab;
    return lab;
  }

  std::string error;
  std::optional<testing::LinkedNamespaces> namespaces;
  std::optional<testing::TestAuthority> authority;
  std::optional<LabServers> servers;
  std::optional<testing::FilterDaemon> daemon;
  std::optional<FloorRelay> floor;
  // Trusts the server's authority and the Inspector's root: both paths verify their server.
  SSL_CTX* client = nullptr;

  fs::path stageTimes() const { return folder_ / "stage-times"; }
  // `what`, with the last lines of the filter's log that say why.
  std::string failure(const std::string& what) const {
    const std::string log = daemon ? daemon->log() : std::string();
    std::size_t from = log.size();
    for (int lines = 0; lines < 8 && from > 0; ++lines) from = log.rfind('\n', from - 1);
    return what + "; the filter's log ends:\n" + log.substr(from == std::string::npos ? 0 : from);
  }
  const std::string& clientNamespace() const { return namespaces->client.name(); }

  ~Lab() {
    floor.reset();
    app_.reset();
    daemon.reset();
    servers.reset();
    authority.reset();
    namespaces.reset();
    if (client != nullptr) SSL_CTX_free(client);
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

 private:
  Lab() {
    if (auto why = testing::unlessRootOwnedProgram("the netfilter host, network namespaces and the identity manifest "
                                                   "naming this benchmark need root")) {
      error = *why;
      return;
    }
    if (std::optional<std::string> why = testing::networkNamespacesUnavailable()) {
      error = *why;
      return;
    }
    ::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/corvane-bench-inspector-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error = "mkdtemp failed";
      return;
    }
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
    namespaces.emplace(clientAddress, serverAddress);
    if (!namespaces->ok()) {
      error = "could not make the benchmark's namespaces: " + namespaces->error();
      return;
    }
    if (auto missing = testing::netfilterMissingIn(clientNamespace())) {
      error = "the kernel lacks what the netfilter host needs: " + *missing;
      return;
    }
    authority.emplace(folder_ / "server-authority");
    if (authority->rootPEM.empty()) {
      error = "the server's test authority could not be made";
      return;
    }
    servers.emplace(namespaces->server.name(), *authority);
    if (!servers->ok()) {
      error = "the servers could not listen in their namespace";
      return;
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    fs::create_directories(folder_ / "filter" / "group");
    ::chmod((folder_ / "filter" / "group").c_str(), 0700);
    std::ofstream(folder_ / "filter" / "group" / "rules.json")
        << RuleStore::encodeFile({testing::rule(AppMatcher::path(self.string()), std::nullopt, Verdict::allow)})
               .value();
    const std::vector<std::string> environment{"CORVANE_INSPECTOR_UPSTREAM_CA_FILE=" + authority->rootPEM.string(),
                                               "CORVANE_FILTER_STAGE_TIMES=" + stageTimes().string(),
                                               "CORVANE_INSPECTOR_RELAY_LOOPS=" + std::to_string(relayLoopCount())};
    daemon.emplace(folder_ / "filter",
                   testing::FilterDaemon::Options{
                       "netfilter", clientNamespace(), environment, filterExecutable().string(), false, {}});
    testing::declareApplication(*daemon);
    if (daemon->pid <= 0 || !daemon->waitForLog("filter started")) {
      error = "the filter did not start; its log:\n" + daemon->log();
      return;
    }
    testing::insideNamespace(clientNamespace(), [&] {
      app_.emplace(daemon->serviceSocket());
      return true;
    });
    if (!app_ || app_->call("registerWithReply:") != json::Value(true)) {
      error = "the filter's service did not take this benchmark as the application; its log:\n" + daemon->log();
      return;
    }
    json::Result<CAStatus> status =
        json::from<CAStatus>(app_->call("inspectorCA:withReply:", json::Value::array({"create"})));
    std::optional<X509Certificate> root;
    if (status && status->certificate) root = X509Certificate::fromDER(*status->certificate);
    if (!root) {
      error = "the Inspector's root could not be made; the filter's log:\n" + daemon->log();
      return;
    }
    json::Result<FilterSettings> settings = json::from<FilterSettings>(app_->call("fetchSettingsWithReply:"));
    if (!settings) {
      error = "the filter's settings could not be read: " + settings.error().message;
      return;
    }
    settings->inspector.enabled = true;
    settings->inspector.decryptTLS = true;
    settings->inspector.apps = {AppMatcher::path(self.string())};
    settings->inspector.ports = {inspectedHTTP, inspectedTLS};
    settings->inspector.rawPorts = {};
    if (app_->call("updateSettings:withReply:", json::Value::array({json::to(*settings)})) != json::Value(true) ||
        !daemon->waitForLog("inspector proxy started")) {
      error = "the Inspector did not start; the filter's log:\n" + daemon->log();
      return;
    }
    floor.emplace(clientNamespace(), relayLoopCount());
    if (!floor->ok()) {
      error = "the floor's relay or its redirect could not be set up";
      return;
    }
    client = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_session_cache_mode(client, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(client, SSL_OP_NO_TICKET);
    X509_STORE* store = SSL_CTX_get_cert_store(client);
    X509_STORE_add_cert(store, root->native());
    const std::optional<X509Certificate> serverRoot = X509Certificate::fromDER(authority->root);
    if (serverRoot) X509_STORE_add_cert(store, serverRoot->native());
  }

  fs::path folder_;
  std::optional<testing::AppClient> app_;
};

// Local ports the run takes one after another, so no connection of the run reuses a tuple still in
// TIME_WAIT and the kernel's own search past those is never timed.
inline std::atomic<std::uint32_t> portTurns{0};

inline int boundSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  for (int tries = 0; fd >= 0 && tries < 1000; ++tries) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(10000 + portTurns.fetch_add(1) % 55000));
    ::inet_pton(AF_INET, clientAddress, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
      noDelay(fd);
      return fd;
    }
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// A connected socket to the server's `port`; -1 when the connection failed.
inline int connectTo(std::uint16_t port) {
  const int fd = boundSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, serverAddress, &address.sin_addr);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// One TLS connection of the client, verifying `host`.
class TLSConnection {
 public:
  TLSConnection(SSL_CTX* context, std::uint16_t port, const std::string& host) : host_(host) {
    fd_ = connectTo(port);
    if (fd_ < 0) return;
    tls_ = SSL_new(context);
    SSL_set_fd(tls_, fd_);
    SSL_set_tlsext_host_name(tls_, host.c_str());
    SSL_set1_host(tls_, host.c_str());
    ok_ = SSL_connect(tls_) == 1;
    if (!ok_) ERR_clear_error();
  }
  ~TLSConnection() {
    if (tls_ != nullptr) SSL_free(tls_);
    if (fd_ >= 0) ::close(fd_);
  }
  TLSConnection(const TLSConnection&) = delete;
  TLSConnection& operator=(const TLSConnection&) = delete;

  bool ok() const { return ok_; }

  bool exchange() {
    const std::string request = requestText(host_);
    if (SSL_write(tls_, request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
      return false;
    return readAnswer(
        [&](char* to, std::size_t size) { return static_cast<long>(SSL_read(tls_, to, static_cast<int>(size))); },
        pending_);
  }

 private:
  std::string host_;
  int fd_ = -1;
  SSL* tls_ = nullptr;
  bool ok_ = false;
  std::string pending_;
};

inline double microsecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// The filter's stage times of what happened while it lives, as counters (medians, microseconds).
class StageReport {
 public:
  explicit StageReport(const fs::path& file) : file_(file), before_(FlowStageTimes::read(file)) {}

  void report(benchmark::State& state) const {
    const std::optional<FlowStageTimes::Reading> after = FlowStageTimes::read(file_);
    if (!before_ || !after) return;
    const FlowStageTimes::Reading run = after->since(*before_);
    for (std::size_t i = 0; i < FlowStageTimes::stageCount; ++i) {
      const auto stage = static_cast<FlowStageTimes::Stage>(i);
      if (run.count(stage) == 0) continue;
      if (const std::optional<double> at = run.quantileMicroseconds(stage, 0.5)) {
        state.counters[std::string(FlowStageTimes::name(stage))] = *at;
      }
    }
  }

 private:
  fs::path file_;
  std::optional<FlowStageTimes::Reading> before_;
};

// The filter's CPU time over a stretch, per request, as counters: all its threads, and the busiest.
class FilterCPU {
 public:
  explicit FilterCPU(pid_t pid) : pid_(pid), before_(threadRunTimes(pid)) {}

  void report(benchmark::State& state, std::int64_t requests) const {
    if (requests <= 0) return;
    const std::map<int, std::uint64_t> after = threadRunTimes(pid_);
    std::uint64_t total = 0, busiest = 0;
    for (const auto& [thread, ns] : after) {
      const auto earlier = before_.find(thread);
      const std::uint64_t spent = ns - (earlier == before_.end() ? 0 : earlier->second);
      total += spent;
      busiest = std::max(busiest, spent);
    }
    state.counters["filterCPUus/req"] = static_cast<double>(total) / 1e3 / static_cast<double>(requests);
    state.counters["busiestThreadCPUus/req"] = static_cast<double>(busiest) / 1e3 / static_cast<double>(requests);
  }

 private:
  pid_t pid_;
  std::map<int, std::uint64_t> before_;
};

#define CORVANE_LAB_OR_SKIP(lab)                                 \
  Lab& lab = Lab::shared();                                      \
  if (!lab.error.empty()) {                                      \
    state.SkipWithError(lab.error.c_str());                      \
    return;                                                      \
  }                                                              \
  ThreadInNamespace inside(lab.clientNamespace());               \
  if (!inside.entered()) {                                       \
    state.SkipWithError("could not enter the client namespace"); \
    return;                                                      \
  }

}  // namespace corvane::inspectorlab
