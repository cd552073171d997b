#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"

namespace corvane {

namespace {

// The device every simulated program file lies on.
constexpr std::uint64_t simulatedDevice = 0x5349;

}  // namespace

void SimulatedCodeIdentitySource::setFile(CodeIdentity identity) {
  std::lock_guard lock(mutex_);
  // A new version of a file is a new inode, as when an installer renames a new file into place.
  inodes_[identity.path] = nextInode_++;
  files_.insert_or_assign(identity.path, std::move(identity));
}

void SimulatedCodeIdentitySource::removeFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
  inodes_.erase(path);
}

AuditToken SimulatedCodeIdentitySource::start(std::int32_t pid, const std::string& path, std::int32_t parentPID,
                                              std::uint64_t startTime, std::uint32_t uid) {
  std::lock_guard lock(mutex_);
  Process process;
  process.executablePath = path;
  process.parentPID = parentPID;
  process.uid = uid;
  if (auto it = files_.find(path); it != files_.end()) process.code = it->second;
  std::uint64_t& inode = inodes_[path];
  if (inode == 0) inode = nextInode_++;
  process.token = AuditToken{pid, startTime, simulatedDevice, inode};
  processes_.insert_or_assign(pid, process);
  return process.token;
}

AuditToken SimulatedCodeIdentitySource::exec(std::int32_t pid, const std::string& path) {
  std::optional<Process> old = process(pid);
  if (!old) return start(pid, path, 0);
  return start(pid, path, old->parentPID, old->token.startTime, old->uid);
}

void SimulatedCodeIdentitySource::setProcess(Process process) {
  std::lock_guard lock(mutex_);
  const std::int32_t pid = process.token.pid;
  processes_.insert_or_assign(pid, std::move(process));
}

void SimulatedCodeIdentitySource::end(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  processes_.erase(pid);
}

std::optional<SimulatedCodeIdentitySource::Process> SimulatedCodeIdentitySource::process(std::int32_t pid) const {
  std::lock_guard lock(mutex_);
  auto it = processes_.find(pid);
  if (it == processes_.end()) return std::nullopt;
  return it->second;
}

std::optional<AuditToken> SimulatedCodeIdentitySource::auditToken(std::int32_t pid) const {
  const auto found = process(pid);
  if (!found) return std::nullopt;
  return found->token;
}

std::optional<CodeIdentitySource::RunningProgram> SimulatedCodeIdentitySource::runningProgram(std::int32_t pid) const {
  const auto found = process(pid);
  if (!found) return std::nullopt;
  return RunningProgram{found->token, {found->token.executableDevice, found->token.executableInode, 0}};
}

std::optional<std::string> SimulatedCodeIdentitySource::executablePath(std::int32_t pid) const {
  const auto found = process(pid);
  if (!found) return std::nullopt;
  return found->executablePath;
}

std::optional<std::int32_t> SimulatedCodeIdentitySource::parentPID(std::int32_t pid) const {
  const auto found = process(pid);
  if (!found) return std::nullopt;
  return found->parentPID;
}

std::optional<std::uint32_t> SimulatedCodeIdentitySource::userID(std::int32_t pid) const {
  const auto found = process(pid);
  if (!found) return std::nullopt;
  return found->uid;
}

std::optional<CodeIdentity> SimulatedCodeIdentitySource::identityOfFile(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path.string());
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::optional<CodeIdentity> SimulatedCodeIdentitySource::identityOfProcess(const AuditToken& token) const {
  std::lock_guard lock(mutex_);
  ++processReads_;
  auto it = processes_.find(token.pid);
  if (it == processes_.end() || it->second.token != token) return std::nullopt;
  return it->second.code;
}

int SimulatedCodeIdentitySource::processReads() const {
  std::lock_guard lock(mutex_);
  return processReads_;
}

}  // namespace corvane
