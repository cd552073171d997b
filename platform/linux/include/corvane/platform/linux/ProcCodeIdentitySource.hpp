#pragma once
// Code identity on Linux: processes through /proc, files hashed with SHA-256 and named by the
// identity manifest, else by dpkg's records, else unsigned.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/DpkgDatabase.hpp"
#include "corvane/platform/linux/IdentityManifest.hpp"

namespace corvane {

class ProcCodeIdentitySource final : public CodeIdentitySource {
 public:
  struct Settings {
    // <CORVANE_ETC_DIR>/identities.d
    std::filesystem::path manifestDirectory;
    // <CORVANE_DPKG_DIR>/info; dpkg's own folder is /var/lib/dpkg.
    std::filesystem::path dpkgInfoDirectory;
    // Who must own the manifest and the files it or dpkg vouches for: root on an installed
    // system; tests that run as a normal user give their own uid.
    std::uint32_t expectedOwnerUID = 0;
    // Hashing is work a process can make dear for whoever reads it (a file of many gigabytes, a
    // sparse tail costing its owner nothing): a file larger than this, or one whose hash is not
    // done within the time limit, is not hashed to the end and has no identity, as an unreadable
    // one, so nothing vouches for it. The largest programs a desktop runs are a few hundred MiB.
    std::uint64_t largestHashedFile = std::uint64_t{512} << 20;
    std::chrono::nanoseconds hashTimeLimit = std::chrono::seconds(2);
    // Measures the time limit (its monotonic clock); none: the system's.
    ClockPtr clock;

    // The places named by the environment now, and root as the owner.
    static Settings fromEnvironment();
  };

  ProcCodeIdentitySource();
  explicit ProcCodeIdentitySource(Settings settings);
  ~ProcCodeIdentitySource() override;

  std::optional<AuditToken> auditToken(std::int32_t pid) const override;
  std::optional<RunningProgram> runningProgram(std::int32_t pid) const override;
  std::optional<std::string> executablePath(std::int32_t pid) const override;
  std::optional<std::int32_t> parentPID(std::int32_t pid) const override;
  std::optional<std::uint32_t> userID(std::int32_t pid) const override;

  // A file is hashed once per version: the digests are kept by device, inode, size, modification
  // and change time, so any write (which moves the change time, whatever it does to the
  // modification time) reads it again.
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path& path) const override;
  // Reads /proc/PID/exe as an open file, so the bytes hashed are those of the running code even
  // when its path now holds another file.
  std::optional<CodeIdentity> identityOfProcess(const AuditToken& token) const override;

  // The identity of a file together with what it was checked against, for the program dossier,
  // which says why a program has the identity it has.
  struct FileExamination {
    enum class Record {
      // Neither dpkg nor the manifest lists the file.
      none,
      // A listing confirmed the bytes.
      matches,
      // A listing names other bytes: the file changed after it was installed or listed.
      differs,
      // dpkg lists it, but its owner or its modes keep dpkg's record from vouching for it.
      unconfirmed,
    };
    CodeIdentity identity;
    Record manifest = Record::none;
    Record dpkg = Record::none;
    // The package that lists the file (qualified, "libssl3:amd64"), whatever its record says.
    std::optional<std::string> package;
  };
  std::optional<FileExamination> examineFile(const std::filesystem::path& path) const;
  // The same for a file already open (`info` its status), read through `fd` only: `path` names it
  // for the listings, and what that name holds now changes nothing of the bytes hashed.
  std::optional<FileExamination> examineOpenFile(int fd, const struct ::stat& info, std::string path) const;

  const Settings& settings() const { return settings_; }
  // The manifest's entries as read now: the same snapshot until the folder or a file of it changes.
  std::shared_ptr<const std::vector<IdentityManifestEntry>> manifestEntries() const { return manifest_.entries(); }
  // How many times a file's bytes were read and hashed, for tests of the digest cache; and how
  // many bytes were read for hashing in all, for tests of the bounds.
  std::uint64_t digestCount() const;
  std::uint64_t bytesHashed() const;

 private:
  struct Digests;
  struct Processes;
  // The /proc folder of a process whose token was read lately, and the start time read then:
  // the folder stays bound to that process (its files fail once it ended, whatever has its pid
  // since), so the start time holds as long as the folder answers.
  struct KnownProcess;
  std::optional<KnownProcess> knownProcess(std::int32_t pid) const;
  void keepProcess(std::int32_t pid, FileDescriptor folder, std::uint64_t startTime) const;
  std::optional<CodeIdentity> identityOfOpenFile(int fd, const struct ::stat& info, std::string path,
                                                 bool pathNamesFile, FileExamination* examination = nullptr) const;

  Settings settings_;
  IdentityManifest manifest_;
  DpkgDatabase dpkg_;
  std::unique_ptr<Digests> digests_;
  std::unique_ptr<Processes> processes_;
};

}  // namespace corvane
