#pragma once
// Processes and program files set by hand, for tests and demo mode.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/platform/CodeIdentity.hpp"

namespace corvane {

class SimulatedCodeIdentitySource final : public CodeIdentitySource {
 public:
  struct Process {
    AuditToken token;
    std::string executablePath;
    std::int32_t parentPID = 0;
    std::uint32_t uid = 0;
    // The code it runs: what its executable was when it started. Absent: it cannot be read.
    std::optional<CodeIdentity> code;
  };

  // A program file; its path is the key.
  void setFile(CodeIdentity identity);
  void removeFile(const std::string& path);

  // Starts (or replaces) a process running the file at `path`, with the start time given.
  // Returns its token.
  AuditToken start(std::int32_t pid, const std::string& path, std::int32_t parentPID, std::uint64_t startTime = 1,
                   std::uint32_t uid = 0);
  // The process runs another program from now on: same pid and start time, a new token.
  AuditToken exec(std::int32_t pid, const std::string& path);
  void setProcess(Process process);
  // The process ends; its pid may be given again with start().
  void end(std::int32_t pid);
  std::optional<Process> process(std::int32_t pid) const;

  std::optional<AuditToken> auditToken(std::int32_t pid) const override;
  // The token, and the version of its device and inode (every simulated file's change time is 0).
  std::optional<RunningProgram> runningProgram(std::int32_t pid) const override;
  std::optional<std::string> executablePath(std::int32_t pid) const override;
  std::optional<std::int32_t> parentPID(std::int32_t pid) const override;
  std::optional<std::uint32_t> userID(std::int32_t pid) const override;
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override;
  std::optional<CodeIdentity> identityOfProcess(const AuditToken& token) const override;

  // How many times running code was read (identityOfProcess), for tests of callers' caches.
  int processReads() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, CodeIdentity> files_;
  std::map<std::int32_t, Process> processes_;
  // Every program file gets an inode of its own, so exec changes the token.
  std::map<std::string, std::uint64_t> inodes_;
  std::uint64_t nextInode_ = 1000;
  mutable int processReads_ = 0;
};

}  // namespace corvane
