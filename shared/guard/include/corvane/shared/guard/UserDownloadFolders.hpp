#pragma once
// A user's download folders, which the guard counts among its risky places: the usual ~/Downloads
// and the folder the user's XDG settings name (~/.config/user-dirs.dirs, which xdg-user-dir
// sources in a shell). The file is only parsed, never run, and a folder it names counts only
// where it is a real folder of that user's, so nobody's settings can make another's programs risky.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The download folder a user-dirs.dirs text names, read as the XDG lookup reads it: the last line
// `XDG_DOWNLOAD_DIR="$HOME/Path"` or `XDG_DOWNLOAD_DIR="/Path"` (blanks around "=", a backslash
// taking the next character as it is, "#" lines and anything else skipped). None when no line
// names one, or when it names the home itself (the user switched the folder off) or a path that
// climbs with "..". `home` is absolute.
std::optional<std::string> userDirsDownloadFolder(std::string_view userDirs, std::string_view home);

// `home`/Downloads, then the folder the user's `home`/.config/user-dirs.dirs names when it is
// another real folder, owned by `uid`, resolved without symbolic links. A root daemon cannot see
// a user's XDG_CONFIG_HOME, so the default place is the one read. The file is read bounded and
// without blocking, so a device or FIFO in its place cannot stall the reader.
std::vector<std::string> userDownloadFolders(const std::filesystem::path& home, uid_t uid);

}  // namespace corvane
