#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/helpers/InjectingVariables.hpp"
#include "corvane/platform/linux/ProcessStat.hpp"

namespace corvane {
namespace {

// The loader that an environment entry ("NAME=value") hands code to, if any.
std::optional<std::pair<std::string, std::string_view>> injectingEntry(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name == "LD_BIND_NOW") return std::nullopt;
  for (const InjectingVariable& variable : injectingVariables) {
    if (variable.prefix ? name.starts_with(variable.name) : name == variable.name) {
      return std::pair{std::string(name), variable.loader};
    }
  }
  return std::nullopt;
}

std::optional<VouchedFileFacts> statFacts(const std::filesystem::path& path) {
  struct ::stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return VouchedFileFacts{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), info.st_uid,
                          info.st_mode};
}

std::string errorText(int error) { return std::generic_category().message(error); }

std::optional<std::string> readWhole(const std::filesystem::path& path, int& error) {
  // Maps of a large program run to a few megabytes; environments to a few hundred kilobytes.
  std::expected<std::string, int> text = readAtMost(path, std::size_t{64} << 20);
  if (!text) {
    error = text.error();
    return std::nullopt;
  }
  return std::move(*text);
}

std::optional<std::string> readLink(const std::filesystem::path& path) {
  std::expected<std::string, int> text = filetrust::readLinkText(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The pid a pidfd names in this pid namespace, from its fdinfo; none where the kernel does not say.
std::optional<std::int32_t> pidOfPidfd(int pidfd) {
  int error = 0;
  const std::optional<std::string> info = readWhole("/proc/self/fdinfo/" + std::to_string(pidfd), error);
  if (!info) return std::nullopt;
  const auto at = info->find("\nPid:");
  if (at == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(*info).substr(at + 5);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  std::int32_t pid = 0;
  const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (failure != std::errc{}) return std::nullopt;
  return pid;
}

// The number that starts the "<key>:" line of /proc/PID/status.
std::optional<std::uint64_t> statusNumber(std::string_view status, std::string_view key) {
  const std::optional<std::string_view> value = statusValue(status, key);
  if (!value) return std::nullopt;
  std::uint64_t number = 0;
  const auto [stop, failure] = std::from_chars(value->data(), value->data() + value->size(), number);
  if (failure != std::errc{}) return std::nullopt;
  return number;
}

struct CodeMapping {
  std::string range;  // "start-end", the name of its map_files entry
  unsigned major = 0;
  unsigned minor = 0;
  std::uint64_t inode = 0;
  std::string path;
};

std::optional<std::string_view> field(std::string_view& rest) {
  const auto start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(start);
  const auto end = rest.find(' ');
  std::string_view value = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return value;
}

template <class T>
bool number(std::string_view text, T& value, int base) {
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return failure == std::errc{} && end == text.data() + text.size();
}

// The executable mappings of a maps file; none when a line cannot be read as one.
std::optional<std::vector<CodeMapping>> codeMappings(std::string_view maps) {
  std::vector<CodeMapping> mappings;
  while (!maps.empty()) {
    const auto newline = maps.find('\n');
    std::string_view line = maps.substr(0, newline);
    maps = newline == std::string_view::npos ? std::string_view{} : maps.substr(newline + 1);
    if (line.empty()) continue;
    std::string_view rest = line;
    const auto range = field(rest);
    const auto permissions = field(rest);
    const auto offset = field(rest);
    const auto device = field(rest);
    const auto inode = field(rest);
    if (!range || !permissions || !offset || !device || !inode || permissions->size() != 4) return std::nullopt;
    if ((*permissions)[2] != 'x') continue;
    CodeMapping mapping;
    mapping.range = std::string(*range);
    const auto colon = device->find(':');
    if (colon == std::string_view::npos || !number(device->substr(0, colon), mapping.major, 16) ||
        !number(device->substr(colon + 1), mapping.minor, 16) || !number(*inode, mapping.inode, 10)) {
      return std::nullopt;
    }
    const auto start = rest.find_first_not_of(' ');
    if (start != std::string_view::npos) mapping.path = std::string(rest.substr(start));
    // Anonymous memory and the kernel's own pages ([vdso], [vsyscall]) are no file.
    if (mapping.inode == 0) continue;
    mappings.push_back(std::move(mapping));
  }
  return mappings;
}

class Judgement {
 public:
  Judgement(const ProcProcessVouching::Settings& settings, const VouchingSubject& subject)
      : settings_(settings), subject_(subject), folder_(settings.procRoot / std::to_string(subject.pid)) {}

  std::expected<void, std::string> run() {
    if (!subject_.pidfd || !*subject_.pidfd) {
      return refuse(
          "this kernel gives no pidfd for it, so the process that connected cannot be told apart from "
          "another that took its pid since");
    }
    const std::optional<std::int32_t> named = pidOfPidfd(subject_.pidfd->get());
    // The kernel names -1 once the process has exited.
    if (named == -1 || !alive()) return refuse("it has ended");
    if (named && *named != subject_.pid) {
      return refuse("its pidfd names pid " + std::to_string(*named) + ", another process");
    }

    int error = 0;
    const std::optional<std::string> status = readWhole(folder_ / "status", error);
    if (!status) return refuse("its status cannot be read (" + errorText(error) + ")");
    const std::optional<std::uint32_t> uid = effectiveUIDFromStatus(*status);
    const std::optional<std::uint64_t> tracer = statusNumber(*status, "TracerPid");
    if (!uid || !tracer) return refuse("its status names no user or tracer");
    if (*tracer != 0) return refuse("it is traced by pid " + std::to_string(*tracer));

    // A process not of root makes the files of its /proc folder root's by making itself not
    // dumpable (the folder itself keeps its user's name); until it has, any program of its user
    // may attach to it and change its code.
    if (*uid != 0 && settings_.filterUserOfTests != *uid) {
      const std::optional<VouchedFileFacts> own = facts(folder_ / "status");
      if (!own) return refuse("its status file cannot be looked at");
      if (own->owner != 0) {
        return refuse("it is dumpable, so any program of user " + std::to_string(*uid) + " may attach to it");
      }
    }

    if (auto environment = judgeEnvironment(); !environment) return environment;
    const std::optional<std::string> executable = readLink(folder_ / "exe");
    if (auto code = judgeExecutable(executable); !code) return code;
    if (auto mappings = judgeMappings(); !mappings) return mappings;
    if (subject_.connectionInode != 0) {
      if (auto held = judgeConnection(); !held) return held;
    }
    // Nothing read above counts unless it was read of the process that was first seen, running
    // the same program all along.
    if (readLink(folder_ / "exe") != executable) return refuse("it exec'd another program while it was looked at");
    if (!alive()) return refuse("it has ended");
    return {};
  }

 private:
  std::unexpected<std::string> refuse(const std::string& why) const {
    return std::unexpected("Pid " + std::to_string(subject_.pid) + " cannot be vouched for: " + why + ".");
  }

  bool alive() const { return pidfdProcessRunning(subject_.pidfd->get()); }

  std::optional<VouchedFileFacts> facts(const std::filesystem::path& path) const {
    return settings_.fileFacts ? settings_.fileFacts(path) : statFacts(path);
  }

  std::optional<std::string> untrusted(const VouchedFileFacts& file) const {
    bool ownerTrusted = false;
    for (const std::uint32_t owner : settings_.trustedOwners) ownerTrusted = ownerTrusted || file.owner == owner;
    if (!ownerTrusted) return "a file of user " + std::to_string(file.owner);
    if ((file.mode & (S_IWGRP | S_IWOTH)) != 0) return "a file its group or others may write to";
    return std::nullopt;
  }

  std::expected<void, std::string> judgeEnvironment() const {
    int error = 0;
    const std::optional<std::string> environ = readWhole(folder_ / "environ", error);
    if (!environ) return refuse("its starting environment cannot be read (" + errorText(error) + ")");
    std::string_view rest = *environ;
    while (!rest.empty()) {
      const auto end = rest.find('\0');
      const std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      auto injecting = injectingEntry(entry);
      if (injecting && subject_.withClientGroup && ignoredInSecureExecution(injecting->first)) continue;
      if (injecting) {
        return refuse("its starting environment sets " + injecting->first + ", which has " +
                      std::string(injecting->second) + " load code of the caller's choosing");
      }
    }
    return {};
  }

  std::expected<void, std::string> judgeExecutable(const std::optional<std::string>& executable) const {
    if (!executable) return refuse("its executable cannot be read");
    if (executable->ends_with(" (deleted)")) return refuse("it runs a deleted executable (" + *executable + ")");
    if (!subject_.executable || std::filesystem::path(*executable) != *subject_.executable) {
      return refuse("it runs " + *executable + " now, not " +
                    (subject_.executable ? subject_.executable->string() : std::string("the program first seen")) +
                    ", which made the connection");
    }
    std::optional<VouchedFileFacts> file = facts(folder_ / "exe");
    if (!file) file = facts(*executable);
    if (!file) return refuse("its executable " + *executable + " cannot be looked at");
    if ((subject_.executableDevice && *subject_.executableDevice != file->device) ||
        (subject_.executableInode && *subject_.executableInode != file->inode)) {
      return refuse("it runs another file at " + *executable + " than the one that made the connection");
    }
    if (auto why = untrusted(*file)) return refuse("its executable " + *executable + " is " + *why);
    return {};
  }

  // The loader reads these only through secure_getenv, and so does OpenSSL: in the secure
  // execution of a set-group-ID exec they load nothing.
  static bool ignoredInSecureExecution(std::string_view name) {
    return (name.starts_with("LD_") || name == "GCONV_PATH" || name == "OPENSSL_CONF" || name == "OPENSSL_MODULES" ||
            name == "OPENSSL_ENGINES");
  }

  // The maps lines of an smaps file, and a refusal where it names code no file holds: executable
  // memory of no file (copied there, or a JIT's), or pages of an executable file mapping written
  // since they were read from the file (copy-on-write, by ptrace, /proc/PID/mem or mprotect).
  std::expected<std::string, std::string> mapsOfWrittenCode(std::string_view smaps) const {
    std::string maps;
    bool executable = false;
    bool fileBacked = false;
    std::string header;
    while (!smaps.empty()) {
      const auto newline = smaps.find('\n');
      const std::string_view line = smaps.substr(0, newline);
      smaps = newline == std::string_view::npos ? std::string_view{} : smaps.substr(newline + 1);
      std::string_view rest = line;
      const std::optional<std::string_view> first = field(rest);
      if (!first) continue;
      if (!first->ends_with(':')) {
        maps.append(line).push_back('\n');
        header = std::string(line);
        const std::optional<std::string_view> permissions = field(rest);
        field(rest);
        field(rest);
        const std::optional<std::string_view> inode = field(rest);
        const auto start = rest.find_first_not_of(' ');
        const std::string_view path = start == std::string_view::npos ? std::string_view{} : rest.substr(start);
        executable = permissions && permissions->size() == 4 && (*permissions)[2] == 'x';
        fileBacked = inode && *inode != "0";
        // The kernel's own code pages are no one's to write.
        if (executable && !fileBacked && path != "[vdso]" && path != "[vsyscall]") {
          return refuse("it runs code from memory that no file holds (" + header + ")");
        }
      } else if (executable && fileBacked && *first == "Anonymous:") {
        const std::optional<std::string_view> size = field(rest);
        std::uint64_t kilobytes = 0;
        if (!size || !number(*size, kilobytes, 10)) return refuse("its memory map cannot be understood");
        if (kilobytes > 0) {
          return refuse("code of a file it runs was written over in its memory (" + std::to_string(kilobytes) +
                        " kB copied on write at " + header + ")");
        }
      }
    }
    return maps;
  }

  std::expected<void, std::string> judgeMappings() const {
    int error = 0;
    // A tracer may have written over the code, and the process (or a library it was made to load,
    // with the group as well: a library reads variables of its own) may have written code of its
    // own into memory no file holds: smaps shows both, at some cost.
    const std::optional<std::string> read = readWhole(folder_ / "smaps", error);
    if (!read) return refuse("its memory map cannot be read (" + errorText(error) + ")");
    std::expected<std::string, std::string> written = mapsOfWrittenCode(*read);
    if (!written) return std::unexpected(written.error());
    const std::string maps = std::move(*written);
    const std::optional<std::vector<CodeMapping>> mappings = codeMappings(maps);
    if (!mappings) return refuse("its memory map cannot be understood");
    std::set<std::pair<std::string, std::uint64_t>> judged;
    for (const CodeMapping& mapping : *mappings) {
      if (mapping.path.starts_with("/memfd:") || mapping.path.empty() || mapping.path.front() != '/') {
        return refuse("it runs code from memory that is no file on disk (" + mapping.path + ")");
      }
      if (!judged.emplace(mapping.path, mapping.inode).second) continue;
      // map_files/ leads to the mapped file itself (where the kernel lets this process look:
      // CAP_SYS_ADMIN or CAP_CHECKPOINT_RESTORE), even one deleted since, as an upgrade leaves a
      // library under a running program. Without it the path may name another file by now, so what
      // lies there counts only when it is the inode the mapping names. Some file systems (btrfs,
      // overlays) report another device through stat than in maps: their files are refused by path.
      std::optional<VouchedFileFacts> file = facts(folder_ / "map_files" / mapping.range);
      if (!file) {
        if (mapping.path.ends_with(" (deleted)"))
          return refuse("it runs code from a deleted file (" + mapping.path + ")");
        file = facts(mapping.path);
        if (!file) return refuse("the file " + mapping.path + " it runs code from cannot be looked at");
        const auto device = static_cast<dev_t>(file->device);
        if (file->inode != mapping.inode || ::major(device) != mapping.major || ::minor(device) != mapping.minor) {
          return refuse("it runs code from another file than the one now at " + mapping.path);
        }
      }
      if (auto why = untrusted(*file)) return refuse("it runs code from " + mapping.path + ", " + *why);
    }
    return {};
  }

  std::expected<void, std::string> judgeConnection() const {
    const auto peer = settings_.peerSocketInode ? settings_.peerSocketInode(subject_.connectionInode)
                                                : unixSocketPeerInode(subject_.connectionInode);
    if (!peer) {
      return refuse(
          "the other end of its connection cannot be found (the filter and its clients must share a "
          "network namespace)");
    }
    const std::string wanted = "socket:[" + std::to_string(*peer) + "]";
    const std::filesystem::path descriptors = folder_ / "fd";
    DIR* folder = ::opendir(descriptors.c_str());
    if (folder == nullptr) return refuse("its descriptors cannot be read (" + errorText(errno) + ")");
    bool held = false;
    while (const dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      if (readLink(descriptors / entry->d_name) == wanted) {
        held = true;
        break;
      }
    }
    ::closedir(folder);
    if (!held) return refuse("it does not hold the connection it made; another process does");
    return {};
  }

  const ProcProcessVouching::Settings& settings_;
  const VouchingSubject& subject_;
  const std::filesystem::path folder_;
};

}  // namespace

VouchingSubject VouchingSubject::ofPeer(const IpcPeer& peer, bool withClientGroup) {
  VouchingSubject subject;
  subject.withClientGroup = withClientGroup;
  subject.pid = static_cast<std::int32_t>(peer.pid);
  subject.pidfd = peer.pidfd;
  subject.executable = peer.executable;
  subject.executableDevice = peer.executableDevice;
  subject.executableInode = peer.executableInode;
  subject.connectionInode = peer.socketInode;
  return subject;
}

ProcProcessVouching::ProcProcessVouching() : ProcProcessVouching(Settings{}) {}

ProcProcessVouching::ProcProcessVouching(Settings settings) : settings_(std::move(settings)) {}

std::expected<void, std::string> ProcProcessVouching::vouch(const VouchingSubject& subject) const {
  return Judgement(settings_, subject).run();
}

std::optional<std::uint64_t> unixSocketPeerInode(std::uint64_t socketInode) {
  if (socketInode == 0 || socketInode > 0xffffffffu) return std::nullopt;
  const FileDescriptor link(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!link) return std::nullopt;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_UNIX;
  message.request.udiag_states = ~0u;
  message.request.udiag_ino = static_cast<std::uint32_t>(socketInode);
  message.request.udiag_show = UDIAG_SHOW_PEER;
  message.request.udiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.udiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(link.get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message)) {
    return std::nullopt;
  }
  alignas(nlmsghdr) std::array<char, 8192> buffer{};
  ssize_t got = 0;
  do {
    got = ::recv(link.get(), buffer.data(), buffer.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::nullopt;
  auto length = static_cast<std::uint32_t>(got);
  for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
       header = NLMSG_NEXT(header, length)) {
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) return std::nullopt;
    const auto* reply = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    if (reply->udiag_ino != socketInode) continue;
    auto attributesLength = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
    for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(reply) + 1);
         RTA_OK(attribute, attributesLength); attribute = RTA_NEXT(attribute, attributesLength)) {
      if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
        std::uint32_t peer = 0;
        std::memcpy(&peer, RTA_DATA(attribute), sizeof peer);
        if (peer == 0) return std::nullopt;
        return peer;
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::expected<void, std::string> vouchForRunningProcess(const ProcessVouching& vouching, std::int32_t pid) {
  VouchingSubject subject;
  subject.pid = pid;
  if (pid > 0) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0 && errno == ESRCH) {
      return std::unexpected("Pid " + std::to_string(pid) + " cannot be vouched for: it has ended.");
    }
    if (pidfd >= 0) subject.pidfd = std::make_shared<const FileDescriptor>(pidfd);
  }
  // Read after the pidfd is held: while it runs, the pid is that process's.
  const std::filesystem::path link = "/proc/" + std::to_string(pid) + "/exe";
  if (const std::optional<std::string> executable = readLink(link)) subject.executable = *executable;
  if (const std::optional<VouchedFileFacts> file = statFacts(link)) {
    subject.executableDevice = file->device;
    subject.executableInode = file->inode;
  }
  return vouching.vouch(subject);
}

}  // namespace corvane
