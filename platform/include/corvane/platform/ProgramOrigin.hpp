#pragma once
// Who vouches for a program file on this computer, as the apps' dossier works it out from dpkg,
// apt's sources, the identity list, the stores and the file's owners. The exec guard maps it to
// its own signing categories, so both agree on what a program is.

namespace corvane {

enum class ProgramOrigin {
  invalid,              // its bytes differ from dpkg's record or the identity list's digest
  distribution,         // the system's own: from the Debian archive, or a system entry of the identity list
  storeProgram,         // a Flatpak or Snap store program
  signedRepository,     // a package of another apt repository whose signing key apt trusts
  namedInIdentityList,  // named with a team by the identity list
  unlistedPackage,      // a package installed from a file no apt source lists
  userChangeable,       // a file the user can change
  unsignedRepository,   // a package of a source apt takes on trust, with no signature checked
  unsignedProgram,      // nothing vouches for it
};

}  // namespace corvane
