#include "corvane/app/filtercontrol/InstallPlace.hpp"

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

InstallPlace::Places InstallPlace::Places::ofMac() {
  return {{"/AppTranslocation/"}, {"/Volumes/"}, {"/Applications/"}};
}

InstallPlace::Places InstallPlace::Places::ofLinux() {
  return {{"/AppTranslocation/", "/tmp/.mount_"}, {"/media/", "/run/media/", "/mnt/", "/Volumes/"}, {"/usr/", "/opt/"}};
}

InstallPlace::Location InstallPlace::classify(std::string_view programFolder, const Places& places) {
  if (programFolder.empty() || programFolder.front() != '/') return Location::elsewhere;
  const std::string path = standardised(programFolder);
  const bool marked = std::any_of(places.temporaryMountMarks.begin(), places.temporaryMountMarks.end(),
                                  [&](const std::string& mark) { return path.find(mark) != std::string::npos; });
  if (marked) return Location::temporaryMount;
  if (startsWithAny(path, places.removableMedia)) return Location::removableMedia;
  if (startsWithAny(path, places.programFolders)) return Location::programFolders;
  return Location::elsewhere;
}

bool InstallPlace::needsMove(std::string_view programFolder, const Places& places) {
  return classify(programFolder, places) != Location::programFolders;
}

std::string InstallPlace::programFolder(const std::filesystem::path& executable) {
  return executable.parent_path().string();
}

std::string_view text(InstallPlace::Location location) {
  switch (location) {
    case InstallPlace::Location::temporaryMount: return "temporaryMount";
    case InstallPlace::Location::removableMedia: return "removableMedia";
    case InstallPlace::Location::programFolders: return "programFolders";
    case InstallPlace::Location::elsewhere: return "elsewhere";
  }
  return "elsewhere";
}

}  // namespace corvane
