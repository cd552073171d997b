#pragma once
// The dossiers demo mode shows for the demo desktop's programs: made-up but plausible facts of a
// Debian machine (packages from the archive, vendors' repositories, a download in the home
// folder), so the Apps section reads as it would on a real one. Never used outside demo mode.

#include <optional>
#include <string>

#include "corvane/app/apps/AppDossier.hpp"

namespace corvane {

// The demo dossier of the program at `path`; none for a path the demo desktop does not have.
std::optional<AppDossier> demoDossier(const std::string& path);

}  // namespace corvane
