#include "corvane/platform/linux/ClientGroup.hpp"

#include <grp.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace corvane {

ClientGroup ClientGroup::resolve() {
  // The same rule as the uid settings of tests: a number that is this process's own real id.
  if (const std::optional<std::uint32_t> own = ownUIDFromEnvironment(testVariable, ::getgid())) {
    return ClientGroup(static_cast<gid_t>(*own));
  }
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(16384);
  const std::string name(clientGroupName);
  if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return ClientGroup();
  }
  return ClientGroup(found->gr_gid);
}

std::optional<std::string> ClientGroup::refusal(const IpcPeer& peer) const {
  if (heldBy(peer)) return std::nullopt;
  if (!gid_) {
    return "this computer has no group " + std::string(clientGroupName) +
           ", so no program can show that it is the installed application or corvanectl";
  }
  return "it does not run with the group " + std::string(clientGroupName) + " (it connected with group " +
         std::to_string(peer.gid) + "), so it is not the installed, set-group-ID program started without a tracer";
}

std::string ClientGroup::missingSentence() {
  return "this computer has no group " + std::string(clientGroupName) +
         ": no program gets the application's or corvanectl's role until the package makes it";
}

}  // namespace corvane
