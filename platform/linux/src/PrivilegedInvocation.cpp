#include "corvane/platform/linux/PrivilegedInvocation.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "corvane/platform/linux/CheckedIpcService.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane::privileged {

std::optional<std::filesystem::path> absoluteSetting(const char* name) {
  // A setting for tests is refused by an installed program; a placement (CORVANE_ETC_DIR) is not.
  if (testseams::isTestSetting(name)) {
    const std::optional<std::string> value = testseams::value(name);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return std::filesystem::path(*value);
  }
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<uid_t> uidFrom(std::string_view text) {
  // Digits only: no sign, no white space.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > static_cast<unsigned long>(static_cast<uid_t>(-1)) - 1) return std::nullopt;
  return static_cast<uid_t>(value);
}

std::optional<Caller> callerFromEnvironment() {
  if (const char* pkexecUID = std::getenv("PKEXEC_UID")) {
    const std::optional<uid_t> uid = uidFrom(pkexecUID);
    if (!uid) return std::nullopt;
    return Caller{*uid, true};
  }
  return Caller{::getuid(), false};
}

Standing standingOf(uid_t caller, const std::filesystem::path& etcDirectory) {
  if (caller == 0) return Standing::allowed;
  const std::optional<std::uint32_t> owner = readOwnerUID(etcDirectory);
  if (!owner) return Standing::noOwner;
  return *owner == caller ? Standing::allowed : Standing::notOwner;
}

std::optional<std::string> callerRefusal(uid_t caller, const std::filesystem::path& etcDirectory,
                                         const CallerRefusals& refusals) {
  switch (standingOf(caller, etcDirectory)) {
    case Standing::allowed: return std::nullopt;
    case Standing::noOwner: return std::string(refusals.noOwner);
    case Standing::notOwner: break;
  }
  return std::string(refusals.notOwner);
}

}  // namespace corvane::privileged
