#pragma once
// Who vouches for a program file, from what this computer records about it: the identity list's
// and dpkg's verdicts on its bytes, the store it came from, whether its user could change it, and
// the apt source of its package. The apps' dossier and the exec guard both ask here, so a program
// has one origin everywhere.

#include <optional>
#include <string>

#include "corvane/platform/ProgramOrigin.hpp"
#include "corvane/platform/linux/AptOrigins.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProgramFileFacts.hpp"

namespace corvane {

struct ProgramOriginFinding {
  ProgramOrigin origin = ProgramOrigin::unsignedProgram;
  // invalid: why, as a clause ("the file differs from ..."); signedRepository and
  // unsignedRepository: the repository; storeProgram: "Flatpak" or "Snap"; otherwise empty.
  std::string detail;

  bool operator==(const ProgramOriginFinding&) const = default;
};

// First match wins: a broken record outweighs everything, then who vouches, most specific first.
// `examined`: the identity source's look at the file, none when it could not be read; `opened`:
// the file itself was opened (so `files` holds its facts); `apt`: the origin of the package dpkg
// confirmed the file for, none when dpkg did not.
ProgramOriginFinding judgeProgramOrigin(const std::optional<ProcCodeIdentitySource::FileExamination>& examined,
                                        bool opened, const ProgramFileFacts& files,
                                        const std::optional<AptOrigin>& apt);

}  // namespace corvane
