#include "corvane/platform/linux/ProgramOrigins.hpp"

#include "corvane/platform/linux/DpkgDatabase.hpp"

namespace corvane {

ProgramOriginFinding judgeProgramOrigin(const std::optional<ProcCodeIdentitySource::FileExamination>& examined,
                                        bool opened, const ProgramFileFacts& files,
                                        const std::optional<AptOrigin>& apt) {
  using Record = ProcCodeIdentitySource::FileExamination::Record;
  if (examined && examined->manifest == Record::differs) {
    return {ProgramOrigin::invalid, "the file differs from the digest this computer's identity list gives for it"};
  }
  if (examined && examined->dpkg == Record::differs) {
    return {ProgramOrigin::invalid, "the file differs from what the package " +
                                        std::string(DpkgDatabase::packageName(examined->package.value_or(""))) +
                                        " installed"};
  }
  if (files.store != ProgramFileFacts::Store::none) {
    return {ProgramOrigin::storeProgram, files.store == ProgramFileFacts::Store::snap ? "Snap" : "Flatpak"};
  }
  if (examined && examined->manifest == Record::matches && examined->identity.system)
    return {ProgramOrigin::distribution, ""};
  if (examined && examined->manifest == Record::matches && examined->identity.teamIdentifier) {
    return {ProgramOrigin::namedInIdentityList, ""};
  }
  if (opened && files.userCanChange) return {ProgramOrigin::userChangeable, ""};
  if (examined && examined->dpkg == Record::matches) {
    const AptOrigin::Kind kind = apt ? apt->kind : AptOrigin::Kind::notListed;
    switch (kind) {
      case AptOrigin::Kind::debianArchive: return {ProgramOrigin::distribution, ""};
      case AptOrigin::Kind::signedRepository: return {ProgramOrigin::signedRepository, apt->name};
      case AptOrigin::Kind::unsignedRepository: return {ProgramOrigin::unsignedRepository, apt->name};
      case AptOrigin::Kind::notListed: return {ProgramOrigin::unlistedPackage, ""};
    }
  }
  return {};
}

}  // namespace corvane
