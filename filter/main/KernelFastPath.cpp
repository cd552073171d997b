#include "KernelFastPath.hpp"

#include <netinet/in.h>
#include <sys/random.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/bpf/ConnectFastPath.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {
namespace {

const Logger log{"quillot.corvane.filter", "fastpath"};

// A device as stat gives it, in the kernel's numbering: major << 20 | minor.
std::uint64_t kernelDevice(std::uint64_t statDevice) {
  return (static_cast<std::uint64_t>(major(static_cast<dev_t>(statDevice))) << 20) |
         minor(static_cast<dev_t>(statDevice));
}

// The kernel's device number (major << 20 | minor) in the form stat gives.
std::uint64_t statDevice(std::uint64_t kernelDevice) {
  return static_cast<std::uint64_t>(
      makedev(static_cast<unsigned>(kernelDevice >> 20), static_cast<unsigned>(kernelDevice & 0xfffff)));
}

// Into `text`, reusing its room: the reports' thread names every report's program this way, its
// device as the kernel numbers it.
void writeProgramText(const ExecutableVersion& version, std::string& text) {
  // Three numbers of at most 20 digits and two colons; to_chars, as printf's parsing of its format
  // cost as much as the rest of a report's handling.
  char buffer[3 * 21];
  char* end = buffer;
  const std::uint64_t parts[] = {kernelDevice(version.device), version.inode, version.changeTimeNanoseconds};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) *end++ = ':';
    end = std::to_chars(end, buffer + sizeof buffer, parts[i]).ptr;
  }
  text.assign(buffer, static_cast<std::size_t>(end - buffer));
}

std::string programText(const ExecutableVersion& version) {
  std::string text;
  writeProgramText(version, text);
  return text;
}

// The version programText wrote: three decimal numbers joined by colons, nothing before, between
// or after them.
std::optional<ExecutableVersion> versionOf(const std::string& program) {
  std::uint64_t parts[3] = {};
  const char* at = program.data();
  const char* const end = program.data() + program.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != ':') return std::nullopt;
      ++at;
    }
    const auto [next, failed] = std::from_chars(at, end, parts[i]);
    if (failed != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return ExecutableVersion{statDevice(parts[0]), parts[1], parts[2]};
}

void fill(const FastPathReport& raw, DecidedFlowPath::Report& each) {
  each.pid = raw.pid;
  each.uid = raw.uid;
  each.startTime = raw.startTime;
  const ExecutableVersion& program = raw.decision.program;
  each.executableDevice = program.device;
  each.executableInode = program.inode;
  each.parentPID = raw.parentPID;
  each.parentStartTime = raw.parentStartTime;
  each.parentExecutableDevice = raw.parentDevice;
  each.parentExecutableInode = raw.parentInode;
  writeProgramText(program, each.program);
  each.destination.address.assign(raw.decision.address);
  each.destination.port = raw.decision.port;
  each.destination.protocol = raw.decision.protocol;
  each.allowed = raw.decision.verdict == FastPathVerdict::allow;
  each.socket = raw.socket;
}

class KernelFastPath final : public DecidedFlowPath {
 public:
  explicit KernelFastPath(std::unique_ptr<ConnectFastPath> path) : path_(std::move(path)) {}

  std::optional<std::string> program(const ExecutableVersion& executable) const override {
    return programText(executable);
  }

  std::uint64_t epoch() const override { return path_->epoch(); }

  bool remember(const std::string& program, const Destination& destination, bool allowed,
                std::chrono::nanoseconds lifetime, std::uint64_t judgedAt) override {
    const std::optional<ExecutableVersion> version = versionOf(program);
    if (!version) return false;
    const FastPathDecision decision{*version, destination.address, destination.port, destination.protocol,
                                    allowed ? FastPathVerdict::allow : FastPathVerdict::deny};
    std::expected<void, std::string> done = path_->remember(decision, lifetime, judgedAt);
    if (!done) {
      // A verdict older than the last change is the usual refusal; the queue keeps judging those.
      log.debug(done.error());
      return false;
    }
    return true;
  }

  void forgetAll() override { path_->forgetAll(); }

  std::uint64_t readPasses() const override { return path_->readPasses(); }

  void onOpening(std::function<void(const Opening&)> opening) override {
    if (!opening) {
      path_->onOpening({});
      return;
    }
    path_->onOpening([opening = std::move(opening)](const FastPathOpening& raw) {
      Opening each;
      each.socket = raw.socket;
      each.connection.family = static_cast<std::uint8_t>(raw.family);
      each.connection.protocol = IPPROTO_TCP;
      each.connection.source = raw.local;
      each.connection.destination = raw.remote;
      each.connection.sourcePort = raw.localPort;
      each.connection.destinationPort = raw.remotePort;
      opening(each);
    });
  }

  void onReport(std::function<void(const Report&)> report) override {
    if (!report) {
      path_->onReport({});
      return;
    }
    // One report, refilled for each: its strings keep their room, so a report allocates nothing.
    path_->onReport([report = std::move(report), each = Report{}](const FastPathReport& raw) mutable {
      fill(raw, each);
      report(each);
    });
  }

 private:
  const std::unique_ptr<ConnectFastPath> path_;
};

}  // namespace

std::uint32_t fastPathMarkOfThisRun(const std::filesystem::path& epochFile) {
  std::uint32_t last = 0;
  if (const std::expected<std::string, FileError> text = readFile(epochFile); text) {
    const std::string_view digits(*text);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), last);
    if (error != std::errc() || last > 0xffff) last = 0;
  }
  std::uint16_t epoch = 0;
  if (last != 0) epoch = static_cast<std::uint16_t>(last % 0xffff + 1);
  while (epoch == 0) {
    if (::getrandom(&epoch, sizeof epoch, 0) != sizeof epoch) {
      // No randomness to be had: the clock still differs from one start to the next.
      epoch = static_cast<std::uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() >> 10);
    }
  }
  (void)createDirectories(epochFile.parent_path(), 0700);
  if (const auto written = writeFileAtomically(epochFile, std::to_string(epoch) + "\n", 0600); !written) {
    log.error("the fast path's epoch could not be kept for the next run (" + written.error().message +
              "); the next run draws one at random");
  }
  return fastPathSocketMark | epoch;
}

std::expected<CgroupHierarchy, std::string> kernelHooksCgroup() {
  if (const auto chosen = testseams::value("CORVANE_FAST_PATH_CGROUP"); chosen && !chosen->empty()) {
    return CgroupHierarchy::subtree(*chosen);
  }
  return CgroupHierarchy::open();
}

std::expected<DecidedFlowPathPtr, std::string> loadKernelFastPath(std::uint32_t allowMark) {
  const char* setting = std::getenv("CORVANE_FAST_PATH");
  const std::string value = setting ? setting : "";
  if (value == "off") return DecidedFlowPathPtr{};
  if (!value.empty() && value != "on") {
    return std::unexpected("CORVANE_FAST_PATH is \"" + escapedForLog(value) +
                           "\", which is neither \"on\" nor \"off\"; every connection is judged through the queue.");
  }
  std::expected<CgroupHierarchy, std::string> cgroup = kernelHooksCgroup();
  if (!cgroup)
    return std::unexpected("The kernel fast path cannot be loaded: " + cgroup.error() +
                           " Every connection is judged through the queue.");
  std::expected<std::unique_ptr<ConnectFastPath>, std::string> loaded =
      ConnectFastPath::load(cgroup->path(), {.allowMark = allowMark, .queueGroup = ClientGroup::resolve().gid()});
  if (!loaded) return std::unexpected(loaded.error() + " Every connection is judged through the queue.");
  log.info("kernel fast path loaded on " + cgroup->description());
  return DecidedFlowPathPtr(std::make_shared<KernelFastPath>(std::move(*loaded)));
}

}  // namespace corvane
