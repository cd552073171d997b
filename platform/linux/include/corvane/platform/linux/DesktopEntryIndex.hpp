#pragma once
// The desktop's programs as the menus know them, as far as root put them there: one index of the
// freedesktop desktop entries (applications/ under $XDG_DATA_HOME and each of $XDG_DATA_DIRS)
// that root owns and nobody else may change (the file and every folder above it: isGuarded,
// foldersAboveAreGuarded), and the entry that stands for an executable. A program's name and icon
// come from its entry, as the desktop shows them. Anyone may write an entry in their own folders
// (~/.local/share/applications, a data folder of theirs in $XDG_DATA_DIRS) saying any name, icon
// and Exec line: such files are left out as if they were not there, so they name nothing, hide
// nothing and give no icon.
//
// An executable's entry, the first rule that finds one, and only for an executable whose place
// only root can change (its file, or the folder it would be created in, and every folder above):
//   1. an entry whose Exec or TryExec program is it, found through PATH and symbolic links, or
//      named by the shell script that program is (Debian starts many programs through a script
//      in /usr/bin that execs the real one from /usr/lib), the script root's too;
//   2. an entry the executable's own Debian package installed (dpkg's file lists, when dpkg's
//      folder is root's alone).
// A window class or a folder's name is anyone's to choose and names nothing. Among several, a
// shown entry wins over a NoDisplay one, then the earlier data folder, then the file id. A
// Flatpak's entry starts the sandbox and names no program; a launcher that several differently
// named links lead to (snap's) stands for none of them. Hidden entries count as deleted and hide
// the same id in later folders; files that are no application entry, or cannot be read, are left
// out.
//
// Built once (the reads happen then); lookups are safe from any thread and are remembered.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class DpkgDatabase;

struct DesktopEntry {
  std::filesystem::path file;  // the .desktop file
  std::string id;              // the desktop file id: "org.gnome.Software.desktop"
  std::string name;            // Name, in the user's language where the entry has it
  std::string icon;            // Icon: a theme icon name or an absolute file; may be empty
  std::string exec;            // the program of Exec, as written ("firefox", "/usr/bin/vim")
  std::string tryExec;         // TryExec, as written
  std::string startupWMClass;  // StartupWMClass
  std::string comment;         // Comment, in the user's language where the entry has it
  std::string mainCategory;    // the first main category of Categories ("Network"); may be empty
  bool noDisplay = false;
  bool sandboxed = false;  // a Flatpak's (X-Flatpak): Exec starts the sandbox, not the program
  bool operator==(const DesktopEntry&) const = default;
};

class DesktopEntryIndex {
 public:
  struct Settings {
    // The folders holding applications/: $XDG_DATA_HOME first, then $XDG_DATA_DIRS in order.
    std::vector<std::filesystem::path> dataDirectories;
    // PATH's folders, which a bare Exec program is looked up in.
    std::vector<std::filesystem::path> searchPath;
    // None: rule 2 is skipped.
    std::shared_ptr<const DpkgDatabase> dpkg;
    // The user's language as LC_MESSAGES writes it ("de_CH.UTF-8@euro"); empty: Name alone.
    std::string locale;
    // Whose files count as the system's besides root's: root's alone in every program (0); a test
    // that runs as another user gives its own uid, so that its folders stand for the system's.
    std::uint32_t systemUID = 0;

    // From $XDG_DATA_HOME (default ~/.local/share), $XDG_DATA_DIRS (default
    // /usr/local/share:/usr/share), $PATH, $LC_ALL/$LC_MESSAGES/$LANG and dpkg's folder
    // ($CORVANE_DPKG_DIR, default /var/lib/dpkg).
    static Settings fromEnvironment();
  };

  // Reads every entry of the folders now.
  explicit DesktopEntryIndex(Settings settings);
  ~DesktopEntryIndex();
  DesktopEntryIndex(const DesktopEntryIndex&) = delete;
  DesktopEntryIndex& operator=(const DesktopEntryIndex&) = delete;

  // The entry that stands for the executable at `path` (absolute), or none.
  const DesktopEntry* entryFor(std::string_view path) const;
  // The entry read from `file`, or none.
  const DesktopEntry* entryAt(const std::filesystem::path& file) const;

  // Every entry kept, in the order of the rules' preference.
  const std::vector<DesktopEntry>& entries() const { return entries_; }
  const Settings& settings() const { return settings_; }

  // The entry of a file's text; none when it is not an application entry (or is Hidden).
  // Unlocalised when `locale` is empty.
  static std::optional<DesktopEntry> parse(std::string_view text, std::string_view locale);
  // The program an Exec line runs: its first word after unquoting, past `env` and its settings.
  static std::string execProgram(std::string_view exec);

 private:
  struct Builder;
  std::optional<std::size_t> lookUp(const std::string& path) const;
  std::optional<std::size_t> byPackage(const std::string& path, const std::string& resolved) const;

  Settings settings_;
  std::vector<DesktopEntry> entries_;
  std::unordered_map<std::string, std::size_t> byFile_;
  // Program path (as written and resolved) to the best entry running it, with the rule's strength
  // (direct 0, through a script 1).
  std::unordered_map<std::string, std::pair<int, std::size_t>> byProgram_;
  // Whether dpkg's folder is root's alone, so its file lists may tie a program to an entry.
  bool packagesGuarded_ = false;

  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::optional<std::size_t>> remembered_;
};

}  // namespace corvane
