#include "corvane/guard/ExecGuard.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/platform/bpf/ExecGuardKernel.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/ProcessStat.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// A file by where it lives, for matching an interpreter's event to the launch that named it.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

std::string descriptorPath(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return {};
  return std::string(target, static_cast<std::size_t>(length));
}

// The file `name` means to process `pid`: resolved inside that process's own root, so a program
// started in a chroot names its interpreter there.
std::optional<FileIdentity> interpreterIn(std::int32_t pid, const std::string& name) {
  const std::string root = "/proc/" + std::to_string(pid) + "/root";
  const int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return std::nullopt;
  struct ::open_how how {};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, rootFd, name.c_str(), &how, sizeof how);
  ::close(rootFd);
  if (fd < 0) return std::nullopt;
  struct ::stat info {};
  const bool ok = ::fstat(static_cast<int>(fd), &info) == 0;
  ::close(static_cast<int>(fd));
  if (!ok) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// The file a process runs now (a stat through /proc, which opens nothing).
std::optional<FileIdentity> imageOf(std::int32_t pid) {
  struct ::stat info {};
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Whether the exec `pid` waits in opens an ELF program's interpreter: the kernel's own stack
// says so (the ELF handler opens it), where a failed exec followed by the loader by name, or a
// script whose "#!" names the loader, opens it as the program to run. Unreadable: not known to be.
bool opensElfInterpreter(std::int32_t pid) {
  const std::filesystem::path path("/proc/" + std::to_string(pid) + "/stack");
  // The kernel shows the stack of a task only once it sleeps: the event may come a moment before
  // the process waits for its answer.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto stack = readAtMost(path, 16384, Overlong::cut);
    if (!stack) return false;
    if (!stack->empty()) {
      return stack->find("load_elf_binary") != std::string::npos && stack->find("load_script") == std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(10));
  }
  return false;
}

bool startsAsElf(int fd) {
  char magic[4] = {};
  return ::pread(fd, magic, sizeof magic, 0) == 4 && std::memcmp(magic,
                                                                 "\x7f"
                                                                 "ELF",
                                                                 4) == 0;
}

}  // namespace

struct ExecGuard::State {
  struct Held {
    int fd = -1;
    std::int32_t pid = 0;
    struct ::stat info {};
    Clock::time_point deadline;
    // When the reader took the event from the kernel.
    Clock::time_point received;
    std::atomic<bool> answered{false};
    // Answered at its deadline, unexamined, where launches are refused.
    std::atomic<bool> refusedUnexamined{false};
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  };
  using HeldPtr = std::shared_ptr<Held>;

  // The launch a process's execve is under way with, and the files its interpreters are.
  struct Recent {
    Uuid id;
    std::set<FileIdentity> interpreters;
    Clock::time_point at;
    // What the process ran when the execve began: it runs that until the execve is through.
    std::optional<FileIdentity> image;
  };

  // A launch the reader answered and records once every event of the same read is answered.
  struct Unrecorded {
    HeldPtr held;
    ExecInfo exec;
    ProgramFacts facts;
    GuardDecision decision;
    bool enforced = true;
  };

  Settings settings;
  ProgramExaminer& examiner;
  LaunchSink& sink;
  int fanotify = -1;
  int wake = -1;
  std::int32_t self = ::getpid();
  ProgramFactsCache cache;
  // The kernel's side, where the BPF LSM runs; none: fanotify alone.
  std::unique_ptr<ExecGuardKernel> kernel;

  mutable std::mutex configMutex;
  std::shared_ptr<const GuardConfig> config = std::make_shared<GuardConfig>();

  // Each file owner's examinations wait on a queue of their own, served by workers of their own:
  // one user's files, however large or slow, never hold another's launches. Past `ownQueues`
  // owners, the rest share one.
  struct OwnerQueue {
    std::deque<HeldPtr> items;
    std::size_t workers = 0;
    std::size_t idle = 0;
  };
  static constexpr std::size_t ownQueues = 64;
  static constexpr std::uint32_t sharedQueue = 0xffffffffu;
  std::mutex queueMutex;
  std::condition_variable queueReady;
  std::unordered_map<std::uint32_t, OwnerQueue> queues;
  // The files in the queue or with a worker, and the other events that wait for the same file's
  // examination: a burst of one new program's execs examines it once.
  std::unordered_map<FileKey, std::vector<HeldPtr>, FileKeyHash> examining;
  bool stopping = false;

  // The reader's own: events a worker holds, in deadline order (deadlines only grow).
  std::list<HeldPtr> waiting;
  // The reader's own: what it answered from the cache in this read, to record next.
  std::vector<Unrecorded> unrecorded;

  std::mutex recentMutex;
  std::unordered_map<std::int32_t, Recent> recent;

  struct LoaderRun {
    Clock::time_point ends;
    // The loader's file: a process that runs it still at the end has not loaded its program.
    FileIdentity loader;
  };
  // Processes running the loader as a program, until they open their first ELF file: while any
  // does, every open on the marked filesystems waits here too (and others' are let go at once).
  std::mutex loaderMutex;
  // Each with the moment it ends: a loader that opens no ELF file by then is not waited for.
  std::unordered_map<std::int32_t, LoaderRun> loaderRuns;
  std::vector<std::string> marked;

  std::thread reader;
  std::vector<std::thread> workers;
  std::atomic<bool> running{false};
  std::atomic<std::int64_t> seen{0}, blocked{0}, late{0};
  std::atomic<Clock::rep> lastTurn{Clock::now().time_since_epoch().count()};

  // Tells the kernel's programs what the mode refuses.
  void applyKernelModes(GuardMode mode) {
    if (!kernel || !running.load()) return;
    kernel->setModes({refuses(mode), mode == GuardMode::lockdown});
  }

  State(Settings s, ProgramExaminer& e, LaunchSink& k) : settings(std::move(s)), examiner(e), sink(k) {}
  ~State() {
    if (fanotify >= 0) ::close(fanotify);
    if (wake >= 0) ::close(wake);
  }

  static bool refuses(GuardMode mode) { return mode == GuardMode::protect || mode == GuardMode::lockdown; }

  // Whether a file's digest can change its verdict: only Lockdown refuses whatever no rule allows
  // and no identity vouches for, and there a user-changeable file passes by a digest rule or its
  // path alone.
  static bool digestDecides(const GuardConfig& config) {
    return config.mode != GuardMode::lockdown || std::ranges::any_of(config.rules, [](const GuardRule& rule) {
             return rule.kind == GuardRule::Kind::cdhash;
           });
  }

  std::shared_ptr<const GuardConfig> snapshot() const {
    std::lock_guard lock(configMutex);
    return config;
  }

  void respond(int fd, bool allow) const {
    const struct fanotify_response response { fd, static_cast<std::uint32_t>(allow ? FAN_ALLOW : FAN_DENY) };
    while (::write(fanotify, &response, sizeof response) < 0 && errno == EINTR) {
    }
  }

  // Answers once: whichever of the verdict and the deadline comes first.
  bool answer(Held& held, bool allow) {
    if (held.answered.exchange(true)) return false;
    respond(held.fd, allow);
    if (settings.answered) settings.answered(held.pid, held.received, Clock::now());
    return true;
  }

  void readerLoop() {
    alignas(struct fanotify_event_metadata) char buffer[64 * 1024];
    while (running.load()) {
      lastTurn.store(Clock::now().time_since_epoch().count());
      int timeout = 1000;
      std::optional<Clock::time_point> next = nextLoaderRunEnd();
      if (!waiting.empty()) next = std::min(next.value_or(waiting.front()->deadline), waiting.front()->deadline);
      if (next) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
        timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000));
      }
      struct ::pollfd fds[2] = {{fanotify, POLLIN, 0}, {wake, POLLIN, 0}};
      ::poll(fds, 2, timeout);
      expireWaiting();
      forgetEndedLoaderRuns();
      if (!running.load()) break;
      for (;;) {
        const ssize_t got = ::read(fanotify, buffer, sizeof buffer);
        if (got <= 0) break;
        const Clock::time_point received = Clock::now();
        auto* event = reinterpret_cast<struct fanotify_event_metadata*>(buffer);
        ssize_t left = got;
        for (; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) handle(*event, received);
        // Every event of a read is answered before any is recorded: a burst's execs wait for
        // verdicts only, not for the reading of other processes' facts. An interpreter's event
        // comes only after its program's answer, so in a later read, after its program's record.
        for (Unrecorded& launch : unrecorded) {
          record(*launch.held, std::move(launch.exec), launch.facts, launch.decision, launch.enforced, false);
        }
        unrecorded.clear();
      }
    }
  }

  void expireWaiting() {
    const auto now = Clock::now();
    while (!waiting.empty() && (waiting.front()->answered.load() || waiting.front()->deadline <= now)) {
      HeldPtr held = std::move(waiting.front());
      waiting.pop_front();
      // Unexamined by its deadline: where launches are refused, so is one not known to be allowed.
      const bool refuse = refuses(snapshot()->mode);
      if (refuse) held->refusedUnexamined.store(true);
      if (answer(*held, !refuse)) late.fetch_add(1);
    }
  }

  void handle(const struct fanotify_event_metadata& event, Clock::time_point received) {
    // The process's descriptor comes as an info record; nothing here needs it beyond the event.
    for (std::size_t at = event.metadata_len; at + sizeof(struct fanotify_event_info_header) <= event.event_len;) {
      const auto* header =
          reinterpret_cast<const struct fanotify_event_info_header*>(reinterpret_cast<const char*>(&event) + at);
      if (header->len == 0) break;
      if (header->info_type == FAN_EVENT_INFO_TYPE_PIDFD) {
        const int pidfd = reinterpret_cast<const struct fanotify_event_info_pidfd*>(header)->pidfd;
        if (pidfd >= 0) ::close(pidfd);
      }
      at += header->len;
    }
    if (event.vers != FANOTIFY_METADATA_VERSION || event.fd < 0) return;
    auto held = std::make_shared<Held>();
    held->fd = event.fd;
    held->pid = event.pid;
    held->received = received;
    if (event.mask & FAN_OPEN_PERM) {
      if (!loaderOpening(event.pid, held->fd)) {
        answer(*held, true);
        return;
      }
    } else if (!(event.mask & FAN_OPEN_EXEC_PERM)) {
      return;
    }
    if (event.pid == self || ::fstat(held->fd, &held->info) != 0) {
      answer(*held, true);
      return;
    }
    held->deadline = Clock::now() + settings.deadline;
    if (std::optional<ProgramFacts> known = cache.find(FileKey::of(held->info))) {
      judge(held, *known, false, &unrecorded);
      return;
    }
    waiting.push_back(held);
    {
      std::lock_guard lock(queueMutex);
      if (const auto found = examining.find(FileKey::of(held->info)); found != examining.end()) {
        found->second.push_back(held);
        return;
      }
      examining.emplace(FileKey::of(held->info), std::vector<HeldPtr>{});
      std::uint32_t owner = held->info.st_uid;
      if (!queues.contains(owner) && queues.size() >= ownQueues) owner = sharedQueue;
      OwnerQueue& queue = queues[owner];
      queue.items.push_back(held);
      if (queue.items.size() > queue.idle && queue.workers < std::max<std::size_t>(1, settings.workers)) {
        ++queue.workers;
        ++queue.idle;
        workers.emplace_back([this, owner] { workerLoop(owner); });
      }
    }
    queueReady.notify_all();
  }

  // Whether this open is the first ELF file of a process that runs the loader: the launch to judge.
  bool loaderOpening(std::int32_t pid, int fd) {
    std::lock_guard lock(loaderMutex);
    if (!loaderRuns.contains(pid) || pid == self || !startsAsElf(fd)) return false;
    loaderRuns.erase(pid);
    if (loaderRuns.empty()) watchOpens(false);
    return true;
  }

  std::optional<Clock::time_point> nextLoaderRunEnd() {
    std::lock_guard lock(loaderMutex);
    std::optional<Clock::time_point> next;
    for (const auto& [_, run] : loaderRuns) next = std::min(next.value_or(run.ends), run.ends);
    return next;
  }

  // Loader runs that ended, or whose time is up; called by the reader at each turn. A loader still
  // running as the program at its end has been kept from loading anything (a tracer stopped it):
  // where launches are refused it is ended, since its program would run unjudged.
  void forgetEndedLoaderRuns() {
    std::lock_guard lock(loaderMutex);
    if (loaderRuns.empty()) return;
    const auto now = Clock::now();
    const bool refusing = refuses(snapshot()->mode);
    std::erase_if(loaderRuns, [&](const auto& item) {
      const auto& [pid, run] = item;
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      if (run.ends > now) return false;
      if (refusing && imageOf(pid) == run.loader) {
        ::kill(pid, SIGKILL);
        blocked.fetch_add(1);
      }
      return true;
    });
    if (loaderRuns.empty()) watchOpens(false);
  }

  void startLoaderRun(std::int32_t pid, FileIdentity loader) {
    std::lock_guard lock(loaderMutex);
    if (loaderRuns.empty()) watchOpens(true);
    loaderRuns[pid] = LoaderRun{Clock::now() + settings.loaderRun, loader};
  }

  // With loaderMutex held.
  void watchOpens(bool on) {
    for (const std::string& path : marked) {
      ::fanotify_mark(fanotify, (on ? FAN_MARK_ADD : FAN_MARK_REMOVE) | FAN_MARK_FILESYSTEM, FAN_OPEN_PERM, AT_FDCWD,
                      path.c_str());
    }
  }

  // Workers are started by the reader, whose thread alone adds to `workers`; they end with the guard.
  void workerLoop(std::uint32_t owner) {
    for (;;) {
      HeldPtr held;
      {
        std::unique_lock lock(queueMutex);
        OwnerQueue& queue = queues[owner];
        queueReady.wait(lock, [&] { return stopping || !queue.items.empty(); });
        if (stopping && queue.items.empty()) return;
        held = std::move(queue.items.front());
        queue.items.pop_front();
        --queue.idle;
      }
      const bool decides = digestDecides(*snapshot());
      ProgramFacts facts = examiner.examine(held->fd, descriptorPath(held->fd), held->info, decides);
      const FileKey key = FileKey::of(held->info);
      // Read without a digest that decides by now: good for these launches, not for later ones.
      if (decides || !digestDecides(*snapshot())) cache.insert(key, facts);
      std::vector<HeldPtr> alike;
      {
        std::lock_guard lock(queueMutex);
        if (auto node = examining.extract(key)) alike = std::move(node.mapped());
      }
      judge(held, facts, true);
      for (const HeldPtr& other : alike) judge(other, facts, true);
      {
        std::lock_guard lock(queueMutex);
        ++queues[owner].idle;
      }
      // Wakes the reader so the answered event leaves its deadline list.
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }
  }

  // `recordFirst`: a worker's verdict, which must find the launch recorded before the kernel
  // moves on to the interpreters; the reader answers first and records after (in `later`, once
  // the rest of its read is answered), since it reads the next events only when those are done.
  void judge(const HeldPtr& held, const ProgramFacts& facts, bool recordFirst,
             std::vector<Unrecorded>* later = nullptr) {
    // The loader's opens must be watched before it may run.
    recordFirst = recordFirst || facts.loader;
    const std::shared_ptr<const GuardConfig> config = snapshot();
    ExecInfo exec;
    exec.path = facts.path;
    exec.pid = held->pid;
    exec.teamID = facts.teamID;
    exec.signingID = facts.signingID;
    exec.cdhash = facts.cdhash;
    exec.category = facts.category;
    exec.isPlatform = facts.isPlatform;
    exec.quarantined = facts.quarantined;
    GuardDecision decision = config->mode == GuardMode::off
                                 ? GuardDecision{true, GuardDecision::Reason::monitorOnly}
                                 : decideLaunch(config->mode, exec, config->rules, settings.places.contains(exec.path));
    // No rule on its digest or identity could be checked: only a rule naming its path lets it run.
    if (facts.unexamined && refuses(config->mode) && decision.allowed &&
        decision.reason != GuardDecision::Reason::allowRule) {
      decision = {false, GuardDecision::Reason::notAllowlisted};
    }
    bool enforced = true;
    // The kernel refuses a refused program's executable mappings too (the loader's of the program
    // it loads), wherever its file is reached from.
    if (kernel && !decision.allowed && refuses(config->mode)) {
      kernel->setVerdict({static_cast<std::uint64_t>(held->info.st_dev), held->info.st_ino,
                          static_cast<std::uint64_t>(FileKey::of(held->info).changedNanoseconds)},
                         false);
    }
    if (!recordFirst) enforced = answer(*held, decision.allowed);
    if (config->mode != GuardMode::off) {
      if (later && !recordFirst) {
        later->push_back(Unrecorded{held, std::move(exec), facts, decision, enforced});
      } else {
        record(*held, std::move(exec), facts, decision, enforced, recordFirst);
      }
    }
    // A deadline passing between the record and this answer lets it through unreported: the
    // window is the few instructions between the two.
    if (recordFirst) answer(*held, decision.allowed);
  }

  void record(const Held& held, ExecInfo exec, const ProgramFacts& facts, const GuardDecision& decision,
              bool enforcedSoFar, bool beforeAnswer) {
    const FileIdentity file{held.info.st_dev, held.info.st_ino};
    std::optional<FileIdentity> interpreter;
    if (facts.interpreter) interpreter = interpreterIn(held.pid, *facts.interpreter);
    const std::optional<FileIdentity> image = imageOf(held.pid);
    std::optional<Uuid> folded;
    {
      std::lock_guard lock(recentMutex);
      const auto found = recent.find(held.pid);
      // Only inside the same execve: a later exec of the loader by name is a launch of its own.
      // The loader loads the program it is given: it folds in only as an ELF program's
      // interpreter, which the kernel has loaded that program for already.
      if (found != recent.end() && found->second.interpreters.contains(file) && image && found->second.image == image &&
          Clock::now() - found->second.at < std::chrono::seconds(5) &&
          (!facts.loader || opensElfInterpreter(held.pid))) {
        if (interpreter) found->second.interpreters.insert(*interpreter);
        folded = found->second.id;
      } else {
        if (recent.size() > 4096) {
          const auto old = Clock::now() - std::chrono::seconds(5);
          std::erase_if(recent, [old](const auto& item) { return item.second.at < old; });
        }
        Recent launch{Uuid::random(), {}, Clock::now(), image};
        if (interpreter) launch.interpreters.insert(*interpreter);
        recent[held.pid] = launch;
        if (facts.loader && decision.allowed) {
          // The loader run by name reports only itself: the file it loads is the launch.
          startLoaderRun(held.pid, file);
          return;
        }
        exec.arguments.clear();
        fillProcess(exec);
        bool enforced = beforeAnswer ? !held.answered.load() : enforcedSoFar;
        GuardDecision told = decision;
        if (!enforced && held.refusedUnexamined.load()) {
          // Refused at its deadline: what it was found to be later did not run.
          told = {false, GuardDecision::Reason::notAllowlisted};
          enforced = true;
        }
        seen.fetch_add(1);
        if (!told.allowed && enforced) blocked.fetch_add(1);
        GuardEvent event{launch.id, Date::now(), std::move(exec), told.allowed || !enforced, told.reason, enforced};
        sinkLaunch(std::move(event));
        return;
      }
    }
    if (!decision.allowed && folded) {
      blocked.fetch_add(1);
      sink.refusedLater(*folded, decision.reason);
    }
  }

  void sinkLaunch(GuardEvent event) { sink.launched(event); }

  static void fillProcess(ExecInfo& exec) {
    const std::string base = "/proc/" + std::to_string(exec.pid);
    if (auto stat = readAtMost(std::filesystem::path(base + "/stat"), 4096, Overlong::cut)) {
      if (auto parsed = parseProcessStat(*stat)) exec.ppid = parsed->parentPID;
    }
    if (auto status = readAtMost(std::filesystem::path(base + "/status"), 16384, Overlong::cut)) {
      // The real uid: the first number of the line.
      if (auto uid = statusValue(*status, "Uid")) {
        exec.uid = static_cast<std::uint32_t>(std::strtoul(std::string(*uid).c_str(), nullptr, 10));
      }
    }
    if (exec.ppid > 0) {
      const std::string parent = "/proc/" + std::to_string(exec.ppid) + "/exe";
      char target[4096];
      const ssize_t length = ::readlink(parent.c_str(), target, sizeof target - 1);
      if (length > 0) exec.parentPath = std::string(target, static_cast<std::size_t>(length));
    }
  }
};

ExecGuard::ExecGuard(std::unique_ptr<State> state) : state_(std::move(state)) {}

ExecGuard::~ExecGuard() { stop(); }

std::expected<std::unique_ptr<ExecGuard>, std::string> ExecGuard::create(Settings settings, ProgramExaminer& examiner,
                                                                         LaunchSink& sink) {
  auto state = std::make_unique<State>(std::move(settings), examiner, sink);
  state->fanotify =
      ::fanotify_init(FAN_CLASS_CONTENT | FAN_UNLIMITED_QUEUE | FAN_REPORT_PIDFD | FAN_CLOEXEC | FAN_NONBLOCK,
                      O_RDONLY | O_LARGEFILE | O_CLOEXEC);
  if (state->fanotify < 0) {
    return std::unexpected("The kernel refused the exec guard its launch events (" + std::string(std::strerror(errno)) +
                           ").");
  }
  if (state->settings.kernel) {
    if (auto loaded = ExecGuardKernel::load(state->settings.kernelScope)) state->kernel = std::move(*loaded);
  }
  state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake < 0) return std::unexpected(std::string("The exec guard could not make its wake-up descriptor."));
  return std::unique_ptr<ExecGuard>(new ExecGuard(std::move(state)));
}

std::expected<void, std::string> ExecGuard::markFilesystem(const std::string& path,
                                                           std::optional<std::uint64_t> kernelDevice) {
  if (::fanotify_mark(state_->fanotify, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN_EXEC_PERM, AT_FDCWD,
                      path.c_str()) != 0) {
    return std::unexpected("Launches from " + path + " cannot be watched (" + std::strerror(errno) + ").");
  }
  if (state_->kernel) {
    // The device the kernel knows the filesystem by: the mount table's, which a subvolume's
    // files do not show in their own status.
    std::uint64_t device = kernelDevice.value_or(0);
    if (const int fd = device != 0 ? -1 : ::open(path.c_str(), O_PATH | O_CLOEXEC); fd >= 0) {
      struct ::stat info {};
      if (const std::optional<FileMount> mount = mountOfOpenFile(fd)) {
        device = (std::uint64_t{mount->major} << 20) | mount->minor;
      } else if (::fstat(fd, &info) == 0) {
        device = ExecGuardKernel::kernelDevice(info.st_dev);
      }
      ::close(fd);
    }
    if (device == 0 || !state_->kernel->markFilesystem(device)) {
      return std::unexpected("Launches from " + path + " cannot be left to fanotify by the kernel's guard.");
    }
  }
  std::lock_guard lock(state_->loaderMutex);
  state_->marked.push_back(path);
  return {};
}

void ExecGuard::setConfig(GuardConfig config) {
  auto next = std::make_shared<const GuardConfig>(std::move(config));
  std::lock_guard lock(state_->configMutex);
  // Facts read without a digest no longer do once a digest decides.
  if (State::digestDecides(*next) && !State::digestDecides(*state_->config)) state_->cache.clear();
  // Refusals stand for the rules and the mode they were made under.
  if (state_->kernel) state_->kernel->forgetVerdicts();
  state_->applyKernelModes(next->mode);
  state_->config = std::move(next);
}

GuardConfig ExecGuard::config() const { return *state_->snapshot(); }

void ExecGuard::start() {
  if (state_->running.exchange(true)) return;
  state_->stopping = false;
  state_->reader = std::thread([s = state_.get()] { s->readerLoop(); });
  state_->applyKernelModes(state_->snapshot()->mode);
}

void ExecGuard::stop() {
  if (!state_ || !state_->running.exchange(false)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(state_->wake, &one, sizeof one);
  state_->reader.join();
  // Nothing is refused in the kernel for a guard that has stopped.
  if (state_->kernel) state_->kernel->setModes({});
  {
    std::lock_guard lock(state_->queueMutex);
    state_->stopping = true;
  }
  state_->queueReady.notify_all();
  for (std::thread& worker : state_->workers) worker.join();
  state_->workers.clear();
  state_->queues.clear();
  // What is still held runs: nothing waits on a guard that has stopped.
  for (const State::HeldPtr& held : state_->waiting) state_->answer(*held, true);
  state_->waiting.clear();
}

bool ExecGuard::decidesInKernel() const { return state_->kernel != nullptr; }
std::int64_t ExecGuard::launchesSeen() const { return state_->seen.load(); }
std::int64_t ExecGuard::blocked() const { return state_->blocked.load(); }
std::int64_t ExecGuard::late() const { return state_->late.load(); }
std::chrono::steady_clock::time_point ExecGuard::lastTurn() const {
  return Clock::time_point(Clock::duration(state_->lastTurn.load()));
}

}  // namespace corvane
