#include "corvane/platform/bpf/ConnectFastPath.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/types.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "FastPathRecords.h"
#include "KernelDevice.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/bpf/CgroupHierarchy.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/Threads.hpp"

#ifdef CORVANE_HAVE_BPF
#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "ConnectFastPath.skel.h"
#endif

namespace corvane {
namespace {

constexpr long cgroup2Magic = 0x63677270;
[[maybe_unused]] constexpr std::chrono::milliseconds reportInterval{50};
// While reports keep coming, the reader looks again this soon, so the kernel need not wake it (a
// wake-up is an interrupt the connecting CPU sends itself, paid inside connect()).
[[maybe_unused]] constexpr std::chrono::milliseconds busyReportInterval{2};

std::string reasonOf(int error) { return std::strerror(error); }

// The key of a decision, or why its destination cannot be one.
std::expected<fast_path_key, std::string> keyOf(const FastPathDecision& decision) {
  fast_path_key key{};
  key.file = {kernelDeviceOf(decision.program.device), decision.program.inode, decision.program.changeTimeNanoseconds};
  key.port = decision.port;
  if (decision.protocol != IPPROTO_TCP && decision.protocol != IPPROTO_UDP) {
    return std::unexpected("The fast path answers only TCP and UDP flows, not protocol " +
                           std::to_string(decision.protocol) + ".");
  }
  key.protocol = static_cast<__u8>(decision.protocol);
  if (decision.protocol == IPPROTO_UDP && decision.verdict == FastPathVerdict::allow) {
    return std::unexpected(std::string(
        "The fast path does not let datagrams through: a datagram socket's mark could carry another send past the "
        "queue."));
  }
  in6_addr v6{};
  in_addr v4{};
  if (::inet_pton(AF_INET, decision.address.c_str(), &v4) == 1) {
    key.family = 4;
    std::memcpy(key.address, &v4, 4);
  } else if (::inet_pton(AF_INET6, decision.address.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      key.family = 4;
      std::memcpy(key.address, &v6.s6_addr[12], 4);
    } else {
      key.family = 6;
      std::memcpy(key.address, &v6, 16);
    }
  } else {
    return std::unexpected("The fast path needs a numeric address, not \"" + escapedForLog(decision.address) + "\".");
  }
  return key;
}

// Fills `report` in place: the reporting thread reuses one, so a report costs no allocation.
[[maybe_unused]] void readReport(const fast_path_report& raw, FastPathReport& report) {
  // The kernel counts a process's start for /proc/PID/stat in ticks of this rate.
  static const std::uint64_t nanosecondsPerTick = 1'000'000'000ull / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  report.pid = static_cast<pid_t>(raw.pid);
  report.uid = static_cast<uid_t>(raw.uid);
  report.startTime = raw.start_ns / nanosecondsPerTick;
  report.parentPID = static_cast<pid_t>(raw.parent_pid);
  report.parentStartTime = raw.parent_start_ns / nanosecondsPerTick;
  report.parentDevice = statDeviceOf(raw.parent_device);
  report.parentInode = raw.parent_inode;
  auto& decision = report.decision;
  decision.program = {statDeviceOf(raw.key.file.device), raw.key.file.inode, raw.key.file.ctime_ns};
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(raw.key.family == 4 ? AF_INET : AF_INET6, raw.key.address, text, sizeof text);
  decision.address.assign(text);
  decision.port = raw.key.port;
  decision.protocol = raw.key.protocol;
  decision.verdict = raw.verdict == FAST_PATH_DENY ? FastPathVerdict::deny : FastPathVerdict::allow;
  report.socket = raw.socket_cookie;
}

[[maybe_unused]] FastPathOpening readOpening(const fast_path_opening& raw) {
  FastPathOpening opening;
  opening.socket = raw.socket_cookie;
  opening.family = raw.family == 4 ? AF_INET : AF_INET6;
  std::memcpy(opening.local.data(), raw.local, sizeof raw.local);
  std::memcpy(opening.remote.data(), raw.remote, sizeof raw.remote);
  opening.localPort = raw.local_port;
  opening.remotePort = raw.remote_port;
  return opening;
}

[[maybe_unused]] std::uint64_t monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::expected<ExecutableVersion, std::string> executableVersionOf(const std::filesystem::path& path) {
  struct ::stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected("Could not read the version of " + escapedForLog(path.string()) + ": " + reasonOf(errno) +
                           ".");
  }
  return ExecutableVersion{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                           static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1'000'000'000ull +
                               static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
}

std::uint64_t ConnectFastPath::networkNamespaceCookie() {
  std::uint64_t cookie = 0;
  const FileDescriptor probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  socklen_t length = sizeof cookie;
  if (!probe || ::getsockopt(probe.get(), SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &length) != 0) return 0;
  return cookie;
}

std::optional<std::filesystem::path> ConnectFastPath::cgroupMount() {
  std::ifstream table("/proc/self/mountinfo");
  std::ostringstream mountinfo;
  mountinfo << table.rdbuf();
  return CgroupHierarchy::rootIn(mountinfo.str());
}

#ifdef CORVANE_HAVE_BPF

namespace {

int forwardLibbpf(enum libbpf_print_level level, const char* format, va_list arguments) {
  if (level == LIBBPF_DEBUG) return 0;
  static const Logger log("quillot.corvane.filter", "fastpath");
  char text[1024];
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  std::string line(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  log.debug(line);
  return length;
}

}  // namespace

struct ConnectFastPath::State {
  connect_fast_path* skeleton = nullptr;
  ring_buffer* reports = nullptr;
  FileDescriptor stop;
  std::thread reader;

  // Guards the epoch and the map's writes.
  mutable std::mutex mutex;
  std::uint64_t epoch = 0;
  // Apart, so a callback may call remember() or forgetAll().
  std::mutex reportMutex;
  std::function<void(const FastPathReport&)> report;
  std::function<void(const FastPathOpening&)> opening;
  std::atomic<std::uint64_t> passes{0};
  // Only the reporting thread touches it.
  FastPathReport scratch;

  ~State() {
    if (reader.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(stop.get(), &one, sizeof one);
      reader.join();
    }
    if (reports != nullptr) ring_buffer__free(reports);
    // Destroying the skeleton closes the links: the hooks detach here.
    if (skeleton != nullptr) connect_fast_path__destroy(skeleton);
  }

  static int handle(void* context, void* data, size_t size) {
    auto* state = static_cast<State*>(context);
    static_assert(sizeof(fast_path_opening) != sizeof(fast_path_report));
    if (size == sizeof(fast_path_opening)) {
      fast_path_opening raw{};
      std::memcpy(&raw, data, sizeof raw);
      const FastPathOpening opening = readOpening(raw);
      std::lock_guard lock(state->reportMutex);
      if (state->opening) runTask("quillot.corvane.filter.fastpath", [&] { state->opening(opening); });
      return 0;
    }
    if (size < sizeof(fast_path_report)) return 0;
    fast_path_report raw{};
    std::memcpy(&raw, data, sizeof raw);
    readReport(raw, state->scratch);
    std::lock_guard lock(state->reportMutex);
    if (state->report) runTask("quillot.corvane.filter.fastpath", [&] { state->report(state->scratch); });
    return 0;
  }

  void read() {
    pollfd waiting[2] = {{ring_buffer__epoll_fd(reports), POLLIN, 0}, {stop.get(), POLLIN, 0}};
    bool busy = false;
    for (;;) {
      // The kernel wakes the reader only when reports pile up; the rest are fetched on time, soon
      // after the last when it brought some.
      const auto interval = busy ? busyReportInterval : reportInterval;
      if (::poll(waiting, 2, static_cast<int>(interval.count())) < 0 && errno != EINTR) return;
      if ((waiting[1].revents & POLLIN) != 0) return;
      busy = ring_buffer__consume(reports) > 0;
      passes.fetch_add(1, std::memory_order_release);
    }
  }
};

bool ConnectFastPath::built() { return true; }

std::expected<std::unique_ptr<ConnectFastPath>, std::string> ConnectFastPath::load(const std::filesystem::path& cgroup,
                                                                                   Settings settings) {
  if (settings.allowMark == 0)
    return std::unexpected(std::string("The fast path needs a nonzero mark for allowed flows."));
  struct ::statfs info {};
  if (::statfs(cgroup.c_str(), &info) != 0 || info.f_type != cgroup2Magic) {
    return std::unexpected("The kernel fast path needs a cgroup v2 folder, and " + escapedForLog(cgroup.string()) +
                           " is not one.");
  }
  const FileDescriptor folder(::open(cgroup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    return std::unexpected("Could not open the cgroup " + escapedForLog(cgroup.string()) + ": " + reasonOf(errno) +
                           ".");
  }
  static std::once_flag quiet;
  std::call_once(quiet, [] { libbpf_set_print(forwardLibbpf); });

  auto state = std::make_unique<State>();
  state->skeleton = connect_fast_path__open();
  if (state->skeleton == nullptr) {
    return std::unexpected("Could not open the kernel fast path's programs: " + reasonOf(errno) + ".");
  }
  state->skeleton->rodata->allow_mark = settings.allowMark;
  const std::uint64_t networkNamespace =
      settings.networkNamespace != 0 ? settings.networkNamespace : networkNamespaceCookie();
  if (networkNamespace == 0) {
    return std::unexpected(std::string(
        "The kernel gives no cookie for this network namespace, so the fast path could not tell its connections from "
        "other namespaces'."));
  }
  state->skeleton->rodata->netns_cookie = networkNamespace;
  state->skeleton->rodata->has_queue_group = settings.queueGroup ? 1 : 0;
  state->skeleton->rodata->queue_group = settings.queueGroup.value_or(0);
  if (connect_fast_path__load(state->skeleton) != 0) {
    const int error = errno;
    if (error == EPERM || error == EACCES) {
      return std::unexpected(
          std::string("The kernel refused the fast path's programs: loading them needs CAP_BPF and CAP_PERFMON."));
    }
    return std::unexpected("The kernel refused the fast path's programs: " + reasonOf(error) + ".");
  }
  if (state->skeleton->bss == nullptr) {
    return std::unexpected(std::string("The kernel cannot share the fast path's epoch with this process."));
  }
  auto& programs = state->skeleton->progs;
  auto& links = state->skeleton->links;
  const std::pair<bpf_program*, bpf_link**> hooks[] = {{programs.fast_path_connect4, &links.fast_path_connect4},
                                                       {programs.fast_path_connect6, &links.fast_path_connect6},
                                                       {programs.fast_path_sendmsg4, &links.fast_path_sendmsg4},
                                                       {programs.fast_path_sendmsg6, &links.fast_path_sendmsg6},
                                                       {programs.fast_path_opening, &links.fast_path_opening}};
  for (const auto& [program, link] : hooks) {
    *link = bpf_program__attach_cgroup(program, folder.get());
    if (*link == nullptr) {
      return std::unexpected("Could not attach the fast path to the cgroup " + escapedForLog(cgroup.string()) + ": " +
                             reasonOf(errno) + ".");
    }
  }
  state->reports = ring_buffer__new(bpf_map__fd(state->skeleton->maps.reports), &State::handle, state.get(), nullptr);
  if (state->reports == nullptr) {
    return std::unexpected("Could not read the fast path's reports: " + reasonOf(errno) + ".");
  }
  state->stop = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->stop) return std::unexpected("Could not start the fast path's reports: " + reasonOf(errno) + ".");
  State* raw = state.get();
  state->reader = std::thread([raw] { raw->read(); });
  nameThread(state->reader, "quillot.corvane.filter.fastpath");
  return std::unique_ptr<ConnectFastPath>(new ConnectFastPath(std::move(state)));
}

std::uint64_t ConnectFastPath::epoch() const {
  std::lock_guard lock(state_->mutex);
  return state_->epoch;
}

std::expected<void, std::string> ConnectFastPath::remember(const FastPathDecision& decision,
                                                           std::chrono::nanoseconds lifetime, std::uint64_t judgedAt) {
  auto key = keyOf(decision);
  if (!key) return std::unexpected(key.error());
  std::lock_guard lock(state_->mutex);
  if (judgedAt != state_->epoch) {
    return std::unexpected(
        std::string("The flow was judged before the last change of rules, so it is not remembered."));
  }
  fast_path_value value{};
  const std::uint64_t now = monotonicNow();
  const auto span = static_cast<std::uint64_t>(std::max<std::int64_t>(lifetime.count(), 0));
  value.expires_ns = span > UINT64_MAX - now ? UINT64_MAX : now + span;
  value.epoch = state_->epoch;
  value.verdict = decision.verdict == FastPathVerdict::deny ? FAST_PATH_DENY : FAST_PATH_ALLOW;
  if (bpf_map_update_elem(bpf_map__fd(state_->skeleton->maps.decisions), &*key, &value, BPF_ANY) != 0) {
    return std::unexpected("Could not remember a decision in the kernel: " + reasonOf(errno) + ".");
  }
  return {};
}

void ConnectFastPath::forgetAll() {
  std::lock_guard lock(state_->mutex);
  // The kernel compares each entry's epoch with this one, so every entry is stale from here on;
  // removing them only frees the room.
  __atomic_store_n(&state_->skeleton->bss->epoch, ++state_->epoch, __ATOMIC_SEQ_CST);
  const int map = bpf_map__fd(state_->skeleton->maps.decisions);
  std::vector<fast_path_key> keys;
  fast_path_key key{}, next{};
  const fast_path_key* from = nullptr;
  while (bpf_map_get_next_key(map, from, &next) == 0) {
    keys.push_back(next);
    key = next;
    from = &key;
  }
  for (const auto& each : keys) bpf_map_delete_elem(map, &each);
}

std::size_t ConnectFastPath::size() const {
  std::lock_guard lock(state_->mutex);
  const int map = bpf_map__fd(state_->skeleton->maps.decisions);
  std::size_t count = 0;
  fast_path_key key{}, next{};
  const fast_path_key* from = nullptr;
  while (bpf_map_get_next_key(map, from, &next) == 0) {
    ++count;
    key = next;
    from = &key;
  }
  return count;
}

void ConnectFastPath::onReport(std::function<void(const FastPathReport&)> report) {
  std::lock_guard lock(state_->reportMutex);
  state_->report = std::move(report);
}

void ConnectFastPath::onOpening(std::function<void(const FastPathOpening&)> opening) {
  std::lock_guard lock(state_->reportMutex);
  state_->opening = std::move(opening);
}

std::uint64_t ConnectFastPath::readPasses() const { return state_->passes.load(std::memory_order_acquire); }

#else

struct ConnectFastPath::State {};

bool ConnectFastPath::built() { return false; }

std::expected<std::unique_ptr<ConnectFastPath>, std::string> ConnectFastPath::load(const std::filesystem::path&,
                                                                                   Settings) {
  return std::unexpected(std::string("The kernel fast path was not built."));
}

std::uint64_t ConnectFastPath::epoch() const { return 0; }
std::expected<void, std::string> ConnectFastPath::remember(const FastPathDecision& decision, std::chrono::nanoseconds,
                                                           std::uint64_t) {
  if (auto key = keyOf(decision); !key) return std::unexpected(key.error());
  return std::unexpected(std::string("The kernel fast path was not built."));
}
void ConnectFastPath::forgetAll() {}
std::size_t ConnectFastPath::size() const { return 0; }
void ConnectFastPath::onReport(std::function<void(const FastPathReport&)>) {}
void ConnectFastPath::onOpening(std::function<void(const FastPathOpening&)>) {}
std::uint64_t ConnectFastPath::readPasses() const { return 0; }

#endif

ConnectFastPath::ConnectFastPath(std::unique_ptr<State> state) : state_(std::move(state)) {}
ConnectFastPath::~ConnectFastPath() = default;

}  // namespace corvane
