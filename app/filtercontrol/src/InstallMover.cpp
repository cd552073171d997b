#include "corvane/app/filtercontrol/InstallMover.hpp"

#include <algorithm>

namespace corvane {
namespace {

std::string standardised(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

bool startsWithAny(const std::string& path, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return path.starts_with(prefix); });
}

}  // namespace

InstallMover::Places InstallMover::Places::ofMac() {
  return {{"/AppTranslocation/"}, {"/Volumes/"}, {"/Applications/"}};
}

InstallMover::Places InstallMover::Places::ofLinux() {
  return {{"/AppTranslocation/", "/tmp/.mount_"}, {"/media/", "/run/media/", "/mnt/", "/Volumes/"}, {"/usr/", "/opt/"}};
}

InstallMover::Location InstallMover::classify(std::string_view bundlePath, const Places& places) {
  if (bundlePath.empty() || bundlePath.front() != '/') return Location::elsewhere;
  const std::string path = standardised(bundlePath);
  const bool marked = std::any_of(places.translocationMarks.begin(), places.translocationMarks.end(),
                                  [&](const std::string& mark) { return path.find(mark) != std::string::npos; });
  if (marked) return Location::translocated;
  if (startsWithAny(path, places.volumes)) return Location::mountedVolume;
  if (startsWithAny(path, places.applications)) return Location::insideApplications;
  return Location::elsewhere;
}

bool InstallMover::needsMove(std::string_view bundlePath, const Places& places) {
  return classify(bundlePath, places) != Location::insideApplications;
}

std::string InstallMover::bundlePath(const std::filesystem::path& executable) {
  return executable.parent_path().string();
}

std::string_view text(InstallMover::Location location) {
  switch (location) {
    case InstallMover::Location::translocated: return "translocated";
    case InstallMover::Location::mountedVolume: return "mountedVolume";
    case InstallMover::Location::insideApplications: return "insideApplications";
    case InstallMover::Location::elsewhere: return "elsewhere";
  }
  return "elsewhere";
}

}  // namespace corvane
