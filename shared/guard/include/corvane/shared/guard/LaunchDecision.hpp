#pragma once
// How the guard judges one launch: a pure function of the mode, the program's facts, the rules
// and whether it starts from a risky place, asking in the order of the decision's reasons. The
// daemon calls it for every exec; the tables of tests hold it to the modes' promises.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/ProgramOrigin.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

// The guard's category for a program of that origin; testFlight, enterprise, rosetta and oopJIT
// have no counterpart here.
SigningCategory signingCategory(ProgramOrigin origin);

// Where unsigned code is not trusted to start from: temporary folders, removable media and the
// users' download folders. Paths are absolute, without symbolic links.
struct RiskyPlaces {
  // Folders whose whole tree is risky.
  std::vector<std::string> folders{"/tmp", "/var/tmp", "/dev/shm", "/media", "/run/media"};

  // Inside one of the folders (a folder's name is a whole path component: /tmpfile is not /tmp).
  bool contains(std::string_view path) const;
};

// First match wins: platform software, the product's own programs, allow rules, block rules,
// then the mode (Monitor records only, a block rule's match included, allowed under the rule's
// reason; Protect refuses untrusted code downloaded or started from
// a risky place; Lockdown lets through only store programs besides what came before).
GuardDecision decideLaunch(GuardMode mode, const ExecInfo& exec, std::span<const GuardRule> rules, bool riskyPlace);

}  // namespace corvane
