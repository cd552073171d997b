#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {

IpcPeerPolicy IpcPeerPolicy::rootServer(std::filesystem::path executable) {
  return IpcPeerPolicy{{0}, {std::move(executable)}, true};
}

std::optional<std::uint32_t> ownUIDFromEnvironment(const char* variable, std::uint32_t own) {
  const std::optional<std::string> text = testseams::value(variable);
  if (!text || text->empty()) return std::nullopt;
  const std::string_view view(*text);
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size() || value != own) return std::nullopt;
  return own;
}

std::optional<IpcPeerPolicy> IpcPeerPolicy::ownUserServerFromEnvironment(const char* variable) {
  if (!ownUIDFromEnvironment(variable, ::getuid())) return std::nullopt;
  return IpcPeerPolicy{{::getuid()}, {}, false};
}

std::expected<void, IpcError> IpcPeerPolicy::check(const IpcPeer& peer) const {
  const std::string who =
      "The program at the other end (pid " + std::to_string(peer.pid) + ", uid " + std::to_string(peer.uid) + ")";
  if (std::find(uids.begin(), uids.end(), peer.uid) == uids.end()) {
    return std::unexpected(IpcError{who + " runs as a user that is not trusted."});
  }
  if (executables.empty()) return {};
  if (!peer.executable) {
    if (acceptUnreadableExecutable) return {};
    return std::unexpected(IpcError{who + " could not be identified: its program could not be read (" +
                                        std::generic_category().message(peer.executableError) + ").",
                                    peer.executableError});
  }
  for (const std::filesystem::path& allowed : executables) {
    // The kernel gives the resolved path; resolve the expected one too, so a link to the
    // installed program still names it.
    std::error_code ignored;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(allowed, ignored);
    if (ignored) resolved = allowed;
    if (*peer.executable == allowed || *peer.executable == resolved) return {};
  }
  return std::unexpected(
      IpcError{who + " runs \"" + escapedForLog(peer.executable->string()) + "\", which is not the expected program."});
}

}  // namespace corvane
