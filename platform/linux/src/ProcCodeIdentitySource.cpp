#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcessStat.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {

namespace {

// How many file versions keep their digests; a machine runs far fewer distinct programs.
constexpr std::size_t digestCacheCapacity = 1024;
// A file that keeps changing while it is read is given up after this many tries.
constexpr int digestAttempts = 3;

// What the kernel appends to /proc/PID/exe's text once the file has been removed.
constexpr std::string_view deletedSuffix = " (deleted)";

// The process's /proc folder. Files opened through it belong to that process only: once it has
// ended they fail, even if its pid has been given to another process since.
FileDescriptor openProcess(std::int32_t pid) {
  if (pid <= 0) return FileDescriptor();
  const std::string path = "/proc/" + std::to_string(pid);
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<std::string> readSmall(int folder, const char* name) {
  FileDescriptor fd(::openat(folder, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::expected<std::string, int> text = readAtMost(fd.get(), std::size_t{1} << 16, Overlong::cut);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<ProcessStat> statOf(int folder) {
  const std::optional<std::string> text = readSmall(folder, "stat");
  if (!text) return std::nullopt;
  return parseProcessStat(*text);
}

// The text of the process's exe link, without the kernel's " (deleted)" when the file is gone.
std::optional<std::string> executableLink(int folder, const struct ::stat& executable) {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t got = ::readlinkat(folder, "exe", buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      std::string text(buffer.data(), static_cast<std::size_t>(got));
      if (executable.st_nlink == 0 && text.ends_with(deletedSuffix)) text.resize(text.size() - deletedSuffix.size());
      return text;
    }
    if (buffer.size() >= (1u << 16)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

bool sameFile(const struct ::stat& a, const struct ::stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` leads, right now, to the file described by `info`.
bool pathLeadsTo(const std::string& path, const struct ::stat& info) {
  struct ::stat there {};
  return ::lstat(path.c_str(), &there) == 0 && S_ISREG(there.st_mode) && sameFile(there, info);
}

// On a merged-/usr system /bin is a link to /usr/bin: the kernel names a program /usr/bin/sleep
// while dpkg (and perhaps an administrator) wrote /bin/sleep. The older name counts only when it
// leads to the very same file.
std::optional<std::string> unmergedAlias(const std::string& path, const struct ::stat& info) {
  static constexpr std::array<std::string_view, 6> folders = {"/usr/bin/",   "/usr/sbin/",  "/usr/lib/",
                                                              "/usr/lib32/", "/usr/lib64/", "/usr/libx32/"};
  for (std::string_view folder : folders) {
    if (!path.starts_with(folder)) continue;
    std::string alias = path.substr(4);
    struct ::stat there {};
    if (::stat(alias.c_str(), &there) == 0 && sameFile(there, info)) return alias;
    return std::nullopt;
  }
  return std::nullopt;
}

// A test's throwaway root in place of the machine's folder.
std::filesystem::path testSettingOr(const char* name, const char* fallback) {
  const std::optional<std::string> value = testseams::value(name);
  if (value && value->starts_with('/')) return *value;
  return fallback;
}

std::int64_t nanoseconds(const struct ::timespec& time) { return time.tv_sec * 1000000000LL + time.tv_nsec; }

}  // namespace

// Digests of file versions already read, so a program is hashed once, not once per process.
struct ProcCodeIdentitySource::Digests {
  struct Key {
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t modified;
    std::int64_t changed;
    bool operator==(const Key&) const = default;

    static Key of(const struct ::stat& info) {
      return Key{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      std::size_t seed = 0;
      for (std::uint64_t part : {std::uint64_t(key.device), std::uint64_t(key.inode), std::uint64_t(key.size),
                                 std::uint64_t(key.modified), std::uint64_t(key.changed)}) {
        seed ^= std::hash<std::uint64_t>{}(part) + 0x9E3779B97F4A7C15ULL + (seed << 12) + (seed >> 4);
      }
      return seed;
    }
  };
  struct Value {
    std::string sha256;
    // Empty when MD5 is not available (a FIPS-only OpenSSL), or was not asked for; dpkg's records
    // then confirm nothing.
    std::string md5;
    bool md5Asked = false;
  };

  Digests(std::uint64_t largest, std::chrono::nanoseconds limit, ClockPtr timing)
      : largestFile(largest), timeLimit(limit), clock(std::move(timing)) {}

  // With `md5`, the MD5 too (read again for a version hashed without it). None when the file
  // cannot be read whole within the bounds.
  std::optional<Value> of(int fd, const struct ::stat& opened, bool md5) {
    Key key = Key::of(opened);
    {
      std::lock_guard lock(mutex);
      if (auto it = table.find(key); it != table.end() && (!md5 || it->second.md5Asked)) return it->second;
    }
    // Judged by the size the file claims, before a byte is read: a sparse tail costs its maker
    // nothing and its reader everything.
    if (opened.st_size < 0 || static_cast<std::uint64_t>(opened.st_size) > largestFile) return std::nullopt;
    // One limit for every attempt, so a file rewritten while read cannot triple it.
    const std::chrono::nanoseconds deadline = clock->monotonic() + timeLimit;
    for (int attempt = 0; attempt < digestAttempts; ++attempt) {
      std::optional<Value> value = read(fd, md5, deadline);
      struct ::stat after {};
      if (!value || ::fstat(fd, &after) != 0) return std::nullopt;
      const Key afterKey = Key::of(after);
      if (afterKey != key) {
        if (after.st_size < 0 || static_cast<std::uint64_t>(after.st_size) > largestFile) return std::nullopt;
        // Written to while being read: the bytes may be a mix of two versions.
        key = afterKey;
        continue;
      }
      std::lock_guard lock(mutex);
      ++count;
      if (!table.contains(key)) {
        if (order.size() >= digestCacheCapacity) {
          table.erase(order.front());
          order.pop_front();
        }
        order.push_back(key);
      }
      table.insert_or_assign(key, *value);
      return value;
    }
    return std::nullopt;
  }

  std::optional<Value> read(int fd, bool md5, std::chrono::nanoseconds deadline) {
    try {
      return readOrThrow(fd, md5, deadline);
    } catch (const std::exception&) {
      // OpenSSL could not hash: the file has no identity rather than a wrong one.
      return std::nullopt;
    }
  }

  std::optional<Value> readOrThrow(int fd, bool withMD5, std::chrono::nanoseconds deadline) {
    Sha256 sha256;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md5(withMD5 ? EVP_MD_CTX_new() : nullptr, EVP_MD_CTX_free);
    bool md5Usable = md5 && EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) == 1;
    constexpr std::size_t chunkSize = 1 << 18;
    const std::unique_ptr<std::uint8_t[]> chunk = std::make_unique_for_overwrite<std::uint8_t[]>(chunkSize);
    off_t offset = 0;
    while (true) {
      // A file that grew past the bound while read, or a read that takes too long (a slow or
      // stalling file system), is given up between chunks.
      if (static_cast<std::uint64_t>(offset) > largestFile || clock->monotonic() >= deadline) return std::nullopt;
      const ssize_t got = ::pread(fd, chunk.get(), chunkSize, offset);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      bytesRead.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
      const std::span<const std::uint8_t> bytes(chunk.get(), static_cast<std::size_t>(got));
      sha256.update(bytes);
      if (md5Usable) md5Usable = EVP_DigestUpdate(md5.get(), bytes.data(), bytes.size()) == 1;
      offset += got;
    }
    Value value;
    value.md5Asked = withMD5;
    value.sha256 = hexLower(sha256.finish());
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> md5Digest{};
    unsigned int length = 0;
    if (md5Usable && EVP_DigestFinal_ex(md5.get(), md5Digest.data(), &length) == 1 && length == 16) {
      value.md5 = hexLower(std::span(md5Digest.data(), length));
    }
    return value;
  }

  const std::uint64_t largestFile;
  const std::chrono::nanoseconds timeLimit;
  const ClockPtr clock;
  std::atomic<std::uint64_t> bytesRead{0};
  std::mutex mutex;
  std::unordered_map<Key, Value, KeyHash> table;
  std::deque<Key> order;
  std::uint64_t count = 0;
};

struct ProcCodeIdentitySource::KnownProcess {
  std::shared_ptr<const FileDescriptor> folder;
  // Its stat file, read again from the start for the parent (one read instead of an open too).
  std::shared_ptr<const FileDescriptor> stat;
  std::uint64_t startTime = 0;
};

struct ProcCodeIdentitySource::Processes {
  // Folders kept open at most.
  static constexpr std::size_t capacity = 64;

  std::mutex mutex;
  std::unordered_map<std::int32_t, KnownProcess> byPID;
  std::deque<std::int32_t> order;

  void keep(std::int32_t pid, KnownProcess known) {
    std::lock_guard lock(mutex);
    if (byPID.insert_or_assign(pid, std::move(known)).second) order.push_back(pid);
    while (order.size() > capacity) {
      byPID.erase(order.front());
      order.pop_front();
    }
  }
  void drop(std::int32_t pid, const std::shared_ptr<const FileDescriptor>& folder) {
    std::lock_guard lock(mutex);
    if (auto found = byPID.find(pid); found != byPID.end() && found->second.folder == folder) {
      byPID.erase(found);
      std::erase(order, pid);
    }
  }
};

ProcCodeIdentitySource::Settings ProcCodeIdentitySource::Settings::fromEnvironment() {
  Settings settings;
  settings.manifestDirectory = paths::etcDirectory() / "identities.d";
  settings.dpkgInfoDirectory = testSettingOr("CORVANE_DPKG_DIR", "/var/lib/dpkg") / "info";
  return settings;
}

ProcCodeIdentitySource::ProcCodeIdentitySource() : ProcCodeIdentitySource(Settings::fromEnvironment()) {}

ProcCodeIdentitySource::ProcCodeIdentitySource(Settings settings)
    : settings_(std::move(settings)),
      manifest_(settings_.manifestDirectory, settings_.expectedOwnerUID),
      dpkg_(settings_.dpkgInfoDirectory),
      digests_(std::make_unique<Digests>(settings_.largestHashedFile, settings_.hashTimeLimit,
                                         settings_.clock ? settings_.clock : std::make_shared<SystemClock>())),
      processes_(std::make_unique<Processes>()) {}

ProcCodeIdentitySource::~ProcCodeIdentitySource() = default;

std::uint64_t ProcCodeIdentitySource::digestCount() const {
  std::lock_guard lock(digests_->mutex);
  return digests_->count;
}

std::uint64_t ProcCodeIdentitySource::bytesHashed() const {
  return digests_->bytesRead.load(std::memory_order_relaxed);
}

std::optional<ProcCodeIdentitySource::KnownProcess> ProcCodeIdentitySource::knownProcess(std::int32_t pid) const {
  std::lock_guard lock(processes_->mutex);
  auto found = processes_->byPID.find(pid);
  if (found == processes_->byPID.end()) return std::nullopt;
  return found->second;
}

void ProcCodeIdentitySource::keepProcess(std::int32_t pid, FileDescriptor folder, std::uint64_t startTime) const {
  auto statFile = std::make_shared<const FileDescriptor>(::openat(folder.get(), "stat", O_RDONLY | O_CLOEXEC));
  processes_->keep(
      pid, KnownProcess{std::make_shared<const FileDescriptor>(std::move(folder)), std::move(statFile), startTime});
}

std::optional<AuditToken> ProcCodeIdentitySource::auditToken(std::int32_t pid) const {
  const std::optional<RunningProgram> running = runningProgram(pid);
  if (!running) return std::nullopt;
  return running->token;
}

std::optional<CodeIdentitySource::RunningProgram> ProcCodeIdentitySource::runningProgram(std::int32_t pid) const {
  struct ::stat executable {};
  // The token and the version from this one stat of the file the process runs.
  const auto reading = [&](std::uint64_t startTime) {
    const auto device = static_cast<std::uint64_t>(executable.st_dev);
    const auto inode = static_cast<std::uint64_t>(executable.st_ino);
    return RunningProgram{AuditToken{pid, startTime, device, inode},
                          ExecutableVersion{device, inode,
                                            static_cast<std::uint64_t>(executable.st_ctim.tv_sec) * 1'000'000'000ull +
                                                static_cast<std::uint64_t>(executable.st_ctim.tv_nsec)}};
  };
  if (std::optional<KnownProcess> known = knownProcess(pid)) {
    // One look at what the process runs now; its start time is the one read before.
    if (::fstatat(known->folder->get(), "exe", &executable, 0) == 0) return reading(known->startTime);
    processes_->drop(pid, known->folder);
  }
  FileDescriptor folder = openProcess(pid);
  if (!folder) return std::nullopt;
  const std::optional<ProcessStat> stat = statOf(folder.get());
  if (!stat || stat->pid != pid || ::fstatat(folder.get(), "exe", &executable, 0) != 0) return std::nullopt;
  keepProcess(pid, std::move(folder), stat->startTime);
  return reading(stat->startTime);
}

std::optional<std::string> ProcCodeIdentitySource::executablePath(std::int32_t pid) const {
  const FileDescriptor folder = openProcess(pid);
  struct ::stat executable {};
  if (!folder || ::fstatat(folder.get(), "exe", &executable, 0) != 0) return std::nullopt;
  return executableLink(folder.get(), executable);
}

std::optional<std::int32_t> ProcCodeIdentitySource::parentPID(std::int32_t pid) const {
  if (std::optional<KnownProcess> known = knownProcess(pid); known && *known->stat) {
    char text[1024];
    const ssize_t got = ::pread(known->stat->get(), text, sizeof text, 0);
    // A stat line that fills the buffer may be cut short: read it the usual way.
    if (got > 0 && static_cast<std::size_t>(got) < sizeof text) {
      const std::optional<ProcessStat> stat = parseProcessStat(std::string_view(text, static_cast<std::size_t>(got)));
      if (stat && stat->pid == pid) return stat->parentPID;
    }
  }
  FileDescriptor folder = openProcess(pid);
  if (!folder) return std::nullopt;
  const std::optional<ProcessStat> stat = statOf(folder.get());
  if (!stat || stat->pid != pid) return std::nullopt;
  keepProcess(pid, std::move(folder), stat->startTime);
  return stat->parentPID;
}

std::optional<std::uint32_t> ProcCodeIdentitySource::userID(std::int32_t pid) const {
  const FileDescriptor folder = openProcess(pid);
  if (!folder) return std::nullopt;
  const std::optional<std::string> text = readSmall(folder.get(), "status");
  if (!text) return std::nullopt;
  return effectiveUIDFromStatus(*text);
}

std::optional<ProcCodeIdentitySource::FileExamination> ProcCodeIdentitySource::examineFile(
    const std::filesystem::path& path) const {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  const FileDescriptor fd(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct ::stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileExamination examination;
  std::optional<CodeIdentity> identity = identityOfOpenFile(fd.get(), info, canonical.string(), true, &examination);
  if (!identity) return std::nullopt;
  examination.identity = std::move(*identity);
  return examination;
}

std::optional<ProcCodeIdentitySource::FileExamination> ProcCodeIdentitySource::examineOpenFile(
    int fd, const struct ::stat& info, std::string path) const {
  if (fd < 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // A name that no longer leads to this file vouches for nothing beyond a digest listed with it.
  const bool pathNamesFile = info.st_nlink > 0 && pathLeadsTo(path, info);
  FileExamination examination;
  std::optional<CodeIdentity> identity = identityOfOpenFile(fd, info, std::move(path), pathNamesFile, &examination);
  if (!identity) return std::nullopt;
  examination.identity = std::move(*identity);
  return examination;
}

std::optional<CodeIdentity> ProcCodeIdentitySource::identityOfFile(const std::filesystem::path& path) const {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  const FileDescriptor fd(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct ::stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return identityOfOpenFile(fd.get(), info, canonical.string(), true);
}

std::optional<CodeIdentity> ProcCodeIdentitySource::identityOfProcess(const AuditToken& token) const {
  const FileDescriptor folder = openProcess(token.pid);
  if (!folder) return std::nullopt;
  const std::optional<ProcessStat> stat = statOf(folder.get());
  if (!stat || stat->pid != token.pid || stat->startTime != token.startTime) return std::nullopt;
  // The exe link opens the inode the process runs, not whatever its path names now.
  const FileDescriptor executable(::openat(folder.get(), "exe", O_RDONLY | O_CLOEXEC));
  struct ::stat info {};
  if (!executable || ::fstat(executable.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_dev) != token.executableDevice ||
      static_cast<std::uint64_t>(info.st_ino) != token.executableInode) {
    return std::nullopt;
  }
  std::optional<std::string> path = executableLink(folder.get(), info);
  if (!path || !path->starts_with("/")) return std::nullopt;
  const bool pathNamesFile = info.st_nlink > 0 && pathLeadsTo(*path, info);
  return identityOfOpenFile(executable.get(), info, std::move(*path), pathNamesFile);
}

std::optional<CodeIdentity> ProcCodeIdentitySource::identityOfOpenFile(int fd, const struct ::stat& info,
                                                                       std::string path, bool pathNamesFile,
                                                                       FileExamination* examination) const {
  FileExamination ignored;
  FileExamination& found = examination != nullptr ? *examination : ignored;
  std::vector<std::string> names{path};
  if (pathNamesFile) {
    if (std::optional<std::string> alias = unmergedAlias(path, info)) names.push_back(std::move(*alias));
  }
  const std::uint32_t owner = settings_.expectedOwnerUID;
  // dpkg's checksums are MD5: worth computing only for a file a package lists.
  const bool dpkgMayConfirm =
      filetrust::isGuarded(info, owner) && std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return !dpkg_.packagesListing(name).empty();
      });
  const std::optional<Digests::Value> digests = digests_->of(fd, info, dpkgMayConfirm);
  if (!digests) return std::nullopt;
  CodeIdentity identity{std::move(path), digests->sha256, std::nullopt, std::nullopt, false};

  const auto named = [&](const std::string& path) {
    for (const std::string& name : names) {
      if (name == path) return true;
    }
    return false;
  };
  const auto apply = [&](const IdentityManifestEntry& entry) {
    identity.signingIdentifier = entry.signingIdentifier;
    identity.teamIdentifier = entry.teamIdentifier;
    identity.system = entry.system;
  };

  const auto entries = manifest_.entries();
  const IdentityManifestEntry* pathOnly = nullptr;
  bool listed = false;
  bool pinned = false;
  for (const IdentityManifestEntry& entry : *entries) {
    if (!named(entry.path)) continue;
    listed = true;
    if (!entry.sha256) {
      if (pathOnly == nullptr) pathOnly = &entry;
      continue;
    }
    pinned = true;
    if (*entry.sha256 == identity.cdhash) {
      apply(entry);
      found.manifest = FileExamination::Record::matches;
      return identity;
    }
  }
  if (listed) {
    found.manifest = pinned ? FileExamination::Record::differs : FileExamination::Record::unconfirmed;
    // A listed program whose bytes differ from every digest given for it has been changed, and an
    // entry without a digest vouches only for a file that only its owner could have put there.
    if (!pinned && pathOnly != nullptr && pathNamesFile && filetrust::isGuarded(info, owner) &&
        filetrust::foldersAboveAreGuarded(identity.path, owner)) {
      apply(*pathOnly);
      found.manifest = FileExamination::Record::matches;
    }
    return identity;
  }

  if (examination != nullptr) {
    for (const std::string& name : names) {
      for (const std::string& package : dpkg_.packagesListing(name)) {
        if (!found.package && dpkg_.recordedMD5(package, name)) found.package = package;
      }
    }
    if (found.package) found.dpkg = FileExamination::Record::unconfirmed;
  }
  if (!dpkgMayConfirm || digests->md5.empty()) return identity;
  for (const std::string& name : names) {
    for (const std::string& package : dpkg_.packagesListing(name)) {
      const std::optional<std::string> recorded = dpkg_.recordedMD5(package, name);
      if (recorded && *recorded != digests->md5 && found.dpkg != FileExamination::Record::matches) {
        found.dpkg = FileExamination::Record::differs;
        found.package = package;
      }
      if (recorded == digests->md5) {
        found.dpkg = FileExamination::Record::matches;
        found.package = package;
        identity.signingIdentifier = "deb." + std::string(DpkgDatabase::packageName(package)) + "." +
                                     std::filesystem::path(identity.path).filename().string();
        return identity;
      }
    }
  }
  return identity;
}

}  // namespace corvane
