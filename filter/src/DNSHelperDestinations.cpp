#include "corvane/filter/DNSHelperDestinations.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/shared/records/IPAddress.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {
namespace {

// A state file holds a few dozen addresses and service names.
constexpr std::size_t stateFileLimit = 1 << 20;

bool rootsAlone(const struct ::stat& info) { return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

std::set<std::string> dnsHelperDestinations(const std::filesystem::path& stateFile) {
  struct ::stat folder {};
  if (::stat(stateFile.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !rootsAlone(folder)) {
    return {};
  }
  const FileDescriptor file(::open(stateFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct ::stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || !rootsAlone(info)) return {};
  const std::expected<std::string, int> text = readAtMost(file.get(), stateFileLimit);
  if (!text) return {};
  const json::Result<DNSHelperState> state = json::fromText<DNSHelperState>(*text);
  if (!state || !state->applied) return {};

  std::vector<std::string> servers = state->applied->servers;
  if (state->applied->pointsAtLocalResolver() && state->applied->watchdog.autoFallback) {
    const std::vector<std::string> fallback = presetServers(state->applied->watchdog.fallback);
    servers.insert(servers.end(), fallback.begin(), fallback.end());
  }
  std::set<std::string> destinations;
  for (const std::string& server : servers) {
    if (std::optional<std::string> address = IPAddress::canonicalText(server)) destinations.insert(std::move(*address));
  }
  return destinations;
}

}  // namespace corvane
