#pragma once
// The examiner of this computer: the identity list, dpkg and apt (through the dossier's one
// origin judgement), the file's download mark, store and owners, and its ELF or "#!" header.

#include <chrono>
#include <functional>
#include <memory>

#include "corvane/guard/ProgramFacts.hpp"
#include "corvane/platform/linux/AptOrigins.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"

namespace corvane {

class SystemProgramExaminer : public ProgramExaminer {
 public:
  struct Settings {
    ProcCodeIdentitySource::Settings identity = ProcCodeIdentitySource::Settings::fromEnvironment();
    ProgramFileFactsSettings files;
    // Empty: this machine's apt.
    std::filesystem::path aptRoot;
    // Bounds on hashing one file (holes of a sparse file count): a larger or slower one is
    // unexamined. They replace the identity settings' own unless these are zero.
    std::uint64_t digestByteLimit = std::uint64_t{1} << 30;
    std::chrono::milliseconds digestTimeLimit{2000};
    // Called after the file's own facts are read, before its identity: tests change names there.
    std::function<void()> beforeIdentity;
  };
  explicit SystemProgramExaminer(Settings settings);

  ProgramFacts examine(int fd, const std::string& path, const struct ::stat& info, bool digestDecides) override;
  // Reads once what every examination consults (the identity list, dpkg's records, apt's
  // origins) by examining the system's shell, so the first launches do not wait for it.
  void prepare();

 private:
  Settings settings_;
  ProcCodeIdentitySource identity_;
  AptOrigins apt_;
};

}  // namespace corvane
