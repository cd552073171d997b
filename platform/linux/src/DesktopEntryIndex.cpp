#include "corvane/platform/linux/DesktopEntryIndex.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/platform/linux/DpkgDatabase.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

// Far above any real entry, script or file list; a file past it is not what its name says.
constexpr std::size_t entryLimit = 1 << 20;
constexpr std::size_t scriptLimit = 64 << 10;
constexpr std::size_t fileListLimit = 16 << 20;
constexpr std::size_t rememberedLimit = 4096;

constexpr std::string_view blanks = " \t";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A string value's escapes: \s, \n, \t, \r and \\.
std::string unescapedValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char next = value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += next;
    }
  }
  return out;
}

// The locale's keys in the order the entry's localised values are tried: lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER, lang.
std::vector<std::string> localeKeys(std::string_view locale) {
  std::string_view modifier;
  if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
  }
  if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string_view lang = locale;
  std::string_view country;
  if (const std::size_t bar = locale.find('_'); bar != std::string_view::npos) {
    lang = locale.substr(0, bar);
    country = locale.substr(bar + 1);
  }
  std::vector<std::string> keys;
  const auto join = [](std::string_view a, char sep, std::string_view b) {
    return std::string(a) + sep + std::string(b);
  };
  if (!country.empty() && !modifier.empty()) keys.push_back(join(join(lang, '_', country), '@', modifier));
  if (!country.empty()) keys.push_back(join(lang, '_', country));
  if (!modifier.empty()) keys.push_back(join(lang, '@', modifier));
  keys.emplace_back(lang);
  return keys;
}

// The menu's main category: the first of Categories that freedesktop's menus register as a main one
// (a program names its main category among additional ones such as "GTK" or "WebBrowser").
std::string mainCategory(std::string_view categories) {
  static constexpr std::string_view main[] = {"AudioVideo", "Audio",    "Video",   "Development", "Education",
                                              "Game",       "Graphics", "Network", "Office",      "Science",
                                              "Settings",   "System",   "Utility"};
  while (!categories.empty()) {
    const std::size_t end = categories.find(';');
    const std::string_view word = categories.substr(0, end);
    if (std::ranges::find(main, word) != std::end(main)) return std::string(word);
    if (end == std::string_view::npos) break;
    categories.remove_prefix(end + 1);
  }
  return {};
}

bool wantedKey(std::string_view key) {
  static constexpr std::string_view plain[] = {"Type",   "Exec",      "TryExec",   "StartupWMClass",
                                               "Hidden", "NoDisplay", "X-Flatpak", "Categories"};
  if (key.starts_with("Name") || key.starts_with("Icon") || key.starts_with("Comment")) return true;
  return std::ranges::find(plain, key) != std::end(plain);
}

enum class Parsed { entry, hidden, none };

struct ParseResult {
  Parsed kind = Parsed::none;
  DesktopEntry entry;
};

ParseResult parseText(std::string_view text, std::string_view locale) {
  if (!isWellFormedUtf8(text)) return {};
  const std::vector<std::string> keys = localeKeys(locale);
  std::map<std::string, std::string, std::less<>> values;
  bool inEntry = false;
  bool sawEntry = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      // A second group of the same name is a broken file; keep what the first said.
      if (inEntry && sawEntry) inEntry = false;
      sawEntry = sawEntry || inEntry;
      continue;
    }
    if (!inEntry) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    // Only the keys read below; real entries carry dozens of translations of the others.
    if (!wantedKey(key)) continue;
    // The first of a repeated key holds.
    values.try_emplace(std::string(key), unescapedValue(trimmed(line.substr(equals + 1))));
  }
  const auto value = [&](std::string_view key) -> const std::string* {
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
  };
  const auto localised = [&](std::string_view key) -> const std::string* {
    for (const std::string& locale : keys) {
      if (const std::string* found = value(std::string(key) + "[" + locale + "]"); found && !found->empty()) {
        return found;
      }
    }
    return value(key);
  };
  const auto truth = [&](std::string_view key) {
    const std::string* found = value(key);
    return found && (*found == "true" || *found == "1");
  };
  if (!sawEntry) return {};
  ParseResult result;
  // A Hidden file deletes the id whatever else it says (users write just that line).
  if (truth("Hidden")) {
    result.kind = Parsed::hidden;
    return result;
  }
  const std::string* type = value("Type");
  if (!type || *type != "Application") return {};
  const std::string* name = localised("Name");
  if (!name || name->empty()) return {};
  DesktopEntry& entry = result.entry;
  entry.name = *name;
  if (const std::string* icon = localised("Icon")) entry.icon = *icon;
  if (const std::string* exec = value("Exec")) entry.exec = DesktopEntryIndex::execProgram(*exec);
  if (const std::string* tryExec = value("TryExec")) entry.tryExec = *tryExec;
  if (const std::string* wmClass = value("StartupWMClass")) entry.startupWMClass = *wmClass;
  if (const std::string* comment = localised("Comment")) entry.comment = *comment;
  if (const std::string* categories = value("Categories")) entry.mainCategory = mainCategory(*categories);
  entry.noDisplay = truth("NoDisplay");
  entry.sandboxed = value("X-Flatpak") != nullptr;
  result.kind = Parsed::entry;
  return result;
}

// The words of an Exec line: split at blanks outside double quotes; inside them a backslash
// takes the next character as it is.
std::vector<std::string> execWords(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool isExecutableFile(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::string resolvedPath(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error) return fs::path(path).lexically_normal().string();
  return canonical.string();
}

// Real paths for the build, which resolves thousands of paths in a few folders: each folder's real
// path is found once, so a path costs one lstat of its own (and a full resolution only when it is
// a link). What does not exist keeps its text.
class PathResolver {
 public:
  std::string resolve(const std::string& path) {
    if (!path.starts_with('/') || path.find("/.") != std::string::npos || path.find("//") != std::string::npos) {
      return resolvedPath(path);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = folderOf(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (folder.empty()) return path;
    const std::string joined = (folder == "/" ? std::string() : folder) + path.substr(slash);
    struct stat st {};
    if (::lstat(joined.c_str(), &st) != 0) return joined;
    return S_ISLNK(st.st_mode) ? resolvedPath(joined) : joined;
  }
  // The real path of `path` known to be no link itself (a file the folder listing named).
  std::string inFolder(const fs::path& path) {
    const std::string folder = folderOf(path.parent_path().string());
    if (folder.empty()) return path.string();
    return (folder == "/" ? std::string() : folder) + "/" + path.filename().string();
  }

 private:
  // A folder's real path; empty when it is none.
  std::string folderOf(const std::string& folder) {
    if (folder == "/") return folder;
    if (const auto found = folders_.find(folder); found != folders_.end()) return found->second;
    std::string real;
    const std::size_t slash = folder.rfind('/');
    const std::string parent = folderOf(slash == 0 ? std::string("/") : folder.substr(0, slash));
    if (!parent.empty()) {
      const std::string joined = (parent == "/" ? std::string() : parent) + folder.substr(slash);
      struct stat st {};
      if (::lstat(joined.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
          std::error_code error;
          const fs::path target = fs::canonical(joined, error);
          if (!error && fs::is_directory(target, error)) real = target.string();
        } else if (S_ISDIR(st.st_mode)) {
          real = joined;
        }
      }
    }
    folders_.emplace(folder, real);
    return real;
  }

  std::unordered_map<std::string, std::string> folders_;
};

bool startsWith(const fs::path& path, const fs::path& folder) {
  const std::string text = path.string();
  std::string prefix = folder.string();
  if (!prefix.ends_with('/')) prefix += '/';
  return text.starts_with(prefix);
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The line with $NAME and ${NAME} put in for the names the script set before.
std::string expanded(std::string_view line, const std::map<std::string, std::string, std::less<>>& variables) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '$' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const bool braced = line[i + 1] == '{';
    std::size_t start = i + (braced ? 2 : 1);
    std::size_t end = start;
    while (end < line.size() && isNameChar(line[end])) ++end;
    if (end == start || (braced && (end == line.size() || line[end] != '}'))) {
      out += line[i];
      continue;
    }
    const auto found = variables.find(line.substr(start, end - start));
    if (found == variables.end()) {
      out += line[i];
      continue;
    }
    out += found->second;
    i = braced ? end : end - 1;
  }
  return out;
}

bool isPathChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' ||
         c == '@';
}

// The absolute paths a shell script names, after putting in the values of the names it set
// plainly (NAME=/usr/lib/app); what it computes at run time is not followed.
std::vector<std::string> scriptPaths(std::string_view script) {
  std::vector<std::string> paths;
  std::map<std::string, std::string, std::less<>> variables;
  bool first = true;
  while (!script.empty()) {
    const std::size_t end = script.find('\n');
    std::string_view line = trimmed(script.substr(0, end));
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
    // The interpreter line names the shell, not the program.
    if (std::exchange(first, false) || line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ")) line = trimmed(line.substr(7));
    const std::string text = expanded(line, variables);
    std::size_t nameEnd = 0;
    while (nameEnd < line.size() && isNameChar(line[nameEnd])) ++nameEnd;
    if (nameEnd > 0 && nameEnd < line.size() && line[nameEnd] == '=' &&
        !std::isdigit(static_cast<unsigned char>(line[0]))) {
      std::string_view value = std::string_view(text).substr(text.find('=') + 1);
      if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        value.remove_prefix(1);
        value = value.substr(0, value.find(quote));
      } else {
        value = value.substr(0, value.find_first_of(" \t;"));
      }
      if (value.find_first_of("$`") == std::string_view::npos) {
        variables.insert_or_assign(std::string(line.substr(0, nameEnd)), std::string(value));
      }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '/') continue;
      if (i > 0 && isPathChar(text[i - 1])) continue;
      std::size_t j = i;
      while (j < text.size() && isPathChar(text[j])) ++j;
      if (j - i > 1) paths.emplace_back(text.substr(i, j - i));
      i = j;
    }
  }
  return paths;
}

bool isScript(const fs::path& path) {
  const auto head = readAtMost(path, 2, Overlong::cut);
  return head && *head == "#!";
}

bool systemOwned(uid_t owner, std::uint32_t systemUID) { return owner == 0 || owner == systemUID; }

// Whether only root (or the settings' system uid) can change what lies at `given`: the file (a
// link's target is judged where it leads) and every folder above it are the system's and nobody
// else may write them, bar sticky folders, whose files only their owners replace. A path where
// nothing is yet is judged by the nearest folder that is: whoever may write there, sticky or not,
// could put a program at it.
bool placeGuarded(const fs::path& given, std::uint32_t systemUID) {
  const fs::path path = given.lexically_normal();
  if (!path.is_absolute()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!systemOwned(st.st_uid, systemUID)) return false;
    if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    return filetrust::foldersAboveAreGuarded(path, systemUID);
  }
  fs::path folder = path.parent_path();
  while (::lstat(folder.c_str(), &st) != 0) {
    if (folder == folder.root_path()) return false;
    folder = folder.parent_path();
  }
  return S_ISDIR(st.st_mode) && systemOwned(st.st_uid, systemUID) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         filetrust::foldersAboveAreGuarded(folder, systemUID);
}

struct FolderFile {
  std::string relative;  // below applications/
  std::string id;        // the relative path with "-" for "/"
  std::optional<std::string> text;
  bool linked = false;
  bool guardedFile = false;  // owned by the system and writable by nobody else (its target's, when linked)
};

// The .desktop files below a folder (subfolders too, never through a link to a folder), each read
// as it is listed: relative to the open folder, so a large menu costs no path walks.
void listEntries(int folder, const std::string& prefix, int depth, std::uint32_t systemUID,
                 std::vector<FolderFile>& files) {
  DIR* listing = ::fdopendir(folder);
  if (!listing) {
    ::close(folder);
    return;
  }
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    const bool entryName = name.size() > 8 && name.ends_with(".desktop");
    if (item->d_type == DT_DIR || item->d_type == DT_UNKNOWN) {
      // Deep trees are no menu; the limit also keeps a loop of bind mounts finite.
      if (depth < 8) {
        const int child = ::openat(::dirfd(listing), item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
          listEntries(child, prefix + std::string(name) + "/", depth + 1, systemUID, files);
          continue;
        }
      }
      if (item->d_type == DT_DIR) continue;
    }
    if (!entryName) continue;
    const int fd = ::openat(::dirfd(listing), item->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    FolderFile file{prefix + std::string(name), {}, std::nullopt, item->d_type == DT_LNK};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      file.guardedFile = systemOwned(st.st_uid, systemUID) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
      if (file.guardedFile) {
        if (auto text = readAtMost(fd, entryLimit)) file.text = std::move(*text);
      }
    }
    ::close(fd);
    if (!S_ISREG(st.st_mode)) continue;
    file.id = file.relative;
    std::ranges::replace(file.id, '/', '-');
    files.push_back(std::move(file));
  }
  ::closedir(listing);
}

void listEntries(const fs::path& root, std::uint32_t systemUID, std::vector<FolderFile>& files) {
  const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) listEntries(folder, {}, 0, systemUID, files);
}

std::string environmentOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::move(fallback);
}

std::vector<fs::path> absoluteFolders(std::string_view list) {
  std::vector<fs::path> folders;
  while (true) {
    const std::size_t colon = list.find(':');
    const std::string_view part = list.substr(0, colon);
    if (part.starts_with('/')) folders.emplace_back(part);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return folders;
}

}  // namespace

DesktopEntryIndex::Settings DesktopEntryIndex::Settings::fromEnvironment() {
  Settings settings;
  const std::string home = environmentOr("HOME", "");
  std::string dataHome = environmentOr("XDG_DATA_HOME", "");
  if (!dataHome.starts_with('/') && home.starts_with('/')) dataHome = home + "/.local/share";
  if (dataHome.starts_with('/')) settings.dataDirectories.emplace_back(dataHome);
  for (fs::path& folder : absoluteFolders(environmentOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))) {
    settings.dataDirectories.push_back(std::move(folder));
  }
  settings.searchPath = absoluteFolders(environmentOr("PATH", "/usr/local/bin:/usr/bin:/bin"));
  settings.dpkg = std::make_shared<DpkgDatabase>(fs::path(environmentOr("CORVANE_DPKG_DIR", "/var/lib/dpkg")) / "info");
  settings.locale = environmentOr("LC_ALL", environmentOr("LC_MESSAGES", environmentOr("LANG", "")));
  return settings;
}

std::optional<DesktopEntry> DesktopEntryIndex::parse(std::string_view text, std::string_view locale) {
  ParseResult result = parseText(text, locale);
  if (result.kind != Parsed::entry) return std::nullopt;
  return std::move(result.entry);
}

std::string DesktopEntryIndex::execProgram(std::string_view exec) {
  const std::vector<std::string> words = execWords(exec);
  std::size_t at = 0;
  // `env NAME=value ... program`: the program is what env runs.
  if (at < words.size() && fs::path(words[at]).filename() == "env") {
    ++at;
    while (at < words.size() && (words[at].find('=') != std::string::npos || words[at].starts_with('-'))) {
      // The options that take the next word as their value.
      const bool valued = words[at] == "-u" || words[at] == "--unset" || words[at] == "-C" || words[at] == "--chdir";
      at += valued ? 2 : 1;
    }
  }
  return at < words.size() ? words[at] : std::string();
}

struct DesktopEntryIndex::Builder {
  DesktopEntryIndex& index;
  PathResolver resolver;
  // Each resolved program and the programs as written that led to it: a program many names link
  // to (snap's launcher behind every /snap/bin link) stands for none of them.
  std::unordered_map<std::string, std::vector<std::string>> writtenFor;
  std::unordered_map<std::string, bool> guardedPlaces;
  std::unordered_map<std::string, bool> guardedFolders;

  void add(std::size_t i) {
    const DesktopEntry& entry = index.entries_[i];
    // A Flatpak's Exec starts the sandbox (flatpak run ...); its program runs inside it.
    if (!entry.sandboxed) {
      for (const std::string* program : {&entry.exec, &entry.tryExec}) {
        if (program->empty()) continue;
        if (program->find('/') != std::string::npos) {
          if (program->starts_with('/')) addProgram(*program, i, 0);
          continue;
        }
        for (const fs::path& folder : index.settings_.searchPath) {
          const fs::path candidate = folder / *program;
          if (isExecutableFile(candidate)) {
            addProgram(candidate.string(), i, 0);
            break;
          }
        }
      }
    }
  }

  // Whether the folders above a real path are the system's alone, asked once a folder.
  bool foldersGuarded(const fs::path& real) {
    const auto [place, added] = guardedFolders.try_emplace(real.parent_path().string(), false);
    if (added) place->second = filetrust::foldersAboveAreGuarded(real, index.settings_.systemUID);
    return place->second;
  }

  void keep(const std::string& key, std::size_t entry, int strength) {
    // A path another user can put a program at never takes an entry's name.
    const auto [guarded, fresh] = guardedPlaces.try_emplace(key, false);
    if (fresh) guarded->second = placeGuarded(key, index.settings_.systemUID);
    if (!guarded->second) return;
    auto [place, added] = index.byProgram_.try_emplace(key, strength, entry);
    if (!added && std::pair(strength, entry) < place->second) place->second = {strength, entry};
  }

  void addProgram(const std::string& program, std::size_t entry, int strength) {
    keep(program, entry, strength);
    const std::string resolved = resolver.resolve(program);
    if (resolved != program) {
      std::vector<std::string>& written = writtenFor[resolved];
      if (std::ranges::find(written, program) == written.end()) written.push_back(program);
      keep(resolved, entry, strength);
    }
    // A script is read for the programs it runs only when nobody but the system may change it.
    if (strength > 0 || !isScript(resolved) || !placeGuarded(resolved, index.settings_.systemUID)) return;
    const auto text = readAtMost(resolved, scriptLimit, Overlong::cut);
    if (!text || !isWellFormedUtf8(*text)) return;
    for (const std::string& named : scriptPaths(*text)) {
      // A command of PATH a script calls (dirname, exec, sed) is a program of its own.
      const bool command = std::ranges::any_of(index.settings_.searchPath,
                                               [&](const fs::path& folder) { return startsWith(named, folder); });
      if (command || named == resolved || !isExecutableFile(named)) continue;
      addProgram(named, entry, 1);
    }
  }

  // Drops the resolved paths that several differently named programs lead to, unless one of
  // them names the path itself.
  void dropLaunchers() {
    for (const auto& [resolved, written] : writtenFor) {
      if (written.size() < 2) continue;
      const std::string name = fs::path(resolved).filename().string();
      const bool named =
          std::ranges::any_of(written, [&](const std::string& w) { return fs::path(w).filename() == name; });
      if (!named) index.byProgram_.erase(resolved);
    }
  }
};

DesktopEntryIndex::DesktopEntryIndex(Settings settings) : settings_(std::move(settings)) {
  struct Found {
    DesktopEntry entry;
    std::size_t folder;
    bool linked;
    std::string real;
  };
  Builder builder{*this, {}, {}, {}, {}};
  std::vector<Found> found;
  // An id seen in an earlier folder (Hidden included) holds; a broken file claims nothing, and
  // neither does a file someone other than the system may change.
  std::unordered_map<std::string, bool> claimed;
  for (std::size_t folder = 0; folder < settings_.dataDirectories.size(); ++folder) {
    const fs::path root = settings_.dataDirectories[folder] / "applications";
    std::vector<FolderFile> files;
    listEntries(root, settings_.systemUID, files);
    std::ranges::sort(files, {}, &FolderFile::id);
    for (FolderFile& listed : files) {
      const fs::path file = root / listed.relative;
      std::string id = std::move(listed.id);
      if (claimed.contains(id)) continue;
      if (!listed.text || !listed.guardedFile) continue;
      const bool linked = listed.linked;
      std::string real = linked ? resolvedPath(file) : builder.resolver.inFolder(file);
      if (!builder.foldersGuarded(real)) continue;
      if (linked && !placeGuarded(file, settings_.systemUID)) continue;
      ParseResult parsed = parseText(*listed.text, settings_.locale);
      if (parsed.kind == Parsed::none) continue;
      claimed.emplace(id, true);
      if (parsed.kind == Parsed::hidden) continue;
      parsed.entry.file = file;
      parsed.entry.id = std::move(id);
      found.push_back({std::move(parsed.entry), folder, linked, std::move(real)});
    }
  }
  std::ranges::stable_sort(found, [](const Found& a, const Found& b) {
    return std::tie(a.entry.noDisplay, a.folder, a.entry.id) < std::tie(b.entry.noDisplay, b.folder, b.entry.id);
  });
  entries_.reserve(found.size());
  for (Found& each : found) {
    const std::string file = each.entry.file.string();
    const std::size_t i = entries_.size();
    byFile_.try_emplace(file, i);
    byFile_.try_emplace(each.real, i);
    entries_.push_back(std::move(each.entry));
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) builder.add(i);
  builder.dropLaunchers();
  // dpkg's lists say which package installed a program only when nobody but the system wrote them.
  if (settings_.dpkg) {
    packagesGuarded_ = placeGuarded(settings_.dpkg->infoDirectory(), settings_.systemUID) &&
                       fs::is_directory(settings_.dpkg->infoDirectory());
  }
}

DesktopEntryIndex::~DesktopEntryIndex() = default;

const DesktopEntry* DesktopEntryIndex::entryFor(std::string_view path) const {
  const std::string key(path);
  {
    std::scoped_lock lock(mutex_);
    if (const auto found = remembered_.find(key); found != remembered_.end()) {
      return found->second ? &entries_[*found->second] : nullptr;
    }
  }
  const std::optional<std::size_t> found = lookUp(key);
  std::scoped_lock lock(mutex_);
  // Paths come from the flows; a flood of made-up ones must not grow this without end.
  if (remembered_.size() >= rememberedLimit) remembered_.clear();
  remembered_.try_emplace(key, found);
  return found ? &entries_[*found] : nullptr;
}

const DesktopEntry* DesktopEntryIndex::entryAt(const fs::path& file) const {
  const auto found = byFile_.find(file.string());
  return found == byFile_.end() ? nullptr : &entries_[found->second];
}

std::optional<std::size_t> DesktopEntryIndex::lookUp(const std::string& path) const {
  // Flows name executables by absolute paths; a relative one would be read against our own folder.
  if (entries_.empty() || !path.starts_with('/')) return std::nullopt;
  const std::string resolved = resolvedPath(path);
  std::optional<std::pair<int, std::size_t>> best;
  for (const std::string* key : {&path, &resolved}) {
    if (const auto found = byProgram_.find(*key); found != byProgram_.end()) {
      if (!best || found->second < *best) best = found->second;
    }
  }
  if (best) return best->second;
  if (!placeGuarded(resolved, settings_.systemUID)) return std::nullopt;
  return byPackage(path, resolved);
}

std::optional<std::size_t> DesktopEntryIndex::byPackage(const std::string& path, const std::string& resolved) const {
  if (!settings_.dpkg || !packagesGuarded_) return std::nullopt;
  std::vector<std::string> packages = settings_.dpkg->packagesListing(path);
  if (resolved != path) {
    for (std::string& package : settings_.dpkg->packagesListing(resolved)) {
      if (std::ranges::find(packages, package) == packages.end()) packages.push_back(std::move(package));
    }
  }
  std::optional<std::size_t> best;
  for (const std::string& package : packages) {
    // The names come from the folder's own list files, so they name files in it.
    const auto list = readAtMost(settings_.dpkg->infoDirectory() / (package + ".list"), fileListLimit);
    if (!list) continue;
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.ends_with(".desktop") || line.find("/applications/") == std::string_view::npos) continue;
      if (const auto found = byFile_.find(std::string(line)); found != byFile_.end()) {
        if (!best || found->second < *best) best = found->second;
      }
    }
  }
  return best;
}

}  // namespace corvane
