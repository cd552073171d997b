#pragma once
// What the guard knows of one program file, kept by the file's identity on its filesystem
// (device, inode, size and both change times), so the reader judges a known program without
// opening anything: a rewritten or replaced file has another key and is examined afresh.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedNanoseconds = 0;

  static FileKey of(const struct ::stat& info);
  bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
  std::size_t operator()(const FileKey& key) const noexcept;
};

struct ProgramFacts {
  // The path the file was examined under, without symbolic links.
  std::string path;
  std::string cdhash;
  std::optional<std::string> signingID;
  std::optional<std::string> teamID;
  SigningCategory category = SigningCategory::unknown;
  bool isPlatform = false;
  bool quarantined = false;
  // The program the kernel starts with it, as the file names it: the "#!" line's, else the ELF
  // loader; none for a static program.
  std::optional<std::string> interpreter;
  // The ELF loader itself: run as a program, it loads the file it is given, which the kernel
  // never shows as an exec.
  bool loader = false;
  // The file could not be hashed within the examiner's bounds (too large, too slow, unreadable):
  // no rule on its digest or identity can be checked.
  bool unexamined = false;

  bool operator==(const ProgramFacts&) const = default;
};

// Safe from any thread. Bounded: past its capacity the oldest half is forgotten.
class ProgramFactsCache {
 public:
  explicit ProgramFactsCache(std::size_t capacity = 16384) : capacity_(capacity) {}

  std::optional<ProgramFacts> find(const FileKey& key) const;
  void insert(const FileKey& key, ProgramFacts facts);
  std::size_t size() const;
  void clear();

 private:
  struct Entry {
    ProgramFacts facts;
    std::uint64_t order = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<FileKey, Entry, FileKeyHash> entries_;
  std::uint64_t next_ = 0;
  std::size_t capacity_;
};

// Reads a program's facts through the descriptor the kernel handed with the exec: blocking (it
// hashes the file), so workers call it, never the reader.
class ProgramExaminer {
 public:
  virtual ~ProgramExaminer() = default;
  // `path`: the descriptor's path; `info`: its status. Without `digestDecides` (no rule names a
  // digest), a file its user can change is judged without its bytes hashed: its digest would
  // decide nothing, and its user could make it as large as they like.
  virtual ProgramFacts examine(int fd, const std::string& path, const struct ::stat& info, bool digestDecides) = 0;
};

}  // namespace corvane
