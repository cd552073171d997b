#pragma once
// The one writer of the hosts file. Every write is guarded by the digest of the file the caller
// last read, saves the bytes it replaces as a backup (files 0644 in a 0755 folder, so the
// application can preview one by name), keeps the newest `keep` backups, and replaces the file in
// one rename, keeping its mode and owner. Parsing and checking the text are the hosts model's.
//
// Not safe for concurrent use: the DNS helper calls it from its one work strand.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/hosts/HostsRecords.hpp"

namespace corvane {

class HostsStore {
 public:
  // Failures carry the user-facing sentence.
  using Result = std::expected<std::string, std::string>;

  // The helper's: "/etc/hosts" (a setting), "<system directory>/hosts-backups", 10.
  HostsStore(std::filesystem::path hostsFile, std::filesystem::path backupFolder, std::size_t keep = 10);

  // SHA-256 of the exact bytes, 64 lower-case hexadecimal characters.
  static std::string digest(std::string_view bytes);

  // The request applied to the file as it is; the digest of what was written.
  Result apply(const HostsChangeRequest& request, Date now);
  // Newest first; problems shrink the list.
  std::vector<HostsBackupInfo> listBackups() const;
  // Puts the backup's bytes back in place of a file whose digest is `expectedDigest`.
  Result restore(std::string_view name, std::string_view expectedDigest, Date now);

  const std::filesystem::path& hostsFile() const { return hostsFile_; }
  const std::filesystem::path& backupFolder() const { return backupFolder_; }

 private:
  std::expected<std::string, std::string> readHosts() const;
  std::expected<std::string, std::string> writeBackup(std::string_view bytes, Date now);
  void pruneBackups();
  std::expected<void, std::string> writeAtomically(std::string_view bytes);

  std::filesystem::path hostsFile_;
  std::filesystem::path backupFolder_;
  std::size_t keep_;
};

}  // namespace corvane
