#include "corvane/platform/bpf/ConnectRecord.hpp"

#include <fcntl.h>
#include <linux/types.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ConnectRecords.h"
#include "KernelDevice.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

#ifdef CORVANE_HAVE_BPF
#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "ConnectRecord.skel.h"
#endif

namespace corvane {

#ifdef CORVANE_HAVE_BPF

namespace {

constexpr long cgroup2Magic = 0x63677270;
static_assert(ConnectRecord::shares == CONNECT_RECORD_SHARES &&
              ConnectRecord::roomPerShare == CONNECT_RECORD_SHARE_ROOM);

std::string reasonOf(int error) { return std::strerror(error); }

ConnectRecord::Task taskOf(const connect_task& raw) {
  // The kernel counts a process's start for /proc/PID/stat in ticks of this rate.
  static const std::uint64_t nanosecondsPerTick = 1'000'000'000ull / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  ConnectRecord::Task task;
  task.pid = static_cast<pid_t>(raw.pid);
  task.uid = static_cast<uid_t>(raw.uid);
  task.group = static_cast<gid_t>(raw.gid);
  task.startTime = raw.start_ns / nanosecondsPerTick;
  task.executable = {statDeviceOf(raw.device), raw.inode, raw.ctime_ns};
  if (raw.parent_pid != 0) {
    task.parentPID = static_cast<pid_t>(raw.parent_pid);
    task.parentStartTime = raw.parent_start_ns / nanosecondsPerTick;
    task.parentDevice = statDeviceOf(raw.parent_device);
    task.parentInode = raw.parent_inode;
  }
  return task;
}

struct EndsHash {
  std::size_t operator()(const connect_ends& ends) const noexcept {
    static_assert(sizeof(connect_ends) % sizeof(std::uint64_t) == 0);
    std::uint64_t words[sizeof(connect_ends) / sizeof(std::uint64_t)];
    std::memcpy(words, &ends, sizeof words);
    std::uint64_t hash = 0x9e3779b97f4a7c15ull;
    for (const std::uint64_t word : words) hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
  }
};

struct EndsEqual {
  bool operator()(const connect_ends& one, const connect_ends& other) const noexcept {
    return std::memcmp(&one, &other, sizeof one) == 0;
  }
};

// What the kernel handed on of the openings, read ahead of the shares: only an opening this read
// cannot vouch for is looked up there.
struct ReportedOpenings {
  // The openings read and not yet named by a queued SYN, the newest on each ends.
  std::unordered_map<connect_ends, connect_opening, EndsHash, EndsEqual> byEnds;
  // The kernel's count of openings it could not hand on, when last read.
  std::uint64_t unreported = 0;
};

// Past this many openings read and not asked for (loopback connections, SYNs never queued), the
// read ones are let go: the shares still hold them.
constexpr std::size_t reportedRoom = 16384;

}  // namespace

struct ConnectRecord::State {
  connect_record* skeleton = nullptr;
  std::array<int, shares> openings{};
  std::array<int, shares> datagrams{};

  // The kernel's reports of openings, read when a SYN asks for its record.
  ring_buffer* reports = nullptr;
  std::mutex reportedMutex;
  ReportedOpenings reported;

  static int onReport(void* context, void* data, std::size_t size) {
    if (size < sizeof(opening_report)) return 0;
    opening_report report;
    std::memcpy(&report, data, sizeof report);
    auto& byEnds = static_cast<ReportedOpenings*>(context)->byEnds;
    if (byEnds.size() >= reportedRoom) byEnds.clear();
    byEnds.insert_or_assign(report.ends, report.opening);
    return 0;
  }

  // The opening on `key` as the reports tell it: true with `into` filled when one was read and
  // nothing since went unreported, so it is the newest on those ends; false when the shares must
  // be asked. Taken: a SYN sent again finds it in the shares.
  bool reportedOpening(const connect_ends& key, connect_opening& into) {
    if (reports == nullptr) return false;
    const std::lock_guard lock(reportedMutex);
    // Every opening whose SYN reached the queue was recorded before its SYN left, so it is read by now.
    ring_buffer__consume(reports);
    const std::uint64_t unreported =
        std::atomic_ref<__u64>(skeleton->bss->openings_unreported).load(std::memory_order_acquire);
    if (unreported != reported.unreported) {
      // An opening the reports do not hold may be newer than one they do, on the same ends.
      reported.byEnds.clear();
      reported.unreported = unreported;
      return false;
    }
    const auto found = reported.byEnds.find(key);
    if (found == reported.byEnds.end()) return false;
    into = found->second;
    reported.byEnds.erase(found);
    return true;
  }

  // Which uid has which share: given out as the filter meets each uid, while one is free.
  std::mutex mutex;
  std::unordered_map<uid_t, std::uint32_t> assigned;
  std::uint32_t nextFree = 1;

  // The share of `uid`, given one now if it has none and one is free; 0 (the share of every uid
  // without one of its own) otherwise.
  std::uint32_t shareOf(uid_t uid) {
    const std::lock_guard lock(mutex);
    if (const auto found = assigned.find(uid); found != assigned.end()) return found->second;
    if (nextFree >= shares) return 0;
    const std::uint32_t share = nextFree;
    const __u32 key = static_cast<__u32>(uid);
    if (bpf_map_update_elem(bpf_map__fd(skeleton->maps.uid_shares), &key, &share, BPF_ANY) != 0) return 0;
    ++nextFree;
    assigned.emplace(uid, share);
    return share;
  }

  // Whether `found` holds in the share of `uid` or, for what was kept before that uid had a share of
  // its own, in share 0; in every share when the uid is not known.
  template <class Found>
  bool inShares(const std::array<int, shares>& maps, std::optional<uid_t> uid, Found found) {
    if (!uid) return std::any_of(maps.begin(), maps.end(), found);
    const std::uint32_t share = shareOf(*uid);
    return found(maps[share]) || (share != 0 && found(maps[0]));
  }

  ~State() {
    if (reports != nullptr) ring_buffer__free(reports);
    // Destroying the skeleton closes the links: the hooks detach here.
    if (skeleton != nullptr) connect_record__destroy(skeleton);
  }
};

bool ConnectRecord::built() { return true; }

std::expected<std::unique_ptr<ConnectRecord>, std::string> ConnectRecord::load(const std::filesystem::path& cgroup) {
  struct ::statfs info {};
  if (::statfs(cgroup.c_str(), &info) != 0 || info.f_type != cgroup2Magic) {
    return std::unexpected("The kernel's connect record needs a cgroup v2 folder, and " +
                           escapedForLog(cgroup.string()) + " is not one.");
  }
  const FileDescriptor folder(::open(cgroup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    return std::unexpected("Could not open the cgroup " + escapedForLog(cgroup.string()) + ": " + reasonOf(errno) +
                           ".");
  }
  auto state = std::make_unique<State>();
  state->skeleton = connect_record__open();
  if (state->skeleton == nullptr) {
    return std::unexpected("Could not open the connect record's programs: " + reasonOf(errno) + ".");
  }
  // Parents are read for the loading thread's namespace alone (for every one where it has no cookie).
  state->skeleton->rodata->netns_cookie = ConnectFastPath::networkNamespaceCookie();
  if (connect_record__load(state->skeleton) != 0) {
    const int error = errno;
    if (error == EPERM || error == EACCES) {
      return std::unexpected(
          std::string("The kernel refused the connect record's programs: loading them needs CAP_BPF and CAP_PERFMON."));
    }
    return std::unexpected("The kernel refused the connect record's programs: " + reasonOf(error) + ".");
  }
  auto& maps = state->skeleton->maps;
  state->openings = {bpf_map__fd(maps.opening_share0), bpf_map__fd(maps.opening_share1),
                     bpf_map__fd(maps.opening_share2), bpf_map__fd(maps.opening_share3),
                     bpf_map__fd(maps.opening_share4), bpf_map__fd(maps.opening_share5),
                     bpf_map__fd(maps.opening_share6), bpf_map__fd(maps.opening_share7)};
  state->datagrams = {bpf_map__fd(maps.datagram_share0), bpf_map__fd(maps.datagram_share1),
                      bpf_map__fd(maps.datagram_share2), bpf_map__fd(maps.datagram_share3),
                      bpf_map__fd(maps.datagram_share4), bpf_map__fd(maps.datagram_share5),
                      bpf_map__fd(maps.datagram_share6), bpf_map__fd(maps.datagram_share7)};
  state->reports = ring_buffer__new(bpf_map__fd(maps.opening_reports), &State::onReport, &state->reported, nullptr);
  if (state->reports == nullptr) {
    return std::unexpected("Could not read the connect record's reports: " + reasonOf(errno) + ".");
  }
  state->reported.unreported = state->skeleton->bss->openings_unreported;
  // Root's from the start: the system's own services never wait in the shared one.
  state->shareOf(0);
  auto& programs = state->skeleton->progs;
  auto& links = state->skeleton->links;
  const std::pair<bpf_program*, bpf_link**> hooks[] = {
      {programs.connect_record4, &links.connect_record4},
      {programs.connect_record6, &links.connect_record6},
      {programs.connect_record_opening, &links.connect_record_opening},
      {programs.connect_record_sendmsg4, &links.connect_record_sendmsg4},
      {programs.connect_record_sendmsg6, &links.connect_record_sendmsg6}};
  for (const auto& [program, link] : hooks) {
    *link = bpf_program__attach_cgroup(program, folder.get());
    if (*link == nullptr) {
      return std::unexpected("Could not attach the connect record to the cgroup " + escapedForLog(cgroup.string()) +
                             ": " + reasonOf(errno) + ".");
    }
  }
  return std::unique_ptr<ConnectRecord>(new ConnectRecord(std::move(state)));
}

namespace {

bool keyOf(const ConnectRecord::ConnectionEnds& ends, bool withLocalAddress, connect_ends& key) {
  key = {};
  if (ends.networkNamespace == 0 || (ends.family != AF_INET && ends.family != AF_INET6)) return false;
  key.netns = ends.networkNamespace;
  const std::size_t size = ends.family == AF_INET ? 4 : 16;
  if (withLocalAddress) std::memcpy(key.local, ends.local.data(), size);
  std::memcpy(key.remote, ends.remote.data(), size);
  key.local_port = ends.localPort;
  key.remote_port = ends.remotePort;
  key.family = ends.family == AF_INET ? 4 : 6;
  return true;
}

}  // namespace

bool ConnectRecord::takeDatagram(const ConnectionEnds& ends, Task& into) const {
  connect_ends key{};
  if (!keyOf(ends, false, key)) return false;
  connect_task raw{};
  // Sent before its uid had a share of its own, it waits in the shared one.
  if (!state_->inShares(state_->datagrams, ends.uid,
                        [&](int share) { return bpf_map_lookup_and_delete_elem(share, &key, &raw) == 0; })) {
    return false;
  }
  into = taskOf(raw);
  return true;
}

bool ConnectRecord::find(const ConnectionEnds& ends, Opening& into) const {
  connect_ends key{};
  if (!keyOf(ends, true, key)) return false;
  connect_opening raw{};
  // Left in place in the shares: a SYN dropped unjudged and sent again is the same opening, and the
  // next connect on these ends replaces it.
  if (!state_->reportedOpening(key, raw) && !state_->inShares(state_->openings, ends.uid, [&](int share) {
        return bpf_map_lookup_elem(share, &key, &raw) == 0;
      })) {
    return false;
  }
  into.sender = taskOf(raw.sender);
  if (raw.has_connector != 0) {
    into.connector = taskOf(raw.connector);
  } else {
    into.connector.reset();
  }
  return true;
}

#else

struct ConnectRecord::State {};

bool ConnectRecord::built() { return false; }

std::expected<std::unique_ptr<ConnectRecord>, std::string> ConnectRecord::load(const std::filesystem::path&) {
  return std::unexpected(std::string("The kernel's connect record was not built."));
}

bool ConnectRecord::find(const ConnectionEnds&, Opening&) const { return false; }

bool ConnectRecord::takeDatagram(const ConnectionEnds&, Task&) const { return false; }

#endif

ConnectRecord::ConnectRecord(std::unique_ptr<State> state) : state_(std::move(state)) {}
ConnectRecord::~ConnectRecord() = default;

}  // namespace corvane
