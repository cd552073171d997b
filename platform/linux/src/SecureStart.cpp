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

#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/InjectingVariables.hpp"

extern char** environ;

namespace corvane::securestart {
namespace {

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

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

StartSettings startCleanly(char** argv) {
  StartSettings settings;
  settings.secure = ::getauxval(AT_SECURE) != 0;
  const bool restarted = std::getenv(std::string(restartedVariable).c_str()) != nullptr;
  if (settings.secure && !restarted && argv && argv[0]) {
    const std::optional<std::string> starting = startingEnvironment();
    // An environment that cannot be read is left as it is: the vouching then judges it.
    if (starting && !injectingNamesIn(*starting).empty()) {
      // The loader has already dropped what it ignores from this copy; the rest goes here.
      std::vector<std::string> kept;
      for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        if (!isInjectingVariable(name) && name != restartedVariable) kept.emplace_back(*entry);
      }
      kept.push_back(std::string(restartedVariable) + "=1");
      std::vector<char*> pointers;
      for (std::string& entry : kept) pointers.push_back(entry.data());
      pointers.push_back(nullptr);
      ::execve("/proc/self/exe", argv, pointers.data());
      // Not executed again: this run goes on, its own copy cleared below.
    }
  }
  ::unsetenv(std::string(restartedVariable).c_str());
  std::vector<std::string> clear;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view name = nameOf(*entry);
    if (isInjectingVariable(name)) clear.emplace_back(name);
  }
  for (const std::string& name : clear) ::unsetenv(name.c_str());

  if (const auto session = variable("DBUS_SESSION_BUS_ADDRESS")) {
    settings.sessionBusAddress = usableBusAddress(*session);
  } else {
    settings.sessionBusAddress = runtimeSessionBus(variable("XDG_RUNTIME_DIR"));
  }
  if (const auto system = variable("DBUS_SYSTEM_BUS_ADDRESS")) settings.systemBusAddress = usableBusAddress(*system);
  return settings;
}

}  // namespace corvane::securestart
