#pragma once
// The group the installed application and corvanectl run set-group-ID to (corvane-client). A
// set-group-ID exec is a secure execution: the loader ignores LD_* and GCONV_PATH, the process is
// not dumpable from its first instruction, and an exec under a tracer does not take the group.
// So a peer whose SO_PEERCRED group is corvane-client was started from the installed file, and
// no code of the caller's choosing was loaded into it or written over it before it ran. The
// filter and the helpers give the application's and corvanectl's roles only to such a peer.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/IpcPeer.hpp"

namespace corvane {

inline constexpr std::string_view clientGroupName = "corvane-client";

class ClientGroup {
 public:
  // For tests only: a gid that counts as the group, honoured only when it is this process's own
  // real gid, so it can never name a group another process may hold without this one's say.
  static constexpr const char* testVariable = "CORVANE_CLIENT_GID";

  // The group's gid: the test setting when it names this process's real gid, else the system's
  // group by name; none when neither exists, and then no peer has the group.
  static ClientGroup resolve();

  ClientGroup() = default;
  explicit ClientGroup(std::optional<gid_t> gid) : gid_(gid) {}

  std::optional<gid_t> gid() const { return gid_; }
  // Whether the peer ran with the group when it connected (its effective gid then).
  bool heldBy(const IpcPeer& peer) const { return gid_ && peer.gid == *gid_; }
  // Why a peer without the group gets no role, in the words of a refusal line; none when it has it.
  std::optional<std::string> refusal(const IpcPeer& peer) const;
  // The sentence logged once when the machine has no such group.
  static std::string missingSentence();

 private:
  std::optional<gid_t> gid_;
};

}  // namespace corvane
