#pragma once
// Where the application runs from, and whether it has to be moved before the filter can be
// activated. Its program folder is the folder of its executable; it belongs in the folders
// packages install programs into ("/usr/", "/opt/"), not on a temporary mount or removable media.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class InstallPlace {
 public:
  enum class Location { temporaryMount, removableMedia, programFolders, elsewhere };

  // The places that decide the class, tried in the order of Location's cases.
  struct Places {
    // A path containing one of these runs from a temporary copy.
    std::vector<std::string> temporaryMountMarks;
    // Path prefixes of removable and mounted media.
    std::vector<std::string> removableMedia;
    // Path prefixes of the folders programs are installed in.
    std::vector<std::string> programFolders;

    // The other desktop system's places, kept for the classification's tests: "/AppTranslocation/",
    // "/Volumes/" and "/Applications/".
    static Places ofMac();
    // This machine's: AppImage's temporary mounts besides "/AppTranslocation/"; "/media/", "/run/media/",
    // "/mnt/" and "/Volumes/"; "/usr/" and "/opt/".
    static Places ofLinux();
    static Places thisSystem() { return ofLinux(); }
  };

  // Classifies the standardised path ("." and ".." resolved, trailing slashes dropped); a relative
  // path lies elsewhere. No side effect, no failure.
  static Location classify(std::string_view programFolder, const Places& places = Places::thisSystem());
  // A move is needed everywhere but inside the program folders.
  static bool needsMove(std::string_view programFolder, const Places& places = Places::thisSystem());

  // The program folder of a program on this system: the folder holding its executable.
  static std::string programFolder(const std::filesystem::path& executable);
};

std::string_view text(InstallPlace::Location location);

}  // namespace corvane
