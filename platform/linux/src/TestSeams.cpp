#include "corvane/platform/linux/TestSeams.hpp"

#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <system_error>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane::testseams {
namespace {

// Sorted, so a lookup is a binary search.
constexpr auto exactNames = std::to_array<std::string_view>({
    "CORVANECTL_FILTER_EXECUTABLE",
    "CORVANECTL_TRUST_UID",
    "CORVANE_APP_FILTER_EXECUTABLE",
    "CORVANE_APP_TRUST_UID",
    "CORVANE_BLOCKLIST_CA_FILE",
    "CORVANE_BLOCKLIST_FEED_KEY_FILE",
    "CORVANE_BLOCKLIST_FEED_URLS",
    "CORVANE_CA_CONF",
    "CORVANE_CA_ETC_DIR",
    "CORVANE_CA_HOOKS_DIR",
    "CORVANE_CA_LOCAL_DIR",
    "CORVANE_CLIENT_GID",
    "CORVANE_DNS_BUS",
    "CORVANE_DNS_SETTING",
    "CORVANE_DPKG_DIR",
    "CORVANE_FAST_PATH_CGROUP",
    "CORVANE_FILTER_STAGE_TIMES",
    "CORVANE_FILTER_SWITCH",
    "CORVANE_GUARD_MOUNTINFO",
    "CORVANE_GUARD_MOUNT_ROOT",
    "CORVANE_GUARD_SWITCH",
    "CORVANE_HELPER_UNIT_CGROUP",
    "CORVANE_HOSTS_FILE",
    "CORVANE_INSPECTOR_RECORD",
    "CORVANE_INSPECTOR_RELAY_LOOPS",
    "CORVANE_INSPECTOR_UPSTREAM_CA_FILE",
    "CORVANE_INSTALLED_PROGRAM",
    "CORVANE_INSTANCE_TMP_DIR",
    "CORVANE_MANAGED_TRUST_UID",
    "CORVANE_NFQUEUE_PROC",
    "CORVANE_PLAY_VERSION",
    "CORVANE_PROXY_RELAYS_PER_UID",
    "CORVANE_PROXY_RELAYS_TOTAL",
    "CORVANE_RESOLVED_DROPIN_DIR",
    "CORVANE_SYSTEMCTL",
    "CORVANE_SYSTEMD_RUN_DIR",
    "CORVANE_TEST_AUTHORIZATION",
    "CORVANE_TEST_CONSOLE",
    "CORVANE_TRUSTED_CODE_UID",
});
static_assert(std::is_sorted(exactNames.begin(), exactNames.end()));

// Families: every name that begins so (a feed's upstream per list, the agent prices' feed, the
// updater's feed, key, install program and answers).
constexpr auto prefixes = std::to_array<std::string_view>({
    "CORVANE_AGENT_PRICES_",
    "CORVANE_BENCH_",
    "CORVANE_BLOCKLIST_UPSTREAM_",
    "CORVANE_UPDATE_",
});

// The folders the package installs programs into. A copy a test makes elsewhere (/opt, a build
// folder) is the test's own.
constexpr auto installedFolders = std::to_array<std::string_view>({
    "/usr/bin/",
    "/usr/lib/corvane/",
    "/usr/libexec/corvane/",
    "/usr/sbin/",
});

// The product's systemd units are all named so (quillot.corvane.filter.service, ...).
constexpr std::string_view unitPrefix = "quillot.corvane.";
constexpr std::string_view unitSuffix = ".service";

std::mutex loggedLock;
std::set<std::string, std::less<>>& logged() {
  static auto* names = new std::set<std::string, std::less<>>();
  return *names;
}

void logOnce(std::string_view name, std::string_view why) {
  {
    std::lock_guard guard(loggedLock);
    if (!logged().emplace(name).second) return;
  }
  Logger("quillot.corvane", "seams").error(refusalSentence(name, why));
}

}  // namespace

bool isTestSetting(std::string_view name) {
  if (std::binary_search(exactNames.begin(), exactNames.end(), name)) return true;
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return name.size() > prefix.size() && name.starts_with(prefix); });
}

std::span<const std::string_view> exactTestSettings() { return exactNames; }
std::span<const std::string_view> testSettingFamilies() { return prefixes; }
std::span<const std::string_view> installedProgramFolders() { return installedFolders; }

std::string productUnitIn(std::string_view cgroupFile) {
  // The unified hierarchy's line, "0::/system.slice/quillot.corvane.filter.service".
  std::string_view rest = cgroupFile;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.starts_with("0::/")) continue;
    std::string_view path = line.substr(3);
    // A unit's own processes may sit in a child folder of its cgroup (a delegated subtree).
    while (!path.empty()) {
      const std::size_t slash = path.rfind('/');
      const std::string_view last = path.substr(slash + 1);
      if (last.size() > unitPrefix.size() + unitSuffix.size() && last.starts_with(unitPrefix) &&
          last.ends_with(unitSuffix)) {
        return std::string(last);
      }
      path = path.substr(0, slash);
    }
  }
  return {};
}

bool keptBySecureStart(std::string_view name) {
  return name == "CORVANE_TEST_CONSOLE" || name == "CORVANE_APP_FILTER_EXECUTABLE" ||
         name == "CORVANECTL_FILTER_EXECUTABLE" || name == "CORVANE_SYSTEMCTL";
}

std::optional<std::string> refusalFor(const Standing& standing, std::string_view name) {
  for (const std::string_view folder : installedFolders) {
    if (standing.executable.starts_with(folder)) return "runs from " + std::string(folder);
  }
  if (!standing.rootUnit.empty()) return "runs as root in the unit " + standing.rootUnit;
  if (standing.secureExecution && !keptBySecureStart(name)) return std::string("runs set-group-ID");
  return std::nullopt;
}

const Standing& standing() {
  static const Standing read = [] {
    Standing made;
    made.secureExecution = ::getauxval(AT_SECURE) != 0;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An executable that cannot be named is judged as an installed one.
    made.executable = error ? std::string("/usr/bin/") : executable.string();
    if (::geteuid() == 0) {
      if (const auto cgroup = readAtMost("/proc/self/cgroup", std::size_t{64} << 10))
        made.rootUnit = productUnitIn(*cgroup);
    }
    return made;
  }();
  return read;
}

std::string refusalSentence(std::string_view name, std::string_view why) {
  return std::string(name) + " is a setting for tests; the installed program refuses it, since it " + std::string(why) +
         ".";
}

std::optional<std::string> value(std::string_view name) {
  const std::string key(name);
  const char* text = std::getenv(key.c_str());
  if (text == nullptr) return std::nullopt;
  if (const std::optional<std::string> why = refusalFor(standing(), name)) {
    logOnce(name, *why);
    return std::nullopt;
  }
  return std::string(text);
}

void noteDropped(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (!isTestSetting(name) || keptBySecureStart(name)) continue;
    if (const std::optional<std::string> why = refusalFor(standing(), name)) logOnce(name, *why);
  }
}

}  // namespace corvane::testseams
