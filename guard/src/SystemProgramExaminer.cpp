#include "corvane/guard/SystemProgramExaminer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "corvane/platform/linux/ElfFacts.hpp"
#include "corvane/platform/linux/ProgramOrigins.hpp"
#include "corvane/shared/guard/LaunchDecision.hpp"

namespace corvane {

namespace {

ProcCodeIdentitySource::Settings bounded(ProcCodeIdentitySource::Settings identity,
                                         const SystemProgramExaminer::Settings& settings) {
  if (settings.digestByteLimit != 0) identity.largestHashedFile = settings.digestByteLimit;
  if (settings.digestTimeLimit.count() > 0) identity.hashTimeLimit = settings.digestTimeLimit;
  return identity;
}

}  // namespace

SystemProgramExaminer::SystemProgramExaminer(Settings settings)
    : settings_(std::move(settings)), identity_(bounded(settings_.identity, settings_)), apt_(settings_.aptRoot) {}

ProgramFacts SystemProgramExaminer::examine(int fd, const std::string& path, const struct ::stat& info,
                                            bool digestDecides) {
  ProgramFacts facts;
  facts.path = path;
  const ElfFacts elf = readElfFacts(fd);
  facts.interpreter = elf.scriptInterpreter ? elf.scriptInterpreter : elf.elfInterpreter;
  if (elf.elf && !elf.elfInterpreter && elf.soname) {
    const std::string& name = *elf.soname;
    facts.loader = name.starts_with("ld-") || name.starts_with("ld.so") || name.starts_with("ld64.so");
  }
  const ProgramFileFacts files = readProgramFileFacts(path, fd, info, std::nullopt, settings_.files);
  facts.quarantined = files.downloadedFrom.has_value();

  if (settings_.beforeIdentity) settings_.beforeIdentity();
  using Record = ProcCodeIdentitySource::FileExamination::Record;
  std::optional<ProcCodeIdentitySource::FileExamination> examined;
  // An identity list's entry for the name may give it a team: only its digest can confirm that.
  const auto listed = [&] {
    const auto entries = identity_.manifestEntries();
    return std::ranges::any_of(*entries, [&](const IdentityManifestEntry& entry) { return entry.path == path; });
  };
  if (digestDecides || !files.userCanChange || listed()) {
    // Hashed through the kernel's descriptor: whatever the name holds by now, the digest is
    // that of the file being started.
    examined = identity_.examineOpenFile(fd, info, path);
    facts.unexamined = !examined;
  }
  std::optional<AptOrigin> apt;
  if (examined) {
    facts.cdhash = examined->identity.cdhash;
    facts.signingID = examined->identity.signingIdentifier;
    facts.teamID = examined->identity.teamIdentifier;
    if (examined->dpkg == Record::matches && examined->package) apt = apt_.originOfInstalled(*examined->package);
  }
  const ProgramOriginFinding origin = judgeProgramOrigin(examined, true, files, apt);
  facts.category = signingCategory(origin.origin);
  facts.isPlatform = origin.origin == ProgramOrigin::distribution;
  return facts;
}

void SystemProgramExaminer::prepare() {
  std::error_code error;
  const std::filesystem::path shell = std::filesystem::canonical("/bin/sh", error);
  if (error) return;
  const int fd = ::open(shell.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct ::stat info {};
  if (::fstat(fd, &info) == 0) examine(fd, shell.string(), info, true);
  ::close(fd);
}

}  // namespace corvane
