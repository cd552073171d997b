#include "corvane/platform/linux/SecureStart.hpp"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/InjectingVariables.hpp"
#include "corvane/platform/linux/StartEnvironment.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

extern char** environ;

namespace corvane::securestart {
namespace {

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Set once by startCleanly and never freed: programs may still be started while the process ends.
const std::vector<std::string>* savedUserEnvironment = nullptr;

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::vector<std::string> entriesOf(std::string_view block) {
  std::vector<std::string> entries;
  while (!block.empty()) {
    const std::size_t end = block.find('\0');
    if (end != 0) entries.emplace_back(block.substr(0, end));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return entries;
}

// The start's own variables, which no library and no child is given.
bool isOwnVariable(std::string_view name) { return name == restartedVariable || name.starts_with(carriedPrefix); }

// The environment becomes exactly `entries`.
void replaceEnvironment(const std::vector<std::string>& entries) {
  ::clearenv();
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
  }
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The user's own bus socket in their runtime folder, which libdbus and sd-bus look for when no
// address is set.
std::optional<std::string> runtimeSessionBus(const std::optional<std::string>& runtime) {
  if (!runtime || runtime->front() != '/') return std::nullopt;
  struct ::stat info {};
  const std::string socket = *runtime + "/bus";
  if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
    return std::nullopt;
  }
  return runtimeBusAddress(*runtime);
}

// The fields of /proc/self/stat after the command name, which may hold spaces and ")" itself.
std::vector<std::string_view> statFields(std::string_view stat) {
  std::vector<std::string_view> fields;
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return fields;
  std::string_view rest = stat.substr(close + 1);
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return fields;
}

std::optional<std::uintptr_t> number(std::string_view text) {
  std::uintptr_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> startingEnvironment() {
  constexpr std::size_t limit = std::size_t{4} << 20;
  if (auto text = readAtMost("/proc/self/environ", limit)) return std::move(*text);
  const auto stat = readAtMost("/proc/self/stat", std::size_t{64} << 10);
  if (!stat) return std::nullopt;
  // env_start and env_end are the 50th and 51st fields; the first after the name is the 3rd.
  const std::vector<std::string_view> fields = statFields(*stat);
  if (fields.size() < 49) return std::nullopt;
  const auto start = number(fields[47]);
  const auto end = number(fields[48]);
  if (!start || !end || *start == 0 || *end < *start || *end - *start > limit) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(*start), *end - *start);
}

std::vector<std::string> injectingNamesIn(std::string_view startingEnvironment) {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  while (!startingEnvironment.empty()) {
    const std::size_t end = startingEnvironment.find('\0');
    const std::string_view entry = startingEnvironment.substr(0, end);
    const std::string_view name = nameOf(entry);
    if (isInjectingVariable(name) && !seen.contains(name)) {
      seen.emplace(name);
      names.emplace_back(name);
    }
    if (end == std::string_view::npos) break;
    startingEnvironment.remove_prefix(end + 1);
  }
  return names;
}

std::optional<std::string> usableBusAddress(std::string_view address) {
  if (address.empty()) return std::nullopt;
  std::string_view rest = address;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    if (!entry.starts_with("unix:")) return std::nullopt;
    entry.remove_prefix(5);
    bool named = false;
    while (!entry.empty()) {
      const std::size_t comma = entry.find(',');
      const std::string_view pair = entry.substr(0, comma);
      entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
      const std::string_view key = pair.substr(0, pair.find('='));
      if (pair.find('=') == std::string_view::npos || pair.size() == key.size() + 1) return std::nullopt;
      if (key == "path" || key == "abstract") {
        if (named) return std::nullopt;
        named = true;
      } else if (key != "guid") {
        return std::nullopt;
      }
    }
    if (!named) return std::nullopt;
  }
  return std::string(address);
}

std::string runtimeBusAddress(std::string_view runtimeFolder) {
  // D-Bus escapes every byte outside these as %xx.
  static constexpr std::string_view plain = "-_/.\\*";
  static constexpr char hex[] = "0123456789abcdef";
  std::string address = "unix:path=";
  const std::string path = std::string(runtimeFolder) + "/bus";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        plain.find(c) != std::string_view::npos) {
      address.push_back(c);
    } else {
      address.push_back('%');
      address.push_back(hex[byte >> 4]);
      address.push_back(hex[byte & 0xf]);
    }
  }
  return address;
}

std::vector<std::string> carriedEntries(const std::vector<std::string>& environment) {
  std::vector<std::string> entries;
  entries.reserve(environment.size());
  for (std::size_t index = 0; index < environment.size(); ++index) {
    std::string entry = std::string(carriedPrefix) + std::to_string(index) + "=";
    for (const char c : environment[index]) {
      if (c == '%')
        entry += "%25";
      else if (c == '=')
        entry += "%3D";
      else
        entry.push_back(c);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> carriedEnvironment(const std::vector<std::string>& entries) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const std::string& entry : entries) {
    const std::string_view name = nameOf(entry);
    if (!name.starts_with(carriedPrefix) || name.size() == entry.size()) continue;
    const std::string_view digits = name.substr(carriedPrefix.size());
    std::size_t index = 0;
    const auto [stop, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (failure != std::errc{} || stop != digits.data() + digits.size()) continue;
    std::string value;
    const std::string_view escaped = std::string_view(entry).substr(name.size() + 1);
    for (std::size_t at = 0; at < escaped.size(); ++at) {
      if (escaped.substr(at, 3) == "%25") {
        value.push_back('%');
        at += 2;
      } else if (escaped.substr(at, 3) == "%3D") {
        value.push_back('=');
        at += 2;
      } else {
        value.push_back(escaped[at]);
      }
    }
    found.emplace_back(index, std::move(value));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> environment;
  for (auto& [index, value] : found) environment.push_back(std::move(value));
  return environment;
}

const std::vector<std::string>* userEnvironment() { return savedUserEnvironment; }

StartSettings startCleanly(char** argv) {
  StartSettings settings;
  settings.secure = ::getauxval(AT_SECURE) != 0;
  const bool restarted = std::getenv(std::string(restartedVariable).c_str()) != nullptr;
  const std::vector<std::string> current = currentEnvironment();
  // In a secure execution the loader has already dropped what it ignores from this copy; the
  // starting environment still holds the user's every variable.
  const std::optional<std::string> starting = settings.secure && !restarted ? startingEnvironment() : std::nullopt;

  // What the programs this one starts get: the user's own environment, whatever this one keeps.
  std::vector<std::string> user;
  if (restarted) {
    user = carriedEnvironment(current);
    if (user.empty()) {
      for (const std::string& entry : current) {
        if (!isOwnVariable(nameOf(entry))) user.push_back(entry);
      }
    }
  } else {
    user = starting ? entriesOf(*starting) : current;
  }

  if (settings.secure) {
    const std::vector<std::string> kept = keptStartEnvironment(current);
    // An environment that cannot be read is left to the vouching to judge.
    if (!restarted && argv && argv[0] && starting && !injectingNamesIn(*starting).empty()) {
      std::vector<std::string> next = kept;
      const std::vector<std::string> carried = carriedEntries(user);
      next.insert(next.end(), carried.begin(), carried.end());
      next.push_back(std::string(restartedVariable) + "=1");
      std::vector<char*> pointers;
      for (std::string& entry : next) pointers.push_back(entry.data());
      pointers.push_back(nullptr);
      ::execve("/proc/self/exe", argv, pointers.data());
      // Not executed again (an environment too large to carry twice): this run goes on with the
      // kept variables only.
    }
    replaceEnvironment(kept);
    // Dropped like every variable not kept, but said: a test setting is refused aloud.
    testseams::noteDropped(user);
  } else {
    std::vector<std::string> clear;
    for (const std::string& entry : current) {
      const std::string_view name = nameOf(entry);
      if (isInjectingVariable(name) || isOwnVariable(name)) clear.emplace_back(name);
    }
    for (const std::string& name : clear) ::unsetenv(name.c_str());
  }
  if (!savedUserEnvironment) savedUserEnvironment = new std::vector<std::string>(std::move(user));

  if (const auto session = variable("DBUS_SESSION_BUS_ADDRESS")) {
    settings.sessionBusAddress = usableBusAddress(*session);
  } else {
    settings.sessionBusAddress = runtimeSessionBus(variable("XDG_RUNTIME_DIR"));
  }
  if (const auto system = variable("DBUS_SYSTEM_BUS_ADDRESS")) settings.systemBusAddress = usableBusAddress(*system);
  return settings;
}

}  // namespace corvane::securestart
