#pragma once
// The examiner of this computer: the identity list, dpkg and apt (through the dossier's one
// origin judgement), the file's download mark, store and owners, and its ELF or "#!" header.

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
    // Called after the file's own facts are read, before its identity: tests change names there.
    std::function<void()> beforeIdentity;
  };
  explicit SystemProgramExaminer(Settings settings);

  ProgramFacts examine(int fd, const std::string& path, const struct ::stat& info) override;
  // Reads once what every examination consults (the identity list, dpkg's records, apt's
  // origins) by examining the system's shell, so the first launches do not wait for it.
  void prepare();

 private:
  Settings settings_;
  ProcCodeIdentitySource identity_;
  AptOrigins apt_;
};

}  // namespace corvane
