#include "corvane/filter/AppIdentityResolver.hpp"

#include <memory>
#include <utility>

namespace corvane {

namespace {

AppIdentity appIdentity(const CodeIdentity& code) {
  return AppIdentity{code.signingIdentifier, code.teamIdentifier, code.path, code.cdhash};
}

}  // namespace

AppIdentityResolver::AppIdentityResolver(CodeIdentitySourcePtr source, ClockPtr clock, double lifetime)
    : source_(std::move(source)),
      clock_(std::move(clock)),
      cache_(cacheCapacity, lifetime),
      parentCache_(cacheCapacity, lifetime),
      parentByToken_(cacheCapacity, lifetime),
      parentOfChild_(cacheCapacity, lifetime),
      decided_(decidedCapacity, decidedLifetime) {}

void AppIdentityResolver::forgetResolutions() {
  cache_.removeAll();
  parentCache_.removeAll();
  parentByToken_.removeAll();
  parentOfChild_.removeAll();
  // They were named by what the manifest said then.
  decided_.removeAll();
}

void AppIdentityResolver::rememberDecided(const std::string& version, const ResolvedApp& app) {
  if (version.empty() || app.identity.path.empty()) return;
  decided_.set(app, version, clock_->now());
}

std::optional<ResolvedApp> AppIdentityResolver::decided(const std::string& version) {
  if (version.empty()) return std::nullopt;
  return decided_.value(version, clock_->now());
}

void AppIdentityResolver::forgetDecided() { decided_.removeAll(); }

ResolvedApp AppIdentityResolver::resolve(std::span<const std::uint8_t> auditToken) {
  return resolve(AuditToken::fromBytes(auditToken));
}

ResolvedApp AppIdentityResolver::resolve(const std::optional<AuditToken>& auditToken) {
  if (!auditToken) return ResolvedApp{};
  const AuditToken& token = *auditToken;
  if (std::optional<ResolvedApp> hit = cache_.value(token, clock_->now())) return *hit;

  // The running code, read through the token: the one reading that can prove an identity.
  const std::optional<CodeIdentity> running = source_->identityOfProcess(token);
  ResolvedApp resolved{token.pid, {}, false};
  if (running) {
    resolved.identity = appIdentity(*running);
    resolved.system = running->system;
  } else {
    // The code cannot be read: the path alone, and only while the pid still runs the token's
    // program, so a path never comes from another process that was given the same pid.
    std::optional<std::string> path = source_->executablePath(token.pid);
    if (path && source_->auditToken(token.pid) == token) resolved.identity.path = std::move(*path);
  }

  const Date now = clock_->now();
  if (running && resolved.identity.signingIdentifier) {
    proven_.prove(token, resolved, now);
  } else if (running) {
    // Unsigned now, but the same code as an identity proven earlier for this token: the
    // difference lies on disk (the file replaced, the manifest changed), not in what runs.
    std::optional<ResolvedApp> earlier = proven_.proven(token, now);
    if (earlier && earlier->identity.cdhash == resolved.identity.cdhash) {
      proven_.prove(token, *earlier, now);
      resolved = *earlier;
    }
  }

  cache_.set(resolved, token, now);
  return resolved;
}

std::optional<ResolvedApp> AppIdentityResolver::knownResolution(const std::optional<AuditToken>& auditToken) {
  if (!auditToken) return ResolvedApp{};
  return cache_.value(*auditToken, clock_->now());
}

std::optional<AppIdentityResolver::KnownParent> AppIdentityResolver::knownParent(std::int32_t pid) {
  if (pid < 1) return KnownParent{};
  const std::optional<std::int32_t> parentPID = source_->parentPID(pid);
  if (!parentPID || *parentPID < 2) return KnownParent{};
  if (std::optional<ResolvedParent> hit = parentCache_.value(pid, clock_->now()); hit && hit->pid == *parentPID) {
    return KnownParent{std::move(hit)};
  }
  return std::nullopt;
}

std::optional<AppIdentityResolver::KnownParent> AppIdentityResolver::knownParent(const AuditToken& child) {
  if (child.pid < 1) return KnownParent{};
  const Date now = clock_->now();
  if (const std::optional<AuditToken> parentToken = parentOfChild_.value(child, now)) {
    // The parent as named by its own token, while it still runs that code.
    std::optional<ResolvedParent> named = parentByToken_.value(*parentToken, now);
    if (named && source_->auditToken(parentToken->pid) == *parentToken) return KnownParent{std::move(named)};
  }
  std::optional<KnownParent> known = knownParent(child.pid);
  if (known && known->parent) {
    // Linked only where the parent running now is the one its token named, and names it so.
    if (const std::optional<AuditToken> parentToken = source_->auditToken(known->parent->pid)) {
      if (parentByToken_.value(*parentToken, now) == known->parent) parentOfChild_.set(*parentToken, child, now);
    }
  }
  return known;
}

std::optional<AppIdentityResolver::KnownParent> AppIdentityResolver::knownParentOfToken(const AuditToken& parentToken) {
  if (parentToken.pid < 2) return KnownParent{};
  std::optional<ResolvedParent> named = parentByToken_.value(parentToken, clock_->now());
  if (!named) return std::nullopt;
  return KnownParent{std::move(named)};
}

std::optional<ResolvedParent> AppIdentityResolver::parent(std::int32_t pid) {
  if (pid < 1) return std::nullopt;
  const std::optional<std::int32_t> parentPID = source_->parentPID(pid);
  if (!parentPID || *parentPID < 2) return std::nullopt;

  // A cached parent that is no longer the parent (the child's pid given to another process, or
  // the child taken over by another) is read again.
  if (std::optional<ResolvedParent> hit = parentCache_.value(pid, clock_->now()); hit && hit->pid == *parentPID) {
    return hit;
  }

  // Many children of one parent (a shell's jobs, a server's workers) name it by the same token:
  // its code is read once for all of them. The token holds the parent's start and the file it
  // runs, so a process given the pid later, or the parent after an exec, is read afresh.
  const std::optional<AuditToken> token = source_->auditToken(*parentPID);
  if (token) {
    if (std::optional<ResolvedParent> known = parentByToken_.value(*token, clock_->now())) {
      // Linked to the child as a read would be: without it the child's next flows could not be
      // named at once while the parent's token stayed known by its other children.
      parentCache_.set(*known, pid, clock_->now());
      return known;
    }
  }
  std::optional<ResolvedParent> resolved = readParent(*parentPID, token);
  if (resolved) parentCache_.set(*resolved, pid, clock_->now());
  return resolved;
}

std::optional<ResolvedParent> AppIdentityResolver::parent(std::int32_t pid, const AuditToken& parentToken) {
  if (parentToken.pid < 2) return std::nullopt;
  if (std::optional<ResolvedParent> known = parentByToken_.value(parentToken, clock_->now())) return known;
  // The parent the process had as it connected, while it still runs that code; one that ended
  // or exec'd since is the parent the process has now, as for any process.
  if (source_->auditToken(parentToken.pid) == parentToken) {
    if (std::optional<ResolvedParent> read = readParent(parentToken.pid, parentToken)) return read;
  }
  return parent(pid);
}

std::optional<ResolvedParent> AppIdentityResolver::readParent(std::int32_t parentPID,
                                                              const std::optional<AuditToken>& token) {
  const std::optional<std::string> path = source_->executablePath(parentPID);
  if (!path) return std::nullopt;
  ResolvedParent resolved{parentPID, AppIdentity{std::nullopt, std::nullopt, *path, std::nullopt}, false};
  if (token) {
    if (const std::optional<CodeIdentity> code = source_->identityOfProcess(*token)) {
      resolved.identity = appIdentity(*code);
      resolved.system = code->system;
    }
  }
  // Only a parent that still runs what the token names: an exec between the token and the path
  // would otherwise leave the new program's path under the old token.
  if (token && source_->auditToken(parentPID) == token) parentByToken_.set(resolved, *token, clock_->now());
  return resolved;
}

}  // namespace corvane
