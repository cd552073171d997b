#include "FilterAdmission.hpp"

#include <filesystem>
#include <utility>

#include "corvane/platform/linux/CheckedIpcService.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

namespace {

std::string pidText(std::int32_t pid) { return std::to_string(pid); }

AppIdentity appIdentity(const CodeIdentity& code) {
  return AppIdentity{code.signingIdentifier, code.teamIdentifier, code.path, code.cdhash};
}

}  // namespace

FilterAdmission::FilterAdmission(Options options) : options_(std::move(options)) {
  if (!options_.clientGroup) options_.clientGroup = ClientGroup::resolve();
  if (!options_.clientGroup->gid()) log_.error(ClientGroup::missingSentence());
}

IpcAdmissionPtr FilterAdmission::listenerAdmission(const Logger& log) const {
  return rootOrOwnerAdmission(options_.allowsPeerUID, log, options_.connectionsPerUID);
}

bool FilterAdmission::allowsUID(std::uint32_t uid) const {
  if (options_.allowsPeerUID) return options_.allowsPeerUID(uid);
  const std::optional<std::uint32_t> owner = readOwnerUID(paths::etcDirectory());
  // Without a readable owner only root may connect.
  return isAllowedPeerUID(uid, owner.value_or(0));
}

std::optional<XPCClientRole> FilterAdmission::clientRole(const IpcConnection& connection) const {
  const IpcPeer& peer = connection.peer();
  const CodeIdentitySource& source = *options_.identities;
  const auto pid = static_cast<std::int32_t>(peer.pid);
  if (!peer.executable) return std::nullopt;

  // The token names this very run of the process: a pid given to another program since the
  // connection was made has another token, or another executable than the one read at accept.
  std::optional<CodeIdentity> code;
  if (std::optional<AuditToken> token = source.auditToken(pid)) {
    const std::optional<std::string> path = source.executablePath(pid);
    if (path && std::filesystem::path(*path) == *peer.executable) code = source.identityOfProcess(*token);
  }
  if (!code) {
    log_.error("audit token check unavailable for pid " + pidText(pid) + ", checking the pid");
    const std::optional<AuditToken> before = source.auditToken(pid);
    std::optional<CodeIdentity> file = source.identityOfFile(*peer.executable);
    const std::optional<AuditToken> after = source.auditToken(pid);
    // The same start time and executable before and after: the pid did not change hands meanwhile.
    if (before && after && *before == *after && file) code = std::move(file);
  }
  if (!code) return std::nullopt;
  return corvane::clientRole(appIdentity(*code));
}

std::optional<FilterAdmission::Admitted> FilterAdmission::admit(const IpcConnection& connection) const {
  const IpcPeer& peer = connection.peer();
  const auto pid = static_cast<std::int32_t>(peer.pid);
  if (!allowsUID(peer.uid)) {
    log_.error("client refused, pid " + pidText(pid) + ": user " + std::to_string(peer.uid) +
               " is neither root nor the owner of this computer");
    return std::nullopt;
  }
  const std::optional<XPCClientRole> role = clientRole(connection);
  // The kernel's word that the peer is root is enough to let it block more: root can rewrite the
  // filter's tables and settings anyway, so this gives it no power it lacks, and it is what the
  // update's install program, which pkexec runs, needs to set the lock once the password is given.
  if (!role && peer.uid == 0) {
    log_.info("client accepted, pid " + pidText(pid) + ": root without a role, which may only set the update lock");
    return Admitted{XPCClientRole::cli, pid, std::nullopt, true};
  }
  if (!role) {
    log_.error("client refused, pid " + pidText(pid) + ": it is neither the Corvane app nor corvanectl");
    return std::nullopt;
  }
  // Read while the vouching below still has to find the peer's pidfd alive, so it is the peer's.
  std::optional<ProcessLineage> lineage = options_.processes->lineage(pid);
  // The executable's identity says nothing of a library preloaded into it, a debugger attached to
  // it or a process that connected and then exec'd the application: root's peers included. Its
  // reason names what was done to a process before the group's absence does.
  if (std::expected<void, std::string> vouched = vouch(peer); !vouched) {
    log_.error("client refused, pid " + pidText(pid) + ": its process is not vouched for: " + vouched.error());
    return std::nullopt;
  }
  // Only an exec of the installed, set-group-ID file without a tracer runs with the group: nothing
  // of the caller's was loaded into it or written over its code before it ran.
  if (std::optional<std::string> why = options_.clientGroup->refusal(peer)) {
    log_.error("client refused, pid " + pidText(pid) + ": " + *why);
    return std::nullopt;
  }
  log_.info("client accepted, pid " + pidText(pid) + ", role " + std::string(logName(*role)));
  return Admitted{*role, pid, std::move(lineage), false};
}

std::expected<void, std::string> FilterAdmission::vouch(const IpcPeer& peer) const {
  return options_.vouching->vouch(VouchingSubject::ofPeer(peer, options_.clientGroup->heldBy(peer)));
}

bool FilterAdmission::registerClient(const IpcConnectionPtr& connection, XPCClientRole role, std::int32_t pid) const {
  const std::uint32_t uid = connection->peer().uid;
  if (options_.clients->add(connection, role, pid, uid) == XPCClients::Listing::appRoleHeld) {
    const std::optional<XPCClients::Holder> holder = options_.clients->appRoleHolder(uid);
    log_.error("registration refused, pid " + pidText(pid) + ": another instance of the application" +
               (holder ? " (pid " + pidText(holder->pid) + ")" : std::string()) + " answers for user " +
               std::to_string(uid) + " while it runs");
    return false;
  }
  log_.info("client registered, pid " + pidText(pid));
  return true;
}

bool FilterAdmission::anotherInstanceAnswers(const IpcConnection* connection, XPCClientRole role, std::int32_t pid,
                                             std::string_view logName) const {
  if (role != XPCClientRole::app) return false;
  if (!connection || !options_.clients->anotherHoldsAppRole(connection->peer().uid, pid)) return false;
  log_.notice(std::string(logName) + " refused: pid " + pidText(pid) +
              " is an instance of the application while another one holds the app role for its user");
  return true;
}

}  // namespace corvane
