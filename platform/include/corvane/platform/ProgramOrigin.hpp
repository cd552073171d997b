#pragma once
// Who vouches for a program file on this computer, as the apps' dossier works it out from dpkg,
// apt's sources, the identity list, the stores and the file's owners. The exec guard maps it to
// its own signing categories, so both agree on what a program is.

namespace corvane {

enum class ProgramOrigin {
  invalid,               // its bytes differ from dpkg's record or the identity list's digest
  distribution,          // the system's own: from the Debian archive, or a system entry of the identity list
  appStore,              // a Flatpak or Snap store program
  notarized,             // a package of another signed apt repository
  developerID,           // named with a team by the identity list
  development,           // a package installed from a file no apt source lists
  adHoc,                 // a file the user can change
  untrustedCertificate,  // a package of a source apt takes on trust
  unsignedProgram,       // nothing vouches for it
};

}  // namespace corvane
