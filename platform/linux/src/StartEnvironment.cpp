#include "corvane/platform/linux/StartEnvironment.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "corvane/platform/linux/SecureStart.hpp"

namespace corvane::securestart {
namespace {

enum class Form {
  text,            // printable, no control character
  path,            // an absolute path without a ".." step
  pathList,        // absolute paths without ".." steps, joined by ':'
  display,         // an X display: ":N", ":N.M", "host:N", "host:N.M"
  waylandDisplay,  // a socket name in the runtime folder, or an absolute path to one
  busAddress,      // Unix socket addresses only (usableBusAddress)
  locale,          // "C", "POSIX" or language[_territory][.codeset][@modifier]
  localeList,      // locales joined by ':' (LANGUAGE)
  words,           // letters, digits and "_.+-", joined by ':' (the desktop's names)
  word,            // letters, digits and "_.+-"
  number,          // digits with at most one '.'
  qtPlatform,      // exactly "xcb", "wayland" or "wayland-egl": the display's own platforms
  timeZone,        // text without ".." (glibc refuses zone files outside its folder anyway)
};

struct Allowed {
  std::string_view name;
  Form form;
};

// Sorted by name, so a lookup is a binary search. No setting for tests is kept (TestSeams) but those
// a staged set-group-ID copy's test still drives, which the program itself judges.
constexpr auto allowed = std::to_array<Allowed>({
    {"CORVANECTL_DEBUG", Form::text},
    {"CORVANECTL_FILTER_EXECUTABLE", Form::text},
    {"CORVANE_AGENT_ANTHROPIC_HOSTS", Form::text},
    {"CORVANE_AGENT_OPENAI_HOSTS", Form::text},
    {"CORVANE_APPEARANCE", Form::text},
    {"CORVANE_APP_FILTER_EXECUTABLE", Form::text},
    {"CORVANE_DEMO_ANSWERS", Form::text},
    {"CORVANE_DNS_RESPONDER", Form::text},
    {"CORVANE_ETC_DIR", Form::text},
    {"CORVANE_GROUP_DIR", Form::text},
    {"CORVANE_KEYCHAIN_DIR", Form::text},
    {"CORVANE_LOG_DEBUG", Form::text},
    {"CORVANE_LOG_STDERR", Form::text},
    {"CORVANE_RESOLV_CONF", Form::text},
    {"CORVANE_RUN_DIR", Form::text},
    {"CORVANE_SCREENSHOT_3D", Form::text},
    {"CORVANE_SYSTEMCTL", Form::text},
    {"CORVANE_SYSTEMD_RESOLV_CONF", Form::text},
    {"CORVANE_SYSTEM_DIR", Form::text},
    {"CORVANE_TEST_CONSOLE", Form::text},
    {"CorvaneDemo", Form::text},
    {"DBUS_SESSION_BUS_ADDRESS", Form::busAddress},
    {"DBUS_SYSTEM_BUS_ADDRESS", Form::busAddress},
    {"DESKTOP_SESSION", Form::word},
    {"DISPLAY", Form::display},
    {"HOME", Form::path},
    {"LANG", Form::locale},
    {"LANGUAGE", Form::localeList},
    {"LC_ADDRESS", Form::locale},
    {"LC_ALL", Form::locale},
    {"LC_COLLATE", Form::locale},
    {"LC_CTYPE", Form::locale},
    {"LC_IDENTIFICATION", Form::locale},
    {"LC_MEASUREMENT", Form::locale},
    {"LC_MESSAGES", Form::locale},
    {"LC_MONETARY", Form::locale},
    {"LC_NAME", Form::locale},
    {"LC_NUMERIC", Form::locale},
    {"LC_PAPER", Form::locale},
    {"LC_TELEPHONE", Form::locale},
    {"LC_TIME", Form::locale},
    {"LOGNAME", Form::word},
    {"PATH", Form::pathList},
    {"QT_ENABLE_HIGHDPI_SCALING", Form::number},
    {"QT_FONT_DPI", Form::number},
    {"QT_QPA_PLATFORM", Form::qtPlatform},
    {"QT_SCALE_FACTOR", Form::number},
    {"TERM", Form::word},
    {"TZ", Form::timeZone},
    {"USER", Form::word},
    {"WAYLAND_DISPLAY", Form::waylandDisplay},
    {"XAUTHORITY", Form::path},
    {"XCURSOR_SIZE", Form::number},
    {"XCURSOR_THEME", Form::word},
    {"XDG_CACHE_HOME", Form::path},
    {"XDG_CONFIG_DIRS", Form::pathList},
    {"XDG_CONFIG_HOME", Form::path},
    {"XDG_CURRENT_DESKTOP", Form::words},
    {"XDG_DATA_DIRS", Form::pathList},
    {"XDG_DATA_HOME", Form::path},
    {"XDG_RUNTIME_DIR", Form::path},
    {"XDG_SESSION_DESKTOP", Form::word},
    {"XDG_SESSION_TYPE", Form::word},
    {"XDG_STATE_HOME", Form::path},
});

static_assert(std::is_sorted(allowed.begin(), allowed.end(),
                             [](const Allowed& a, const Allowed& b) { return a.name < b.name; }));

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isWordCharacter(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '+' || c == '-'; }

bool allOf(std::string_view text, bool (*test)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool plainText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

template <class Test>
bool everyPart(std::string_view text, char separator, Test test) {
  while (true) {
    const std::size_t end = text.find(separator);
    if (!test(text.substr(0, end))) return false;
    if (end == std::string_view::npos) return true;
    text.remove_prefix(end + 1);
  }
}

bool absolutePath(std::string_view path) {
  if (path.empty() || path.front() != '/' || !plainText(path)) return false;
  return everyPart(path, '/', [](std::string_view step) { return step != ".."; });
}

// N or N.M: the display and screen numbers.
bool displayNumber(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return allOf(text, isDigit);
  return allOf(text.substr(0, dot), isDigit) && allOf(text.substr(dot + 1), isDigit);
}

bool display(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = text.substr(0, colon);
  const bool hostForm = std::all_of(host.begin(), host.end(), [](char c) {
    return isLetter(c) || isDigit(c) || c == '.' || c == '-' || c == '_' || c == '/';
  });
  // "unix/..." names a local socket; nothing else may hold a slash.
  const bool slashes = host.find('/') == std::string_view::npos || host.starts_with("unix/");
  return hostForm && slashes && host.find("..") == std::string_view::npos && displayNumber(text.substr(colon + 1));
}

bool waylandDisplay(std::string_view text) {
  if (!text.empty() && text.front() == '/') return absolutePath(text);
  return allOf(text, isWordCharacter) && text != "." && text != "..";
}

bool localeName(std::string_view text) {
  if (text == "C" || text == "POSIX") return true;
  const std::size_t at = text.find('@');
  const std::string_view modifier = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
  if (at != std::string_view::npos && !allOf(modifier, [](char c) { return isLetter(c) || isDigit(c) || c == '_'; })) {
    return false;
  }
  text = text.substr(0, at);
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view codeset = text.substr(dot + 1);
    if (!allOf(codeset, [](char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '_'; })) return false;
    text = text.substr(0, dot);
  }
  const std::size_t underscore = text.find('_');
  const std::string_view language = text.substr(0, underscore);
  if (language.size() > 8 || !allOf(language, isLetter)) return false;
  if (underscore == std::string_view::npos) return true;
  const std::string_view territory = text.substr(underscore + 1);
  return territory.size() <= 8 && allOf(territory, [](char c) { return isLetter(c) || isDigit(c); });
}

bool number(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return allOf(text, isDigit);
  return allOf(text.substr(0, dot), isDigit) && allOf(text.substr(dot + 1), isDigit);
}

bool ofForm(Form form, std::string_view value) {
  switch (form) {
    case Form::text: return plainText(value);
    case Form::path: return absolutePath(value);
    case Form::pathList: return everyPart(value, ':', absolutePath);
    case Form::display: return display(value);
    case Form::waylandDisplay: return waylandDisplay(value);
    case Form::busAddress: return usableBusAddress(value).has_value();
    case Form::locale: return localeName(value);
    case Form::localeList: return everyPart(value, ':', localeName);
    case Form::words: return everyPart(value, ':', [](std::string_view w) { return allOf(w, isWordCharacter); });
    case Form::word: return allOf(value, isWordCharacter);
    case Form::number: return number(value);
    case Form::qtPlatform: return value == "xcb" || value == "wayland" || value == "wayland-egl";
    case Form::timeZone: return !value.empty() && plainText(value) && value.find("..") == std::string_view::npos;
  }
  return false;
}

}  // namespace

StartVariable judgeStartVariable(std::string_view name, std::string_view value) {
  const auto found =
      std::lower_bound(allowed.begin(), allowed.end(), name,
                       [](const Allowed& entry, std::string_view wanted) { return entry.name < wanted; });
  if (found == allowed.end() || found->name != name) return StartVariable::notNamed;
  return ofForm(found->form, value) ? StartVariable::kept : StartVariable::malformed;
}

std::vector<std::string> keptStartEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> kept;
  std::set<std::string_view> seen;
  for (const std::string& entry : environment) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view name = std::string_view(entry).substr(0, equals);
    // The C library reads the first of a name, and so does every getenv: a second is never kept.
    if (!seen.insert(name).second) continue;
    if (judgeStartVariable(name, std::string_view(entry).substr(equals + 1)) == StartVariable::kept) {
      kept.push_back(entry);
    }
  }
  return kept;
}

}  // namespace corvane::securestart
