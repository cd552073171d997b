#pragma once
// Who may use the filter's service, and as what. At connect, the listener's check: root or the
// owner (allowsPeerUID), a cap on each uid's open connections, the socket's group. Then, on the
// service's request queue, every accepted peer in turn: its uid again, the code its process runs
// (the executable's identity, tied to this run of the pid by its audit token), a process the
// filter can vouch for (ProcessVouching.hpp) and the client group it connected with. The role
// comes from the code; a root peer without one may only set the update lock. Registering lists
// the connection with the clients, where one process of each user holds the app role
// (XPCClients).
//
// Holds no state of its own past creation: every method may run on any thread, and the checks
// read the processes and files as they are when asked.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/filter/XPCClients.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/IpcAdmission.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/ProcessLineage.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"

namespace corvane {

class FilterAdmission {
 public:
  struct Options {
    // Whether a peer's uid may connect at all; root or the owner of filter.json when empty.
    std::function<bool(std::uint32_t peerUID)> allowsPeerUID;
    std::size_t connectionsPerUID = IpcAdmission::defaultPerUID;
    // Required, all three.
    CodeIdentitySourcePtr identities;
    ProcessVouchingPtr vouching;
    ProcessTablePtr processes;
    // Resolved once, here, when empty (ClientGroup::resolve).
    std::optional<ClientGroup> clientGroup;
    // Required: the list registering adds to.
    XPCClientsPtr clients;
  };

  // What an accepted peer may do: its role, its process, and whether it is root's peer without a
  // role, which may only set the update lock.
  struct Admitted {
    XPCClientRole role = XPCClientRole::cli;
    std::int32_t pid = 0;
    // The peer's process as it was when it connected, for the rule of prompt answers; none for
    // root's peer without a role.
    std::optional<ProcessLineage> lineage;
    bool updateLockOnly = false;
  };

  explicit FilterAdmission(Options options);

  // The listener's check at connect, on the loop: a uid that may hold no role is closed there.
  IpcAdmissionPtr listenerAdmission(const Logger& log) const;
  // The group the service's socket is given, which only root and the client group reach.
  std::optional<gid_t> socketGroup() const { return options_.clientGroup->gid(); }

  // The peer checks in order, each refusal logged; none when the connection must be closed.
  std::optional<Admitted> admit(const IpcConnection& connection) const;
  // Whether the peer's process can still be vouched for, with the reason when it cannot.
  std::expected<void, std::string> vouch(const IpcPeer& peer) const;

  // Lists a registering connection; false (logged) when another instance of the application holds
  // the app role for the peer's user.
  bool registerClient(const IpcConnectionPtr& connection, XPCClientRole role, std::int32_t pid) const;
  // An app-role peer whose user's app role another process holds (logged as `logName` refused):
  // one instance answers. False for a connection that has ended.
  bool anotherInstanceAnswers(const IpcConnection* connection, XPCClientRole role, std::int32_t pid,
                              std::string_view logName) const;

 private:
  bool allowsUID(std::uint32_t uid) const;
  std::optional<XPCClientRole> clientRole(const IpcConnection& connection) const;

  const Logger log_{"quillot.corvane.filter", "xpc"};
  Options options_;
};

}  // namespace corvane
