#include "corvane/platform/linux/XdgAutostartLoginItem.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

// An entry is a few lines; anything far larger is not ours.
constexpr std::size_t maxEntryBytes = 64 * 1024;

// One argument of an Exec key, quoted as the desktop entry format asks, then escaped again as
// its string values are ("\\" for a backslash); "%" is doubled so it is never a field code.
std::string execArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A string value with its escapes (\s \n \t \r \\) undone.
std::string unescapedValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += next; break;
    }
  }
  return out;
}

// The value of `key` in the [Desktop Entry] group, or none.
std::optional<std::string> valueOf(std::string_view text, std::string_view key) {
  bool inMainGroup = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.starts_with("[")) {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup || !line.starts_with(key)) continue;
    std::string_view rest = line.substr(key.size());
    while (rest.starts_with(" ")) rest.remove_prefix(1);
    if (!rest.starts_with("=")) continue;
    rest.remove_prefix(1);
    while (rest.starts_with(" ")) rest.remove_prefix(1);
    return std::string(rest);
  }
  return std::nullopt;
}

bool isFalse(const std::optional<std::string>& value) { return value && *value == "false"; }
bool isTrue(const std::optional<std::string>& value) { return value && *value == "true"; }

bool isExecutableFile(const std::string& path) {
  struct ::stat info {};
  return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

XdgAutostartLoginItem::Entry XdgAutostartLoginItem::Entry::application() {
  return {entryName, "Corvane", "A per-application network firewall and network monitor."};
}

XdgAutostartLoginItem::Entry XdgAutostartLoginItem::Entry::trafficWidget() {
  return {"quillot.corvane.widget.desktop", "Corvane Traffic", "Live up and down traffic and the apps using it."};
}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path executable,
                                             std::optional<std::filesystem::path> autostartFolder, Entry entry)
    : executable_(std::move(executable)), folder_(std::move(autostartFolder)), entry_(std::move(entry)) {}

std::optional<std::filesystem::path> XdgAutostartLoginItem::defaultFolder() {
  const auto config = paths::configHome();
  if (!config) return std::nullopt;
  return *config / "autostart";
}

std::expected<std::string, std::string> XdgAutostartLoginItem::entryText(const std::filesystem::path& executable,
                                                                         const Entry& entry) {
  const std::string path = executable.string();
  if (path.empty() || path.front() != '/') {
    return std::unexpected("The application's path " + path + " is not absolute.");
  }
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return std::unexpected(std::string("The application's path holds a control character."));
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         entry.name +
         "\n"
         "Comment=" +
         entry.comment +
         "\n"
         "Exec=" +
         execArgument(path) +
         "\n"
         "Icon=quillot.corvane\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> XdgAutostartLoginItem::programOf(std::string_view text) {
  const std::optional<std::string> exec = valueOf(text, "Exec");
  if (!exec) return std::nullopt;
  const std::string line = unescapedValue(*exec);
  std::string program;
  std::size_t i = 0;
  if (line.starts_with("\"")) {
    for (i = 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      program += line[i];
    }
    if (i == line.size()) return std::nullopt;  // no closing quote
  } else {
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) program += line[i];
  }
  std::string unpercented;
  for (std::size_t k = 0; k < program.size(); ++k) {
    unpercented += program[k];
    if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
  }
  if (unpercented.empty()) return std::nullopt;
  return unpercented;
}

int XdgAutostartLoginItem::statusOf(std::string_view text) {
  if (isTrue(valueOf(text, "Hidden")) || isFalse(valueOf(text, "X-GNOME-Autostart-enabled"))) {
    return requiresApproval;
  }
  const std::optional<std::string> program = programOf(text);
  if (!program || !isExecutableFile(*program)) return notFound;
  return enabled;
}

std::optional<std::filesystem::path> XdgAutostartLoginItem::entryPath() const {
  const std::optional<std::filesystem::path> folder = folder_ ? folder_ : defaultFolder();
  if (!folder) return std::nullopt;
  return *folder / entry_.fileName;
}

int XdgAutostartLoginItem::status() const {
  const std::optional<std::filesystem::path> path = entryPath();
  if (!path) return notRegistered;
  const auto text = readFile(*path);
  if (!text || text->size() > maxEntryBytes) return notRegistered;
  return statusOf(*text);
}

std::expected<void, std::string> XdgAutostartLoginItem::registerItem() {
  const std::optional<std::filesystem::path> path = entryPath();
  if (!path) return std::unexpected(std::string("There is no home folder to keep the login item in."));
  const auto text = entryText(executable_, entry_);
  if (!text) return std::unexpected(text.error());
  // The autostart folder is the owner's to read, as the desktop creates it.
  if (auto made = createDirectories(path->parent_path(), 0755); !made) return std::unexpected(made.error().message);
  if (auto written = writeFileAtomically(*path, *text, 0644); !written) return std::unexpected(written.error().message);
  return {};
}

std::expected<void, std::string> XdgAutostartLoginItem::unregisterItem() {
  const std::optional<std::filesystem::path> path = entryPath();
  if (!path) return {};
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    return std::unexpected("The login item " + path->string() + " could not be removed: " + reason(error) + ".");
  }
  return {};
}

}  // namespace corvane
