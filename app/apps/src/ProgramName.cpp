#include "corvane/app/apps/ProgramName.hpp"

#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

std::string programName(std::string_view path, std::string_view reported, const DesktopEntryIndex* entries) {
  // Only an absolute path names an executable; a record that fell back to its key holds a signing
  // identifier there.
  if (path.starts_with('/')) return displayNameFromPath(AppIdentity{.path = std::string(path)}, entries);
  return displayPath(reported.empty() ? path : reported);
}

std::string programNameForKey(std::string_view key, std::string_view reported, const DesktopEntryIndex* entries) {
  return programName(key, reported, entries);
}

}  // namespace corvane
