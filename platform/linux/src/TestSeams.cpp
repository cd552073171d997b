#include "corvane/platform/linux/TestSeams.hpp"

#include <sys/auxv.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "corvane/platform/Log.hpp"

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
    "CORVANE_DNS_BUS",
    "CORVANE_FAST_PATH_CGROUP",
    "CORVANE_FILTER_STAGE_TIMES",
    "CORVANE_FILTER_SWITCH",
    "CORVANE_GUARD_SWITCH",
    "CORVANE_HELPER_UNIT_CGROUP",
    "CORVANE_INSTANCE_TMP_DIR",
    "CORVANE_MANAGED_TRUST_UID",
    "CORVANE_SYSTEMCTL",
    "CORVANE_SYSTEMD_RUN_DIR",
    "CORVANE_TEST_CONSOLE",
    "CORVANE_TRUSTED_CODE_UID",
});
static_assert(std::is_sorted(exactNames.begin(), exactNames.end()));

// Families: every name that begins so (a feed's upstream per list, the agent prices' feed, the
// updater's feed, key, install program and answers).
constexpr auto prefixes = std::to_array<std::string_view>({
    "CORVANE_AGENT_PRICES_",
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

bool keptBySecureStart(std::string_view name) {
  return name == "CORVANE_TEST_CONSOLE" || name == "CORVANE_APP_FILTER_EXECUTABLE" ||
         name == "CORVANECTL_FILTER_EXECUTABLE" || name == "CORVANE_SYSTEMCTL";
}

std::optional<std::string> refusalFor(const Standing& standing, std::string_view name) {
  for (const std::string_view folder : installedFolders) {
    if (standing.executable.starts_with(folder)) return "runs from " + std::string(folder);
  }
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
    return made;
  }();
  return read;
}

std::string refusalSentence(std::string_view name, std::string_view why) {
  return std::string(name) + " is a setting for tests; the installed program refuses it, since it " +
         std::string(why) + ".";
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
